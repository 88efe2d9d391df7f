#pragma once

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>

#include "core/base/error_text.hpp"
#include "core/platform/local_file.hpp"

namespace tidewell::platform {

// A download's local file: written under a temporary name in the target's folder and renamed
// over the target only once complete, so a failed download leaves an existing file as it was.
// The temporary file is the user's alone until the commit: it holds the same data as the
// target, which may be private. A file that is never committed is removed when this goes, or
// by remove_unfinished_replacements when the program ends before that.
class ReplacementFile {
  public:
    // Fails up front when the target is a folder or a file the user may not write (with the
    // system's text, as a plain overwrite would). A target that is a symbolic link is
    // resolved, so the file it points to gets the content, as writing in place would do.
    [[nodiscard]] static Result<ReplacementFile> create(const std::string& target);

    ReplacementFile(ReplacementFile&& other) noexcept;
    ReplacementFile& operator=(ReplacementFile&&) = delete;
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;
    ~ReplacementFile();

    [[nodiscard]] Result<void> write(std::span<const std::byte> data);
    // Flushes the data to the disk, closes the file, gives it the permission bits of the file
    // it replaces (never set-id or sticky) or those of a plain create, and renames it over the
    // target.
    [[nodiscard]] Result<void> commit();

  private:
    ReplacementFile(LocalFile file, std::filesystem::path temporary, std::filesystem::path target)
        : file_(std::move(file)), temporary_(std::move(temporary)), target_(std::move(target)) {}

    LocalFile file_;
    std::filesystem::path temporary_;
    std::filesystem::path target_;
    bool pending_ = true;  // the temporary file exists and is ours to remove
};

// Removes the temporary files of replacements still in progress: for the end of the program,
// when transfers that did not stop in time would otherwise leave them behind.
void remove_unfinished_replacements();

}  // namespace tidewell::platform
