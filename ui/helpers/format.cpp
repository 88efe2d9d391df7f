/*
 * Turns raw numbers from file listings and task timers into display text: sizes in binary units,
 * UTC minute timestamps, rwx strings, elapsed times, selection suffixes and remote parent paths.
 * Both size functions share one scaling loop and differ only in their unit lists. Every function
 * here is pure except the one-argument format_elapsed, which reads the steady clock.
 */
#include "ui/helpers/format.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <span>

namespace tidewell::helpers {

namespace {

// x with exactly one decimal, rounded from its exact binary value with ties to even
// (std::to_chars is exact, unlike printf-style helpers that may round decimal strings).
std::string one_decimal(double x) {
    std::array<char, 64> buffer{};
    auto [end, ec] =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), x, std::chars_format::fixed, 1);
    // to_chars fails only when the buffer is too small, and then an empty string is returned
    // rather than a partial number.
    if (ec != std::errc{}) {
        return {};
    }
    return std::string(buffer.data(), end);
}

std::string scaled_size(std::uint64_t bytes, std::span<const std::string_view> units,
                        std::string_view overflow_unit) {
    auto x = static_cast<double>(bytes);
    // Each unit is tried in turn, and multiplying by 1/1024 is exact for doubles. For example,
    // 1536 bytes fails the B test, becomes 1.5 and reads "1.5 KB".
    for (std::string_view unit : units) {
        if (x < 1024.0) {
            return one_decimal(x) + " " + std::string(unit);
        }
        x *= 1.0 / 1024.0;
    }
    // This is reached only when the value is still 1024 or more after the last listed unit, so
    // results such as "2048.0 PB" can appear.
    return one_decimal(x) + " " + std::string(overflow_unit);
}

std::string two_digits(std::uint64_t value) {
    std::string text = std::to_string(value);
    return value < 10 ? "0" + text : text;
}

}  // namespace

std::string format_size(std::uint64_t bytes) {
    static constexpr std::array<std::string_view, 5> units{"B", "KB", "MB", "GB", "TB"};
    return scaled_size(bytes, units, "PB");
}

std::string format_row_size(std::uint64_t bytes) {
    static constexpr std::array<std::string_view, 4> units{"B", "KB", "MB", "GB"};
    return scaled_size(bytes, units, "TB");
}

std::string format_mtime(std::uint64_t unix_seconds) {
    // Zero is the unknown-time marker, so the epoch instant itself also shows as empty.
    if (unix_seconds == 0) {
        return {};
    }
    const std::uint64_t days = unix_seconds / 86400;
    const std::uint64_t secs_of_day = unix_seconds % 86400;
    const std::uint64_t hour = secs_of_day / 3600;
    const std::uint64_t minute = (secs_of_day % 3600) / 60;

    // Howard Hinnant's civil_from_days; unsigned throughout since days never precede 1970.
    const std::uint64_t z = days + 719468;
    // For an input of 86400 (one day): z=719469, era=4, doe=135081, yoe=369, doy=307 and mp=10.
    // That gives day 2, month 1 and year 1600+369+1=1970, so the result is "1970-01-02 00:00".
    const std::uint64_t era = z / 146097;
    const std::uint64_t doe = z % 146097;
    const std::uint64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::uint64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::uint64_t mp = (5 * doy + 2) / 153;
    const std::uint64_t day = doy - (153 * mp + 2) / 5 + 1;
    // The computed year starts in March, so January and February (mp 10 and 11) belong to the next
    // calendar year. That is why the year below is bumped for months up to 2.
    const std::uint64_t month = mp < 10 ? mp + 3 : mp - 9;
    const std::uint64_t year = era * 400 + yoe + (month <= 2 ? 1 : 0);

    std::string year_text = std::to_string(year);
    if (year_text.size() < 4) {
        year_text.insert(0, 4 - year_text.size(), '0');
    }
    return year_text + "-" + two_digits(month) + "-" + two_digits(day) + " " + two_digits(hour) +
           ":" + two_digits(minute);
}

std::string format_permissions(std::uint32_t mode) {
    if (mode == 0) {
        return {};
    }
    static constexpr std::string_view letters = "rwxrwxrwx";
    std::string text(9, '-');
    for (std::size_t i = 0; i < 9; ++i) {
        // Position 0 tests bit 8 (owner read) and position 8 tests bit 0, so mode 0755 gives
        // "rwxr-xr-x". Higher bits such as the file type are ignored.
        if (mode & (1u << (8 - i))) {
            text[i] = letters[i];
        }
    }
    return text;
}

std::string format_elapsed(std::chrono::seconds elapsed) {
    const auto s = static_cast<std::uint64_t>(std::max<std::int64_t>(elapsed.count(), 0));
    // 3599 seconds reads "59m 59s", while 3600 switches to "1h 00m" and drops the seconds.
    if (s <= 3599) {
        return std::to_string(s / 60) + "m " + two_digits(s % 60) + "s";
    }
    return std::to_string(s / 3600) + "h " + two_digits((s % 3600) / 60) + "m";
}

std::string format_elapsed(std::optional<std::chrono::steady_clock::time_point> start,
                           std::chrono::steady_clock::time_point now) {
    if (!start) {
        return {};
    }
    return format_elapsed(std::chrono::duration_cast<std::chrono::seconds>(now - *start));
}

std::string format_elapsed(std::optional<std::chrono::steady_clock::time_point> start) {
    return format_elapsed(start, std::chrono::steady_clock::now());
}

std::string format_selection_summary(std::size_t count, std::uint64_t total_bytes) {
    if (count == 0) {
        return {};
    }
    if (total_bytes == 0) {
        return " (" + std::to_string(count) + " selected)";
    }
    return " (" + std::to_string(count) + " sel, " + format_size(total_bytes) + ")";
}

std::string remote_parent(std::string_view path) {
    const auto slash = path.rfind('/');
    // No slash means a bare name, and a slash only at 0 means a top-level path. So "a" and "/a"
    // both give "/", while "/a/b" gives "/a".
    if (slash == std::string_view::npos || slash == 0) {
        return "/";
    }
    return std::string(path.substr(0, slash));
}

}  // namespace tidewell::helpers
