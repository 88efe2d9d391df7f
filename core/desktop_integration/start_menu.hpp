#pragma once

#include <string>

#include "core/base/error_text.hpp"

namespace tidewell::desktop_integration {

// Copies the running program into the per-user install folder, writes its icon and adds it
// to the user's Start Menu (on Linux: the applications menu via a Desktop Entry). The value
// is the success text, the error the text of the step that failed; nothing is rolled back.
[[nodiscard]] Result<std::string> install_to_start_menu();

// The same with the running executable's path, or the reason it is unknown, supplied.
[[nodiscard]] Result<std::string> install_to_start_menu(
    const Result<std::string>& running_executable);

// Deletes the install folder and the menu entry, ignoring what cannot be deleted.
[[nodiscard]] Result<std::string> remove_from_start_menu();

}  // namespace tidewell::desktop_integration
