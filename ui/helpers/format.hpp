#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tidewell::helpers {

// Byte count with one decimal in binary units up to "PB", e.g. "1.5 MB".
std::string format_size(std::uint64_t bytes);

// The file-row variant: units stop at "TB", so 2^50 bytes read "1024.0 TB".
std::string format_row_size(std::uint64_t bytes);

// UTC date and time to the minute ("2024-03-09 14:05"); empty for 0 (unknown).
std::string format_mtime(std::uint64_t unix_seconds);

// The nine rwx characters of the low permission bits; empty for 0 (unknown).
std::string format_permissions(std::uint32_t mode);

// "4m 07s" below an hour, "2h 15m" from an hour on; negative durations count as zero.
std::string format_elapsed(std::chrono::seconds elapsed);

// Time since `start` as of `now`; empty when there is no start instant.
std::string format_elapsed(std::optional<std::chrono::steady_clock::time_point> start,
                           std::chrono::steady_clock::time_point now);

// Time since `start` as of the current moment; empty when there is no start instant.
std::string format_elapsed(std::optional<std::chrono::steady_clock::time_point> start);

// Status-line suffix: " (2 selected)", " (3 sel, 1.5 MB)", or empty with nothing selected.
std::string format_selection_summary(std::size_t count, std::uint64_t total_bytes);

// Parent of a "/"-separated remote path; "/" at the top and for bare names.
std::string remote_parent(std::string_view path);

}  // namespace tidewell::helpers
