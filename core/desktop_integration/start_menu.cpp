#include "core/desktop_integration/start_menu.hpp"

#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

#include "core/desktop_integration/icon_png.hpp"
#include "core/desktop_integration/shortcut_text.hpp"
#include "core/platform/files.hpp"
#include "core/platform/paths.hpp"

#ifdef _WIN32
#include "core/base/utf8.hpp"
#include "core/platform/process.hpp"
#endif

namespace tidewell {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view installed_text =
    "Added to Start Menu. You can find Tidewell in your Start Menu.";
constexpr std::string_view removed_text = "Removed from Start Menu.";

#ifdef _WIN32
constexpr std::string_view program_name = "tidewell.exe";
#else
constexpr std::string_view program_name = "tidewell";
#endif

std::optional<fs::path> install_dir() {
    const auto base = platform::local_data_dir();
    if (!base) {
        return std::nullopt;
    }
    return platform::path_from_utf8(*base) / "Tidewell";
}

// Windows: the Start Menu programs folder under roaming application data. Linux: the
// applications folder of $XDG_DATA_HOME, where launchers look for Desktop Entries.
std::optional<fs::path> shortcut_path() {
#ifdef _WIN32
    const auto base = platform::roaming_data_dir();
    if (!base) {
        return std::nullopt;
    }
    return platform::path_from_utf8(*base) / "Microsoft" / "Windows" / "Start Menu" / "Programs" /
           "Tidewell.lnk";
#else
    const auto base = platform::local_data_dir();
    if (!base) {
        return std::nullopt;
    }
    return platform::path_from_utf8(*base) / "applications" / "tidewell.desktop";
#endif
}

std::error_code copy_program(const fs::path& from, const fs::path& to) {
    std::error_code error;
#ifdef _WIN32
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
#else
    // Copy beside the target and rename over it: truncating an installed copy that is
    // running fails with "Text file busy", while a rename leaves that process its file.
    fs::path staging = to;
    staging += ".new";
    fs::copy_file(from, staging, fs::copy_options::overwrite_existing, error);
    if (!error) {
        fs::permissions(staging,
                        fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec,
                        error);
    }
    if (!error) {
        fs::rename(staging, to, error);
    }
    if (error) {
        std::error_code ignored;
        fs::remove(staging, ignored);
    }
#endif
    return error;
}

Result<std::string> create_shortcut(const fs::path& shortcut, const fs::path& program,
                                    const fs::path& icon, const fs::path& folder) {
#ifdef _WIN32
    (void)icon;  // the shortcut takes the program's own icon
    const std::string script =
        powershell_shortcut_script(platform::path_to_utf8(shortcut),
                                   platform::path_to_utf8(program), platform::path_to_utf8(folder));
    auto run =
        platform::run_process("powershell", {"-NoProfile", "-NonInteractive", "-Command", script});
    if (!run) {
        return std::unexpected("Failed to create shortcut: " + run.error());
    }
    if (run->exit_code != 0) {
        return std::unexpected("PowerShell shortcut creation failed: " +
                               utf8_lossy(run->standard_error));
    }
#else
    std::error_code error;
    fs::create_directories(shortcut.parent_path(), error);
    if (!error) {
        const std::string entry =
            desktop_entry(platform::path_to_utf8(program), platform::path_to_utf8(icon),
                          platform::path_to_utf8(folder));
        error = platform::write_whole_file(
            shortcut,
            std::span(reinterpret_cast<const unsigned char*>(entry.data()), entry.size()));
    }
    if (error) {
        return std::unexpected("Failed to create shortcut: " + error.message());
    }
#endif
    return std::string(installed_text);
}

}  // namespace

Result<std::string> install_to_start_menu() {
    return install_to_start_menu(platform::current_executable());
}

Result<std::string> install_to_start_menu(const Result<std::string>& running_executable) {
    const auto folder = install_dir();
    if (!folder) {
        return std::unexpected("Cannot determine local app data directory");
    }
    std::error_code error;
    fs::create_directories(*folder, error);
    if (error) {
        return std::unexpected("Failed to create install dir: " + error.message());
    }
    if (!running_executable) {
        return std::unexpected("Cannot find current binary: " + running_executable.error());
    }
    const fs::path program = *folder / program_name;
    const fs::path running = platform::path_from_utf8(*running_executable);
    if (running != program) {
        if (auto failed = copy_program(running, program)) {
            return std::unexpected("Failed to copy binary: " + failed.message());
        }
    }
    const fs::path icon = *folder / "icon.png";
    if (auto failed = platform::write_whole_file(icon, install_icon_png())) {
        return std::unexpected("Failed to write icon: " + failed.message());
    }
    const auto shortcut = shortcut_path();
    if (!shortcut) {
        return std::unexpected("Cannot determine roaming app data");
    }
    return create_shortcut(*shortcut, program, icon, *folder);
}

Result<std::string> remove_from_start_menu() {
    const auto folder = install_dir();
    if (!folder) {
        return std::unexpected("Cannot determine local app data directory");
    }
    std::error_code ignored;
    if (fs::exists(*folder, ignored)) {
        fs::remove_all(*folder, ignored);
    }
    if (const auto shortcut = shortcut_path()) {
        if (fs::exists(fs::symlink_status(*shortcut, ignored))) {
            fs::remove(*shortcut, ignored);
        }
    }
    return std::string(removed_text);
}

}  // namespace tidewell
