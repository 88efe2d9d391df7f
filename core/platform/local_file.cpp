#include "core/platform/local_file.hpp"

#include <system_error>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#endif

namespace tidewell::platform {
namespace {

#ifdef _WIN32
ErrorText os_error_text() {
    return std::error_code(static_cast<int>(GetLastError()), std::system_category()).message();
}
#else
ErrorText os_error_text() {
    return std::error_code(errno, std::system_category()).message();
}
#endif

// Appends the UTF-8 sequences of `bytes`, each broken one as U+FFFD.
std::string valid_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        std::size_t length = lead < 0x80           ? 1
                             : (lead >> 5) == 0x6  ? 2
                             : (lead >> 4) == 0xE  ? 3
                             : (lead >> 3) == 0x1E ? 4
                                                   : 0;
        bool ok = length > 0 && i + length <= bytes.size();
        std::uint32_t cp = length == 1   ? lead
                           : length == 2 ? lead & 0x1F
                           : length == 3 ? lead & 0x0F
                                         : lead & 0x07;
        for (std::size_t k = 1; ok && k < length; ++k) {
            const auto c = static_cast<unsigned char>(bytes[i + k]);
            ok = (c & 0xC0) == 0x80;
            cp = (cp << 6) | (c & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8 either.
        ok = ok && !(length == 2 && cp < 0x80) && !(length == 3 && cp < 0x800) &&
             !(length == 4 && (cp < 0x10000 || cp > 0x10FFFF)) && !(cp >= 0xD800 && cp <= 0xDFFF);
        if (ok) {
            out.append(bytes.substr(i, length));
            i += length;
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}

}  // namespace

#ifdef _WIN32

std::filesystem::path local_fs_path(const std::string& path) {
    return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

std::string local_path_string(const std::filesystem::path& path) {
    const auto u8 = path.u8string();
    return std::string(u8.begin(), u8.end());
}

std::string local_name_text(const std::filesystem::path& name) {
    const auto u8 = name.u8string();
    return valid_utf8(std::string(u8.begin(), u8.end()));
}

Result<LocalFile> LocalFile::open_for_reading(const std::string& path) {
    // Editors and logs keep their files open for writing; without FILE_SHARE_WRITE such a
    // file could not be uploaded at all.
    HANDLE h =
        CreateFileW(local_fs_path(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return std::unexpected(os_error_text());
    }
    return LocalFile(h);
}

Result<LocalFile> LocalFile::create_new(const std::string& path) {
    HANDLE h = CreateFileW(local_fs_path(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return std::unexpected(os_error_text());
    }
    return LocalFile(h);
}

Result<std::size_t> LocalFile::read(std::span<std::byte> out) {
    std::size_t filled = 0;
    while (filled < out.size()) {
        DWORD n = 0;
        if (!ReadFile(native_, out.data() + filled, static_cast<DWORD>(out.size() - filled), &n,
                      nullptr)) {
            return std::unexpected(os_error_text());
        }
        if (n == 0) {
            break;
        }
        filled += n;
    }
    return filled;
}

Result<void> LocalFile::write(std::span<const std::byte> data) {
    while (!data.empty()) {
        DWORD n = 0;
        if (!WriteFile(native_, data.data(), static_cast<DWORD>(data.size()), &n, nullptr)) {
            return std::unexpected(os_error_text());
        }
        data = data.subspan(n);
    }
    return {};
}

Result<void> LocalFile::close() {
    if (native_ == NONE) {
        return {};
    }
    if (!CloseHandle(std::exchange(native_, NONE))) {
        return std::unexpected(os_error_text());
    }
    return {};
}

#else

std::filesystem::path local_fs_path(const std::string& path) {
    return std::filesystem::path(path);
}

std::string local_path_string(const std::filesystem::path& path) {
    return path.native();
}

std::string local_name_text(const std::filesystem::path& name) {
    return valid_utf8(name.native());
}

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

#endif

LocalFile::LocalFile(LocalFile&& other) noexcept : native_(std::exchange(other.native_, NONE)) {}

LocalFile& LocalFile::operator=(LocalFile&& other) noexcept {
    if (this != &other) {
        (void)close();
        native_ = std::exchange(other.native_, NONE);
    }
    return *this;
}

LocalFile::~LocalFile() {
    (void)close();
}

}  // namespace tidewell::platform
