#pragma once

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>

#include "core/base/error_text.hpp"

namespace tidewell::platform {

// A local file name as program text; bytes that are not UTF-8 become U+FFFD.
std::string local_name_text(const std::filesystem::path& name);

// Fails with the system's text ("Permission denied") when the user may not write to the
// existing file at `path`, as opening it for writing would; succeeds when it is missing.
[[nodiscard]] Result<void> check_writable(const std::string& path);

// The permissions a plain create of a new file gets (0666 less the umask on POSIX).
std::filesystem::perms plain_create_permissions();

// An open local file for the transfer engine; failures carry the operating system's text.
class LocalFile {
  public:
    [[nodiscard]] static Result<LocalFile> open_for_reading(const std::string& path);
    // Creates a file that must not exist yet, readable and writable by the user alone (on
    // Windows new files take the access list of their folder).
    [[nodiscard]] static Result<LocalFile> create_new(const std::string& path);

    LocalFile(LocalFile&& other) noexcept;
    LocalFile& operator=(LocalFile&& other) noexcept;
    LocalFile(const LocalFile&) = delete;
    LocalFile& operator=(const LocalFile&) = delete;
    ~LocalFile();

    // Fills `out` unless the file ends first; 0 at the end.
    [[nodiscard]] Result<std::size_t> read(std::span<std::byte> out);
    [[nodiscard]] Result<void> write(std::span<const std::byte> data);
    // Waits until everything written is on the disk itself (fsync), so a power cut cannot
    // leave a file that names the data without holding it.
    [[nodiscard]] Result<void> flush_to_disk();
    // Hands everything written to the operating system and closes the file.
    [[nodiscard]] Result<void> close();

  private:
#ifdef _WIN32
    using Native = void*;
    static constexpr Native NONE = nullptr;
#else
    using Native = int;
    static constexpr Native NONE = -1;
#endif
    explicit LocalFile(Native native) : native_(native) {}

    Native native_ = NONE;
};

}  // namespace tidewell::platform
