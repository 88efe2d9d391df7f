/*
 * Installs by overwriting the target in place, and makes the Start Menu shell link by running a
 * PowerShell script. A failure to start PowerShell and a nonzero exit from it are reported as
 * separate messages.
 */
#include "core/base/text_conversion.hpp"
#include "core/base/utf8.hpp"
#include "core/platform/menu_entry.hpp"
#include "core/platform/paths.hpp"
#include "core/platform/process.hpp"
#include "core/platform/shortcut_text.hpp"

namespace tidewell::platform {

namespace fs = std::filesystem;

std::string_view installed_program_name() {
    return "tidewell.exe";
}

std::optional<fs::path> menu_entry_path() {
    const auto base = roaming_data_dir();
    if (!base) {
        return std::nullopt;
    }
    return path_from_utf8(*base) / "Microsoft" / "Windows" / "Start Menu" / "Programs" /
           "Tidewell.lnk";
}

std::error_code install_program_copy(const fs::path& from, const fs::path& to) {
    std::error_code error;
    // The copy goes straight over the target with no staging file; it fails while the installed
    // copy is running.
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
    return error;
}

// The icon argument is not used, because the link takes its icon from the program itself.
Result<void> create_menu_entry(const fs::path& entry, const fs::path& program,
                               const fs::path& /*icon*/, const fs::path& folder) {
    const std::string script = powershell_shortcut_script(
        path_to_utf8(entry), path_to_utf8(program), path_to_utf8(folder));
    // run_process quotes each argument for the Windows command line, so the whole script reaches
    // PowerShell as the single value of -Command.
    auto run = run_process("powershell", {"-NoProfile", "-NonInteractive", "-Command", script});
    if (!run) {
        return std::unexpected("Failed to create shortcut: " + run.error());
    }
    // PowerShell started but the script failed; its error output becomes the message after
    // utf8_lossy cleans any invalid UTF-8.
    if (run->exit_code != 0) {
        return std::unexpected("PowerShell shortcut creation failed: " +
                               utf8_lossy(run->standard_error));
    }
    return {};
}

}  // namespace tidewell::platform
