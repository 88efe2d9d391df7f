/*
 * Table-driven checks of the text helpers behind the file panes: byte sizes, modification times,
 * permission strings, elapsed times, the selection summary and the parent of a remote path. Each
 * test runs a list of inputs through one function, compares the exact string, and streams the
 * input into the failure message so a broken case names itself. The cases pin the edges: unit
 * steps at powers of 1024, half-way rounding, zero meaning unknown, leap days and the largest
 * 64-bit value.
 */
#include "ui/helpers/format.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace tidewell::helpers {
namespace {

// One size input with the expected text from format_size and from format_row_size; the two differ
// only from 2^50 bytes up, where the row variant stays in TB.
struct SizeCase {
    std::uint64_t bytes;
    const char* size;
    const char* row_size;
};

TEST(FormatSize, UnitsRoundingAndBoundaries) {
    // Units step at each power of 1024. 1048575 bytes is 1023.999 KB, which rounds to 1024.0 KB
    // rather than moving on to MB. The largest value, 2^64-1, rounds to 16384.0 PB (2^64 / 2^50).
    const std::vector<SizeCase> cases{
        {0, "0.0 B", "0.0 B"},
        {1023, "1023.0 B", "1023.0 B"},
        {1024, "1.0 KB", "1.0 KB"},
        {1280, "1.2 KB", "1.2 KB"},  // exactly 1.25: ties go to even
        {1536, "1.5 KB", "1.5 KB"},
        {1792, "1.8 KB", "1.8 KB"},  // exactly 1.75: ties go to even
        {1126, "1.1 KB", "1.1 KB"},  // 1.0996...: not a tie
        {1048575, "1024.0 KB", "1024.0 KB"},
        {1048576, "1.0 MB", "1.0 MB"},
        {1ULL << 40, "1.0 TB", "1.0 TB"},
        {(1ULL << 50) - 1, "1024.0 TB", "1024.0 TB"},
        {1ULL << 50, "1.0 PB", "1024.0 TB"},
        {3ULL << 50, "3.0 PB", "3072.0 TB"},
        {1ULL << 60, "1024.0 PB", "1048576.0 TB"},
        {std::numeric_limits<std::uint64_t>::max(), "16384.0 PB", "16777216.0 TB"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_size(c.bytes), c.size) << c.bytes;
        EXPECT_EQ(format_row_size(c.bytes), c.row_size) << c.bytes;
    }
}

TEST(FormatSize, RowVariantMatchesBelowOnePebibyte) {
    // Bytes grow as b*3+7 (1, 10, 37, 118, ...), so a few dozen samples cover single bytes up to
    // just under 2^50 without an exhaustive loop.
    for (std::uint64_t bytes = 1; bytes < (1ULL << 50); bytes = bytes * 3 + 7) {
        EXPECT_EQ(format_row_size(bytes), format_size(bytes)) << bytes;
    }
}

TEST(FormatMtime, CalendarAndUnknown) {
    // Zero stands for an unknown time and gives an empty string. Other values are seconds since
    // 1970 shown to the minute, so 59 still reads 00:00 and 86399 reads 23:59 of the first day
    // with no offset applied. Years past 9999 print with more digits.
    const std::vector<std::pair<std::uint64_t, const char*>> cases{
        {0, ""},
        {1, "1970-01-01 00:00"},
        {59, "1970-01-01 00:00"},
        {86399, "1970-01-01 23:59"},
        {86400, "1970-01-02 00:00"},
        {951782400, "2000-02-29 00:00"},
        {951868800, "2000-03-01 00:00"},
        {1709993100, "2024-03-09 14:05"},
        {4102444800, "2100-01-01 00:00"},
        {4107542400, "2100-03-01 00:00"},  // 2100 is not a leap year
        {253402300799, "9999-12-31 23:59"},
        {253402300800, "10000-01-01 00:00"},
        {std::numeric_limits<std::uint64_t>::max(), "584554051223-11-09 07:00"},
    };
    for (const auto& [secs, text] : cases) {
        EXPECT_EQ(format_mtime(secs), text) << secs;
    }
}

TEST(FormatPermissions, NineLowBitsOnly) {
    // Only the nine rwx bits count: file-type bits (0100000, 0040000) and setuid and sticky bits
    // (04000, 01000) leave no trace. A mode of 0 gives an empty string, unlike 01000, which gives
    // nine dashes.
    const std::vector<std::pair<std::uint32_t, const char*>> cases{
        {0, ""},
        {0755, "rwxr-xr-x"},
        {0100644, "rw-r--r--"},
        {04755, "rwxr-xr-x"},
        {01000, "---------"},
        {0040000, "---------"},
        {0421, "r---w---x"},
        {0777, "rwxrwxrwx"},
    };
    for (const auto& [mode, text] : cases) {
        EXPECT_EQ(format_permissions(mode), text) << std::oct << mode;
    }
}

TEST(FormatElapsed, MinutesThenHours) {
    using std::chrono::seconds;
    // Under an hour the text is minutes and two-digit seconds. From 3600 seconds on it is hours
    // and two-digit minutes, and hours do not wrap at a day: 97500 s is 27 h plus 300 s, so 27h
    // 05m. Negative durations show as zero.
    const std::vector<std::pair<long, const char*>> cases{
        {0, "0m 00s"},      {7, "0m 07s"},      {247, "4m 07s"},
        {3599, "59m 59s"},  {3600, "1h 00m"},   {8100, "2h 15m"},
        {97500, "27h 05m"}, {90061, "25h 01m"}, {-5, "0m 00s"},
    };
    for (const auto& [s, text] : cases) {
        EXPECT_EQ(format_elapsed(seconds(s)), text) << s;
    }
}

TEST(FormatElapsed, FromStartInstant) {
    // Passing now explicitly makes the elapsed time exact. With no start instant, both overloads
    // give an empty string.
    const auto now = std::chrono::steady_clock::now();
    EXPECT_EQ(format_elapsed(std::nullopt, now), "");
    EXPECT_EQ(format_elapsed(std::nullopt), "");
    // Partial seconds are dropped, not rounded.
    EXPECT_EQ(format_elapsed(now - std::chrono::milliseconds(61999), now), "1m 01s");
    EXPECT_EQ(format_elapsed(now - std::chrono::hours(2), now), "2h 00m");
}

TEST(FormatSelectionSummary, CountAndSize) {
    // A count of zero hides the summary whatever the size. A zero size drops the size part and
    // spells out "selected"; otherwise the shorter "sel" is followed by the size as format_size
    // writes it, so 2^50 shows in PB.
    EXPECT_EQ(format_selection_summary(0, 0), "");
    EXPECT_EQ(format_selection_summary(0, 1536), "");
    EXPECT_EQ(format_selection_summary(2, 0), " (2 selected)");
    EXPECT_EQ(format_selection_summary(2, 1536), " (2 sel, 1.5 KB)");
    EXPECT_EQ(format_selection_summary(1, 1ULL << 50), " (1 sel, 1.0 PB)");
}

TEST(RemoteParent, Paths) {
    // The parent is the text before the last slash, with no trailing slash stripped first (/a/b/
    // gives /a/b). An empty result, or a path with no slash, falls back to the root.
    const std::vector<std::pair<const char*, const char*>> cases{
        {"/", "/"}, {"/a", "/"},  {"/a/b", "/a"},          {"/a/b/", "/a/b"}, {"a", "/"},
        {"", "/"},  {"a/b", "a"}, {"/home/user", "/home"}, {"//", "/"},
    };
    for (const auto& [path, parent] : cases) {
        EXPECT_EQ(remote_parent(path), parent) << path;
    }
}

}  // namespace
}  // namespace tidewell::helpers
