#include "core/platform/local_file.hpp"

#include <system_error>
#include <utility>

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <exception>
#include <fstream>
#include <string>

namespace tidewell::platform {
namespace {

ErrorText os_error_text() {
    return std::error_code(errno, std::system_category()).message();
}

}  // namespace

Result<void> check_writable(const std::string& path) {
    // The effective ids decide, as they would for open(); root passes, as it would there.
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 && errno != ENOENT) {
        return std::unexpected(os_error_text());
    }
    return {};
}

std::filesystem::perms plain_create_permissions() {
    // umask() can only be read by setting it, which would race with files other threads
    // create meanwhile; Linux reports it here. Without it the file stays private.
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("Umask:")) {
            try {
                const auto mask = std::stoul(line.substr(6), nullptr, 8);
                return std::filesystem::perms(0666 & ~mask);
            } catch (const std::exception&) {
                break;
            }
        }
    }
    return std::filesystem::perms(0600);
}

Result<LocalFile> LocalFile::open_for_reading(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::unexpected(os_error_text());
    }
    return LocalFile(fd);
}

Result<LocalFile> LocalFile::create_new(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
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

Result<void> LocalFile::flush_to_disk() {
    if (::fsync(native_) != 0) {
        return std::unexpected(os_error_text());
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
