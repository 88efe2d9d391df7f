/*
 * Writes a download into a hidden file with a random name in the target's folder and renames it
 * over the target on commit. create resolves a symbolic link and refuses folders and targets that
 * cannot be written. It then draws temporary names until LocalFile::create_new makes a new file.
 * From creation until commit or destruction, each temporary path is kept in a process-wide set
 * under a mutex, so remove_unfinished_replacements can delete files left by any thread. Calls go
 * create, then writes, then commit; an object dropped without a successful commit closes and
 * deletes its file.
 */
#include "core/platform/replacement_file.hpp"

#include <cstdio>
#include <mutex>
#include <random>
#include <set>
#include <system_error>
#include <utility>

#include "core/base/text_conversion.hpp"

namespace tidewell::platform {
namespace {

namespace fs = std::filesystem;

// Starts with a dot so file managers hide it while it grows.
fs::path temporary_beside(const fs::path& target) {
    // One generator per thread, seeded once, so drawing names needs no lock between threads.
    static thread_local std::mt19937_64 random{std::random_device{}()};
    char suffix[17];
    // Sixteen hex digits plus the terminating null fill the 17 bytes exactly; a draw of 255 gives
    // "00000000000000ff".
    std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
    // Being in the same folder as the target keeps the rename in commit on one file system.
    return target.parent_path() / (std::string(".tidewell-") + suffix + ".part");
}

// The temporary files of every replacement in progress in the process. A process-wide list:
// the end of the program must find them whichever thread made them.
struct Unfinished {
    std::mutex mutex;
    std::set<fs::path> paths;
};

Unfinished& unfinished() {
    // Built on first use, so it exists before any thread can track a file.
    static Unfinished list;
    return list;
}

void track(const fs::path& temporary) {
    std::scoped_lock lock(unfinished().mutex);
    unfinished().paths.insert(temporary);
}

void untrack(const fs::path& temporary) {
    std::scoped_lock lock(unfinished().mutex);
    unfinished().paths.erase(temporary);
}

}  // namespace

void remove_unfinished_replacements() {
    std::scoped_lock lock(unfinished().mutex);
    for (const auto& path : unfinished().paths) {
        std::error_code ec;
        fs::remove(path, ec);
    }
    // Failed removals are ignored and forgotten as well, so a second call does not retry them.
    unfinished().paths.clear();
}

Result<ReplacementFile> ReplacementFile::create(const std::string& target_text) {
    fs::path target = path_from_utf8(target_text);
    std::error_code ec;
    auto status = fs::symlink_status(target, ec);
    if (status.type() == fs::file_type::symlink) {
        // Follows the whole chain of links, so target_ names the final file, and its status is
        // read again for that file.
        target = fs::weakly_canonical(target, ec);
        if (ec) {
            return std::unexpected(ec.message());
        }
        status = fs::status(target, ec);
    }
    if (status.type() == fs::file_type::directory) {
        return std::unexpected(std::make_error_code(std::errc::is_a_directory).message());
    }
    // Writing a new file beside it would otherwise replace a file the user could not change.
    if (auto writable = check_writable(path_to_utf8(target)); !writable) {
        return std::unexpected(writable.error());
    }
    // A name that happens to exist is simply drawn again.
    for (int attempt = 0;; ++attempt) {
        fs::path temporary = temporary_beside(target);
        auto file = LocalFile::create_new(path_to_utf8(temporary));
        if (file) {
            // Tracked only once the file exists, so the end of the program never removes a path
            // that belongs to someone else.
            track(temporary);
            return ReplacementFile(std::move(*file), std::move(temporary), std::move(target));
        }
        if (attempt >= 8 || !fs::exists(temporary, ec)) {
            return std::unexpected(file.error());
        }
    }
}

ReplacementFile::ReplacementFile(ReplacementFile&& other) noexcept
    : file_(std::move(other.file_)),
      temporary_(std::move(other.temporary_)),
      target_(std::move(other.target_)),
      pending_(std::exchange(other.pending_, false)) {}

ReplacementFile::~ReplacementFile() {
    // Not pending after a successful commit or after a move, so the renamed target is left alone.
    if (pending_) {
        (void)file_.close();
        std::error_code ec;
        fs::remove(temporary_, ec);
        untrack(temporary_);
    }
}

Result<void> ReplacementFile::write(std::span<const std::byte> data) {
    return file_.write(data);
}

Result<void> ReplacementFile::commit() {
    // Flushing before the rename puts the data on disk before the target's name refers to it.
    if (auto flushed = file_.flush_to_disk(); !flushed) {
        return flushed;
    }
    if (auto closed = file_.close(); !closed) {
        return closed;
    }
    std::error_code ec;
    const auto existing = fs::status(target_, ec);
    // Masking with perms::all keeps only the read, write and execute bits, so 04755 becomes 0755.
    // A missing or non-regular target gets the bits of a plain create.
    const fs::perms mode = !ec && existing.type() == fs::file_type::regular
                               ? existing.permissions() & fs::perms::all
                               : plain_create_permissions();
    fs::permissions(temporary_, mode, ec);
    if (ec) {
        return std::unexpected(ec.message());
    }
    // If the rename fails, pending_ stays true and the destructor deletes the temporary file.
    fs::rename(temporary_, target_, ec);
    if (ec) {
        return std::unexpected(ec.message());
    }
    pending_ = false;
    untrack(temporary_);
    return {};
}

}  // namespace tidewell::platform
