#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>

#include "core/platform/files.hpp"

namespace tidewell::platform {

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

ErrorText errno_text(int error) {
    return std::generic_category().message(error);
}

}  // namespace

std::error_code write_whole_file(const std::filesystem::path& path,
                                 std::span<const unsigned char> bytes) {
    errno = 0;
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file) {
        return {errno != 0 ? errno : EIO, std::generic_category()};
    }
    if (std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) {
        return {errno != 0 ? errno : EIO, std::generic_category()};
    }
    // Late write errors (a full disk) only show when the buffer is flushed.
    if (std::fclose(file.release()) != 0) {
        return {errno != 0 ? errno : EIO, std::generic_category()};
    }
    return {};
}

Result<void> write_new_file(const std::filesystem::path& path, std::string_view bytes,
                            FileAccess access) {
    // A leftover temporary file may carry wider permissions than wanted (or be a link
    // somewhere else): start from a fresh one.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        return std::unexpected(errno_text(errno));
    }
    mode_t mode = access == FileAccess::OwnerOnly ? 0600 : 0666;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) {
        return std::unexpected(errno_text(errno));
    }
    std::string_view rest = bytes;
    while (!rest.empty()) {
        ssize_t count = ::write(fd, rest.data(), rest.size());
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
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
