/*
 * Lists one directory on POSIX systems. Each entry other than . and .. is stat'ed without
 * following links and reported with its UTF-8 name, size, modification seconds and directory flag.
 * A directory that cannot be opened gives an empty list.
 */
#include "core/platform/directory_entries.hpp"

#include "core/base/utf8.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace tidewell::platform {

namespace {

struct DirHandle {
    DIR* dir;
    ~DirHandle() {
        if (dir != nullptr) {
            closedir(dir);
        }
    }
};

}  // namespace

std::vector<DirectoryEntry> read_directory(const std::string& path) {
    std::vector<DirectoryEntry> entries;
    DirHandle handle{opendir(path.c_str())};
    if (handle.dir == nullptr) {
        return entries;
    }
    const int fd = dirfd(handle.dir);
    while (const dirent* entry = readdir(handle.dir)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        struct stat info {};
        // Entries that cannot be stat'ed, such as ones removed since readdir returned them, are
        // left out.
        if (fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        entries.push_back(DirectoryEntry{
            .name = utf8_lossy(name),
            .size = info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0,
            .mtime = static_cast<std::int64_t>(info.st_mtim.tv_sec),
            .is_dir = S_ISDIR(info.st_mode),
        });
    }
    return entries;
}

}  // namespace tidewell::platform
