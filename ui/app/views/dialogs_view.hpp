#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ui/app/model/state.hpp"
#include "ui/app/views/tree.hpp"

namespace tidewell::app {

// The card content of a file or profile dialog; none for no dialog and for the welcome and
// settings cards, which main_view builds itself.
std::optional<Element> dialog_view(const Dialog& dialog);

// "Permissions: notes.txt" for "/home/user/notes.txt".
std::string permissions_title(std::string_view path);

// "Preview: rwxr-xr-x", or "Preview: invalid" for text that is no octal number.
std::string permissions_preview(std::string_view octal);

}  // namespace tidewell::app
