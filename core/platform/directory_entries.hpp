#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tidewell::platform {

// What the directory enumeration reports for one entry itself, links not followed.
struct DirectoryEntry {
    std::string name;        // UTF-8; invalid sequences replaced by U+FFFD
    std::uint64_t size = 0;  // bytes
    std::int64_t mtime = 0;  // last write, whole Unix seconds (negative before 1970)
    bool is_dir = false;     // a real directory; links and junctions to one are not
};

// Entries of the directory at the UTF-8 `path` without "." and "..", in enumeration
// order. Entries that cannot be read are skipped; an unreadable directory gives none.
std::vector<DirectoryEntry> read_directory(const std::string& path);

}  // namespace tidewell::platform
