/*
 * Installs and uninstalls the program per user under the local data directory plus "Tidewell". The
 * running binary is copied there and the icon written before the platform layer creates the menu
 * entry pointing at both. Each install step returns at its first failure with that step's text.
 * Removal ignores every delete error and reports success whenever the folder can be determined.
 */
#include "core/desktop_integration/start_menu.hpp"

#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

#include "core/base/text_conversion.hpp"
#include "core/desktop_integration/icon_png.hpp"
#include "core/platform/files.hpp"
#include "core/platform/menu_entry.hpp"
#include "core/platform/paths.hpp"

namespace tidewell::desktop_integration {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view INSTALLED_TEXT =
    "Added to Start Menu. You can find Tidewell in your Start Menu.";
constexpr std::string_view REMOVED_TEXT = "Removed from Start Menu.";

std::optional<fs::path> install_dir() {
    const auto base = platform::local_data_dir();
    if (!base) {
        return std::nullopt;
    }
    return path_from_utf8(*base) / "Tidewell";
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
    // Runs before the executable check, so the folder exists even when the binary cannot be found.
    fs::create_directories(*folder, error);
    if (error) {
        return std::unexpected("Failed to create install dir: " + error.message());
    }
    if (!running_executable) {
        return std::unexpected("Cannot find current binary: " + running_executable.error());
    }
    const fs::path program = *folder / platform::installed_program_name();
    const fs::path running = path_from_utf8(*running_executable);
    // Compared as path text, not by file identity; when the program already runs from the
    // installed copy, the copy step is skipped.
    if (running != program) {
        // A truthy result is a failure, and its message becomes the error text.
        if (auto failed = platform::install_program_copy(running, program)) {
            return std::unexpected("Failed to copy binary: " + failed.message());
        }
    }
    const fs::path icon = *folder / "icon.png";
    if (auto failed = platform::write_whole_file(icon, install_icon_png())) {
        return std::unexpected("Failed to write icon: " + failed.message());
    }
    const auto shortcut = platform::menu_entry_path();
    if (!shortcut) {
        return std::unexpected("Cannot determine roaming app data");
    }
    if (auto created = platform::create_menu_entry(*shortcut, program, icon, *folder); !created) {
        return std::unexpected(created.error());
    }
    return std::string(INSTALLED_TEXT);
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
    // When the menu entry location is unknown, only the folder is removed.
    if (const auto shortcut = platform::menu_entry_path()) {
        // symlink_status makes a shortcut that is a dangling link still count as present, so it is
        // removed too.
        if (fs::exists(fs::symlink_status(*shortcut, ignored))) {
            fs::remove(*shortcut, ignored);
        }
    }
    return std::string(REMOVED_TEXT);
}

}  // namespace tidewell::desktop_integration
