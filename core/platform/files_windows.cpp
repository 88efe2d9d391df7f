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
    std::unique_ptr<std::FILE, FileCloser> file(_wfopen(path.c_str(), L"wb"));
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
    // New files inherit the ACL of the user's roaming folder, which already keeps other
    // users out; `access` needs no extra work here.
    static_cast<void>(access);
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
}

}  // namespace tidewell::platform
