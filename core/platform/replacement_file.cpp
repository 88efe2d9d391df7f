#include "core/platform/replacement_file.hpp"

#include <cstdio>
#include <random>
#include <system_error>
#include <utility>

#include "core/base/text_conversion.hpp"

namespace tidewell::platform {
namespace {

namespace fs = std::filesystem;

// Starts with a dot so file managers hide it while it grows.
fs::path temporary_beside(const fs::path& target) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    char suffix[17];
    std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
    return target.parent_path() / (std::string(".tidewell-") + suffix + ".part");
}

}  // namespace

Result<ReplacementFile> ReplacementFile::create(const std::string& target_text) {
    fs::path target = path_from_utf8(target_text);
    std::error_code ec;
    auto status = fs::symlink_status(target, ec);
    if (status.type() == fs::file_type::symlink) {
        target = fs::weakly_canonical(target, ec);
        if (ec) {
            return std::unexpected(ec.message());
        }
        status = fs::status(target, ec);
    }
    if (status.type() == fs::file_type::directory) {
        return std::unexpected(std::make_error_code(std::errc::is_a_directory).message());
    }
    // A name that happens to exist is simply drawn again.
    for (int attempt = 0;; ++attempt) {
        fs::path temporary = temporary_beside(target);
        auto file = LocalFile::create_new(path_to_utf8(temporary));
        if (file) {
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
    if (pending_) {
        (void)file_.close();
        std::error_code ec;
        fs::remove(temporary_, ec);
    }
}

Result<void> ReplacementFile::write(std::span<const std::byte> data) {
    return file_.write(data);
}

Result<void> ReplacementFile::commit() {
    if (auto closed = file_.close(); !closed) {
        return closed;
    }
    std::error_code ec;
    auto existing = fs::status(target_, ec);
    if (!ec && existing.type() == fs::file_type::regular) {
        fs::permissions(temporary_, existing.permissions(), ec);
        if (ec) {
            return std::unexpected(ec.message());
        }
    }
    fs::rename(temporary_, target_, ec);
    if (ec) {
        return std::unexpected(ec.message());
    }
    pending_ = false;
    return {};
}

}  // namespace tidewell::platform
