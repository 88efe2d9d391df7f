#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/base/error_text.hpp"
#include "core/platform/files.hpp"

namespace tidewell::app {

using platform::FileAccess;

// The whole file, or nothing when it is missing or unreadable. Paths are UTF-8.
std::optional<std::string> read_whole_file(const std::string& path);

// Creates `dir` with every missing parent.
[[nodiscard]] Result<void> create_directories(const std::string& dir);

// Writes `bytes` to `path` + ".tmp" and renames that over `path`, so a reader sees the old
// file or the new one, never a torn one. On failure the old file is left as it was.
// A symbolic link at `path` is followed, so the file it names is replaced.
[[nodiscard]] Result<void> replace_file(const std::string& path, std::string_view bytes,
                                        FileAccess access);

}  // namespace tidewell::app
