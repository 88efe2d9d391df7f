#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <system_error>

namespace tidewell::platform {

// Creates or truncates the file and writes all of `bytes`; the system's error otherwise.
std::error_code write_whole_file(const std::filesystem::path& path,
                                 std::span<const unsigned char> bytes);

// A path from UTF-8 text, and back (both are plain bytes on POSIX).
std::filesystem::path path_from_utf8(const std::string& text);
std::string path_to_utf8(const std::filesystem::path& path);

}  // namespace tidewell::platform
