#pragma once

#include <string>
#include <string_view>

#include "core/base/error_text.hpp"
#include "ui/app/model/state.hpp"

namespace tidewell::app {

// The user's home directory, or "/" when none is known.
std::string home_or_root();

// Parent of a local directory; "/" for a path without one.
std::string local_parent(const std::string& path);

// Lists `local_path` (honouring show_hidden) into the local rows, sorted by the tab's order;
// the selection follows its entries by name.
void reload_local(Tab& tab);

// Lists `path`, then makes it the tab's local directory (a new folder starts unselected).
void show_local_dir(Tab& tab, const std::string& path);

// Creates a directory with any missing parents.
[[nodiscard]] Result<void> make_local_dir(const std::string& path);

// A directory goes with everything below it (links are removed, never followed).
[[nodiscard]] Result<void> delete_local(const std::string& path, bool is_dir);

// Refuses to replace an existing entry: a rename must never destroy another file.
[[nodiscard]] Result<void> rename_local(const std::string& from, const std::string& to);

}  // namespace tidewell::app
