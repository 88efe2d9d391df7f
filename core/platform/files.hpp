#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "core/base/error_text.hpp"

namespace tidewell::platform {

// Creates or truncates the file and writes all of `bytes`; the system's error otherwise.
std::error_code write_whole_file(const std::filesystem::path& path,
                                 std::span<const unsigned char> bytes);

enum class FileAccess {
    Default,    // the user's usual permissions for new files
    OwnerOnly,  // readable and writable by the user alone: the file holds secrets
};

// Creates `path` afresh and writes all of `bytes`. A leftover file (or link) there is
// removed first, so the new one never keeps wider permissions. On Windows new files inherit
// the access list of the user's folder, which already keeps other users out.
[[nodiscard]] Result<void> write_new_file(const std::filesystem::path& path, std::string_view bytes,
                                          FileAccess access);

}  // namespace tidewell::platform
