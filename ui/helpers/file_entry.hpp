#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tidewell::helpers {

// One display row of a file pane; row 0 of every list is the ".." parent entry.
struct FileEntry {
    std::string name;
    std::string modified;     // format_mtime text; empty when unknown
    std::string permissions;  // format_permissions text; always empty for local entries
    std::uint64_t size = 0;
    bool is_dir = false;

    bool operator==(const FileEntry&) const = default;
};

enum class SortColumn { Name = 0, Size = 1, Modified = 2, Permissions = 3 };

}  // namespace tidewell::helpers
