#include "ui/app/persist/config_file_io.hpp"

#include <cerrno>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "core/base/text_conversion.hpp"
#include "core/platform/files.hpp"

namespace tidewell::app {

std::optional<std::string> read_whole_file(const std::string& path) {
    // The stream opens a directory without complaint and then throws from inside the read
    // (as it does on an I/O error); either way the file is unreadable, not fatal.
    try {
        std::ifstream file(path_from_utf8(path), std::ios::binary);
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
    std::filesystem::create_directories(path_from_utf8(dir), error);
    if (error) {
        return std::unexpected(error.message());
    }
    return {};
}

Result<void> replace_file(const std::string& path, std::string_view bytes, FileAccess access) {
    std::filesystem::path target = path_from_utf8(path);
    std::error_code error;
    if (std::filesystem::is_symlink(target, error)) {
        std::filesystem::path resolved = std::filesystem::weakly_canonical(target, error);
        if (!error) {
            target = resolved;
        }
    }
    std::filesystem::path temporary = target;
    temporary += ".tmp";

    if (auto written = platform::write_new_file(temporary, bytes, access); !written) {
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

}  // namespace tidewell::app
