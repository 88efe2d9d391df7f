#include "core/platform/local_file.hpp"

#include <system_error>
#include <utility>

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>

namespace tidewell::platform {
namespace {

ErrorText os_error_text() {
    return std::error_code(errno, std::system_category()).message();
}

}  // namespace

Result<LocalFile> LocalFile::open_for_reading(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::unexpected(os_error_text());
    }
    return LocalFile(fd);
}

Result<LocalFile> LocalFile::create_new(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        return std::unexpected(os_error_text());
    }
    return LocalFile(fd);
}

Result<std::size_t> LocalFile::read(std::span<std::byte> out) {
    std::size_t filled = 0;
    while (filled < out.size()) {
        const ssize_t n = ::read(native_, out.data() + filled, out.size() - filled);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(os_error_text());
        }
        if (n == 0) {
            break;
        }
        filled += static_cast<std::size_t>(n);
    }
    return filled;
}

Result<void> LocalFile::write(std::span<const std::byte> data) {
    while (!data.empty()) {
        const ssize_t n = ::write(native_, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(os_error_text());
        }
        data = data.subspan(static_cast<std::size_t>(n));
    }
    return {};
}

Result<void> LocalFile::close() {
    if (native_ == NONE) {
        return {};
    }
    // write() already handed the bytes to the kernel; close() reports deferred errors (NFS).
    if (::close(std::exchange(native_, NONE)) != 0) {
        return std::unexpected(os_error_text());
    }
    return {};
}

}  // namespace tidewell::platform
