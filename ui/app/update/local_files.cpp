/*
 * Helpers for a tab's local pane: find the home folder or root, step up to a parent, list a folder
 * into the pane, and create, delete or rename entries. Each filesystem call uses the error_code
 * overload, so a failure comes back as that error's message in a Result rather than as an
 * exception. A listing honours the tab's hidden flag, is sorted by its column and direction, and
 * is handed to replace_entries.
 */
#include "ui/app/update/local_files.hpp"

#include <filesystem>
#include <system_error>

#include "core/platform/paths.hpp"
#include "ui/app/update/update_context.hpp"
#include "ui/helpers/listing.hpp"

namespace tidewell::app {
namespace fs = std::filesystem;
namespace {

// Wraps the system's message for the error as the failed Result.
std::unexpected<ErrorText> failure(std::error_code ec) {
    return std::unexpected(ec.message());
}

}  // namespace

std::string home_or_root() {
    return platform::home_dir().value_or("/");
}

std::string local_parent(const std::string& path) {
    const fs::path p(path);
    // "/" has no relative path and "notes" has no parent, so both give "/"; "/home/ann" gives
    // "/home".
    if (!p.has_relative_path() || !p.has_parent_path()) {
        return "/";
    }
    std::string parent = p.parent_path().string();
    return parent.empty() ? "/" : parent;
}

void show_local_dir(Tab& tab, const std::string& path) {
    std::vector<helpers::FileEntry> rows = helpers::list_local_dir(path, tab.show_hidden);
    helpers::sort_entries(rows, tab.sort_column, tab.sort_ascending);
    replace_entries(tab, PaneSide::Local, path, std::move(rows));
}

void reload_local(Tab& tab) {
    show_local_dir(tab, tab.local_path);
}

Result<void> make_local_dir(const std::string& path) {
    std::error_code ec;
    fs::create_directories(fs::path(path), ec);
    if (ec) {
        return failure(ec);
    }
    return {};
}

Result<void> delete_local(const std::string& path, bool is_dir) {
    std::error_code ec;
    // Both calls report a missing entry as "nothing removed" without an error; for the user
    // that is still a failed delete.
    const bool removed =
        is_dir ? fs::remove_all(fs::path(path), ec) > 0 : fs::remove(fs::path(path), ec);
    if (ec) {
        return failure(ec);
    }
    if (!removed) {
        // An entry already gone reads as "no such file or directory" instead of success.
        return failure(std::make_error_code(std::errc::no_such_file_or_directory));
    }
    return {};
}

Result<void> rename_local(const std::string& from, const std::string& to) {
    std::error_code ec;
    // symlink_status tests the name itself, so even a dangling link at `to` blocks the rename.
    if (fs::exists(fs::symlink_status(fs::path(to), ec))) {
        return failure(std::make_error_code(std::errc::file_exists));
    }
    fs::rename(fs::path(from), fs::path(to), ec);
    if (ec) {
        return failure(ec);
    }
    return {};
}

}  // namespace tidewell::app
