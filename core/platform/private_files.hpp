#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tidewell::platform {

// The whole file, or empty text when it cannot be read (missing, a folder, a read error).
std::string read_file_or_empty(const std::filesystem::path& file);

// Like `mkdir -p`, but every folder it creates is readable by the user only (on Windows the
// new folders inherit the user profile's access list, which already keeps others out).
bool create_private_folders(const std::filesystem::path& folder);

// Appends `line` in one write, starting a new line first when the file does not end with
// one; a new file is readable by the user only.
bool append_line_to_file(const std::filesystem::path& file, std::string_view line);

}  // namespace tidewell::platform
