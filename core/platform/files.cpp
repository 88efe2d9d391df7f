/*
 * Writes a whole file through the system-specific open_for_writing and stdio, reporting each
 * failure as an errno code.
 */
#include "core/platform/files.hpp"

#include <cerrno>
#include <cstdio>
#include <memory>

#include "core/platform/files_system.hpp"

namespace tidewell::platform {

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

std::error_code last_error() {
    // When a failing call left errno at 0, EIO is used instead, so a failure is never reported as
    // success.
    return {errno != 0 ? errno : EIO, std::generic_category()};
}

}  // namespace

std::error_code write_whole_file(const std::filesystem::path& path,
                                 std::span<const unsigned char> bytes) {
    // Cleared so that a stale errno from earlier calls is not reported for this write.
    errno = 0;
    std::unique_ptr<std::FILE, FileCloser> file(system::open_for_writing(path));
    if (!file) {
        return last_error();
    }
    if (std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) {
        return last_error();
    }
    // Late write errors (a full disk) only show when the buffer is flushed.
    if (std::fclose(file.release()) != 0) {
        return last_error();
    }
    return {};
}

}  // namespace tidewell::platform
