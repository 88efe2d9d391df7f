#pragma once

#include <string>
#include <string_view>

namespace tidewell::platform {

// The text as the content of a PowerShell single-quoted string: every single quote doubled,
// including the typographic ones (U+2018..U+201B) that PowerShell also reads as quotes.
std::string powershell_single_quoted(std::string_view text);

// The script that makes the Start Menu shortcut through the WScript.Shell object.
std::string powershell_shortcut_script(std::string_view shortcut_path,
                                       std::string_view program_path, std::string_view working_dir);

// A Desktop Entry "string" value: backslash, newline, tab and carriage return escaped.
std::string desktop_entry_string(std::string_view text);

// One Exec argument: double-quoted with its reserved characters escaped, "%" doubled, then
// escaped as a string value, so any path survives the launcher's parsing unchanged.
std::string desktop_exec_argument(std::string_view text);

// The launcher entry for the installed program.
std::string desktop_entry(std::string_view program_path, std::string_view icon_path,
                          std::string_view working_dir);

}  // namespace tidewell::platform
