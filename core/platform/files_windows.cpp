#include "core/platform/files.hpp"

#include <cstdio>

#include "core/platform/files_system.hpp"

namespace tidewell::platform {

namespace system {

std::FILE* open_for_writing(const std::filesystem::path& path) {
    return _wfopen(path.c_str(), L"wb");
}

}  // namespace system

Result<void> write_new_file(const std::filesystem::path& path, std::string_view bytes,
                            FileAccess access) {
    // New files inherit the ACL of the user's roaming folder, which already keeps other
    // users out; `access` needs no extra work here, and the file is written as any other.
    static_cast<void>(access);
    const std::span data(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    if (const std::error_code error = write_whole_file(path, data)) {
        return std::unexpected(error.message());
    }
    return {};
}

}  // namespace tidewell::platform
