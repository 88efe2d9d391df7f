/*
 * POSIX versions of the file calls. open_for_writing wraps fopen. write_new_file removes any old
 * file, creates a new one exclusively with the requested mode, and writes it with raw write calls.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "core/platform/files.hpp"
#include "core/platform/files_system.hpp"

namespace tidewell::platform {

namespace {

ErrorText errno_text(int error) {
    return std::generic_category().message(error);
}

}  // namespace

namespace system {

std::FILE* open_for_writing(const std::filesystem::path& path) {
    return std::fopen(path.c_str(), "wb");
}

}  // namespace system

Result<void> write_new_file(const std::filesystem::path& path, std::string_view bytes,
                            FileAccess access) {
    // A leftover temporary file may carry wider permissions than wanted (or be a link
    // somewhere else): start from a fresh one.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        return std::unexpected(errno_text(errno));
    }
    // The mode is further reduced by the umask; O_EXCL makes open fail rather than use a file or
    // link that appeared after the unlink.
    mode_t mode = access == FileAccess::OwnerOnly ? 0600 : 0666;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) {
        return std::unexpected(errno_text(errno));
    }
    std::string_view rest = bytes;
    while (!rest.empty()) {
        ssize_t count = ::write(fd, rest.data(), rest.size());
        if (count < 0) {
            // An interrupted write is retried; after a short write the loop continues with the
            // remaining bytes.
            if (errno == EINTR) {
                continue;
            }
            // errno is saved first because close may change it.
            int error = errno;
            ::close(fd);
            return std::unexpected(errno_text(error));
        }
        rest.remove_prefix(static_cast<std::size_t>(count));
    }
    if (::close(fd) != 0) {
        return std::unexpected(errno_text(errno));
    }
    return {};
}

}  // namespace tidewell::platform
