#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

#include "core/base/error_text.hpp"

namespace tidewell::platform {

// The installed program's file name ("tidewell.exe" on Windows).
std::string_view installed_program_name();

// Where the application menu entry goes: the Start Menu programs folder under roaming
// application data on Windows; the applications folder of $XDG_DATA_HOME here, where
// launchers look for Desktop Entries.
std::optional<std::filesystem::path> menu_entry_path();

// Copies the running program over the installed one.
[[nodiscard]] std::error_code install_program_copy(const std::filesystem::path& from,
                                                   const std::filesystem::path& to);

// Writes the menu entry that starts `program` in `folder`: a Desktop Entry here, a shell
// link made through PowerShell on Windows (which takes the program's own icon).
[[nodiscard]] Result<void> create_menu_entry(const std::filesystem::path& entry,
                                             const std::filesystem::path& program,
                                             const std::filesystem::path& icon,
                                             const std::filesystem::path& folder);

}  // namespace tidewell::platform
