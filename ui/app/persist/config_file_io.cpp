#include "ui/app/persist/config_file_io.hpp"

#include <cerrno>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#ifdef _WIN32
#include <cstdio>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tidewell {

namespace {

std::filesystem::path native_path(const std::string& utf8) {
#ifdef _WIN32
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
#else
    return std::filesystem::path(utf8);
#endif
}

ErrorText errno_text(int error) {
    return std::generic_category().message(error);
}

// Creates (or empties) `path` with the requested access and writes all of `bytes` to it.
Result<void> write_new_file(const std::filesystem::path& path, std::string_view bytes,
                            FileAccess access) {
#ifdef _WIN32
    // New files inherit the ACL of the user's roaming folder, which already keeps other
    // users out; `access` needs no extra work here.
    (void)access;
    std::FILE* file = _wfopen(path.c_str(), L"wb");
    if (file == nullptr) {
        return std::unexpected(errno_text(errno));
    }
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    int write_error = errno;
    bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        return std::unexpected(errno_text(written ? errno : write_error));
    }
    return {};
#else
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
#endif
}

}  // namespace

std::optional<std::string> read_whole_file(const std::string& path) {
    // The stream opens a directory without complaint and then throws from inside the read
    // (as it does on an I/O error); either way the file is unreadable, not fatal.
    try {
        std::ifstream file(native_path(path), std::ios::binary);
        if (!file) {
            return std::nullopt;
        }
        std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (file.bad()) {
            return std::nullopt;
        }
        return bytes;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

Result<void> create_directories(const std::string& dir) {
    std::error_code error;
    std::filesystem::create_directories(native_path(dir), error);
    if (error) {
        return std::unexpected(error.message());
    }
    return {};
}

Result<void> replace_file(const std::string& path, std::string_view bytes, FileAccess access) {
    std::filesystem::path target = native_path(path);
    std::error_code error;
    if (std::filesystem::is_symlink(target, error)) {
        std::filesystem::path resolved = std::filesystem::weakly_canonical(target, error);
        if (!error) {
            target = resolved;
        }
    }
    std::filesystem::path temporary = target;
    temporary += ".tmp";

    if (auto written = write_new_file(temporary, bytes, access); !written) {
        std::filesystem::remove(temporary, error);
        return written;
    }
    // Replaces an existing file in one step on both platforms (MoveFileEx with
    // MOVEFILE_REPLACE_EXISTING on Windows).
    std::filesystem::rename(temporary, target, error);
    if (error) {
        ErrorText text = error.message();
        std::filesystem::remove(temporary, error);
        return std::unexpected(text);
    }
    return {};
}

}  // namespace tidewell
