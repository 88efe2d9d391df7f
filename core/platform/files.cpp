#include "core/platform/files.hpp"

#include <cerrno>
#include <cstdio>
#include <memory>

namespace tidewell::platform {

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

std::error_code write_whole_file(const std::filesystem::path& path,
                                 std::span<const unsigned char> bytes) {
    errno = 0;
#ifdef _WIN32
    std::unique_ptr<std::FILE, FileCloser> file(_wfopen(path.c_str(), L"wb"));
#else
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
#endif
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

std::filesystem::path path_from_utf8(const std::string& text) {
#ifdef _WIN32
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
#else
    return std::filesystem::path(text);
#endif
}

std::string path_to_utf8(const std::filesystem::path& path) {
#ifdef _WIN32
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
#else
    return path.string();
#endif
}

}  // namespace tidewell::platform
