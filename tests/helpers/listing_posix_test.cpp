/*
 * Checks how folder listings become rows for a file pane: list_local_dir reads a real temporary
 * folder, entries_from_remote converts server entries, and sort_entries reorders rows by a column.
 * The fixture builds a fresh folder for each test, named after the process and the test so runs do
 * not collide, and removes it afterwards. Every listing starts with a synthetic .. row, which
 * sorting never moves. Small helpers build expected FileEntry values and reduce listings to their
 * names for comparison.
 */
#include "ui/helpers/listing.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tidewell::helpers {
namespace {

namespace fs = std::filesystem;

// The row every listing starts with, even for an empty or missing folder. Its text fields are
// empty and it counts as a directory.
const FileEntry parent{.name = "..", .modified = "", .permissions = "", .size = 0, .is_dir = true};

// Builds an expected non-directory row. The defaults leave modified and permissions empty, the
// text the formatters give for unknown values.
FileEntry file(std::string name, std::uint64_t size = 0, std::string modified = "",
               std::string permissions = "") {
    return FileEntry{.name = std::move(name),
                     .modified = std::move(modified),
                     .permissions = std::move(permissions),
                     .size = size,
                     .is_dir = false};
}

// A directory row is a file row with is_dir set; its size stays 0 and its permissions stay empty.
FileEntry dir(std::string name, std::string modified = "") {
    FileEntry entry = file(std::move(name), 0, std::move(modified));
    entry.is_dir = true;
    return entry;
}

// Reduces rows to their names so an ordering failure prints as a short list.
std::vector<std::string> names(const std::vector<FileEntry>& entries) {
    std::vector<std::string> result;
    for (const auto& entry : entries) {
        result.push_back(entry.name);
    }
    return result;
}

using Names = std::vector<std::string>;

// A throw-away directory holding files, a subdirectory, a link to it, a hidden file and
// a name that is not UTF-8.
class LocalDir : public ::testing::Test {
  protected:
    void SetUp() override {
        // The folder name carries the process id and the current test's name. Any leftover from an
        // earlier run is removed before the tree is built.
        root_ = fs::temp_directory_path() /
                ("tidewell_listing_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_ / "sub");
        write("b.txt", 1536);
        write("B.txt", 10);
        write("a.txt", 0);
        write(".hidden", 3);
        // The byte \xff is never valid UTF-8; the listing shows it as U+FFFD.
        write("caf\xff.bin", 7);
        // The link points at the absolute path of sub, so its lstat size equals the length of that
        // path string, which FieldsComeFromTheEntryItself checks.
        fs::create_directory_symlink(root_ / "sub", root_ / "link");
        // These times are the ones format_mtime shows as 2000-02-29 00:00 and 2100-01-01 00:00.
        set_mtime("b.txt", 951782400);
        set_mtime("sub", 4102444800);
    }
    void TearDown() override { fs::remove_all(root_); }

    void write(const std::string& name, std::size_t size) {
        // Writes size copies of 'x'. The temporary stream flushes and closes at the end of the
        // statement.
        std::ofstream(root_ / name, std::ios::binary) << std::string(size, 'x');
    }
    void set_mtime(const std::string& name, time_t secs) {
        // utimes takes the access time and then the modification time. Both get the same value in
        // whole seconds.
        const timeval times[2] = {{secs, 0}, {secs, 0}};
        // On failure, ASSERT_EQ returns only from this helper, not from the SetUp or test that
        // called it.
        ASSERT_EQ(::utimes((root_ / name).c_str(), times), 0);
    }
    const FileEntry& find(const std::vector<FileEntry>& entries, const std::string& name) {
        for (const auto& entry : entries) {
            if (entry.name == name) {
                return entry;
            }
        }
        // A missing name records a failure and returns the first row so the caller can go on.
        // Every listing here holds at least the .. row, so front() has a row to return.
        ADD_FAILURE() << "no entry " << name;
        return entries.front();
    }

    fs::path root_;
};

TEST_F(LocalDir, ParentFirstThenDirectoriesThenBytewiseNames) {
    const auto entries = list_local_dir(root_.string(), false);
    // Stopping here on an empty list keeps entries[0] from being read out of range.
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries[0], parent);
    // The link to a directory counts as a file; "B" < "a" byte by byte.
    EXPECT_EQ(names(entries),
              (Names{"..", "sub", "B.txt", "a.txt", "b.txt", "caf\uFFFD.bin", "link"}));
}

TEST_F(LocalDir, HiddenEntriesOnlyWhenAsked) {
    // With hidden names shown, .hidden sorts among the files by bytes, and '.' comes before 'B'.
    const auto entries = list_local_dir(root_.string(), true);
    EXPECT_EQ(names(entries),
              (Names{"..", "sub", ".hidden", "B.txt", "a.txt", "b.txt", "caf\uFFFD.bin", "link"}));
}

TEST_F(LocalDir, FieldsComeFromTheEntryItself) {
    const auto entries = list_local_dir(root_.string(), false);
    EXPECT_EQ(find(entries, "b.txt"), file("b.txt", 1536, "2000-02-29 00:00"));
    const FileEntry& sub = find(entries, "sub");
    EXPECT_TRUE(sub.is_dir);
    EXPECT_EQ(sub.modified, "2100-01-01 00:00");
    // The local listing leaves permissions empty for files too, as the expected b.txt row shows.
    EXPECT_EQ(sub.permissions, "");
    const FileEntry& link = find(entries, "link");
    // is_dir follows lstat, so a link to a folder is listed as a plain row.
    EXPECT_FALSE(link.is_dir);
    // lstat size of a link is the length of its target path, not the directory's size.
    EXPECT_EQ(link.size, (root_ / "sub").string().size());
}

TEST_F(LocalDir, TimesBefore1970ShowEmpty) {
    // One day before 1970. A negative time gives an empty modified text, the same as an unknown
    // time.
    set_mtime("a.txt", -86400);
    EXPECT_EQ(find(list_local_dir(root_.string(), false), "a.txt").modified, "");
}

TEST(ListLocalDir, EmptyOrMissingDirectoryGivesOnlyParent) {
    // The same path is listed twice, first created and empty, then after removal. Both give only
    // the .. row, so a missing folder raises no error.
    const fs::path empty =
        fs::temp_directory_path() / ("tidewell_empty_" + std::to_string(::getpid()));
    fs::create_directories(empty);
    EXPECT_EQ(list_local_dir(empty.string(), true), std::vector<FileEntry>{parent});
    fs::remove_all(empty);
    EXPECT_EQ(list_local_dir(empty.string(), true), std::vector<FileEntry>{parent});
}

TEST(EntriesFromRemote, KeepsOrderAndFormatsFields) {
    // Raw modes and times are formatted for each row, and the server's order is kept without
    // sorting.
    const RemoteListing remote{
        {.name = "zeta", .size = 4096, .mtime = 0, .permissions = 040755, .is_dir = true},
        {.name = ".profile", .size = 10, .mtime = 1, .permissions = 0100644, .is_dir = false},
        {.name = "alpha", .size = 1536, .mtime = 951782400, .permissions = 0, .is_dir = false},
    };
    // An mtime of 0 means unknown, so zeta's modified text is empty. Its permissions use only the
    // low nine bits of 040755.
    const FileEntry zeta{
        .name = "zeta", .modified = "", .permissions = "rwxr-xr-x", .size = 4096, .is_dir = true};
    const FileEntry profile = file(".profile", 10, "1970-01-01 00:00", "rw-r--r--");
    // Permissions of 0 also give an empty text.
    const FileEntry alpha = file("alpha", 1536, "2000-02-29 00:00", "");

    // With hidden names off, .profile is dropped and the other rows keep their places. An empty
    // remote listing still yields the .. row.
    EXPECT_EQ(entries_from_remote(remote, false), (std::vector<FileEntry>{parent, zeta, alpha}));
    EXPECT_EQ(entries_from_remote(remote, true),
              (std::vector<FileEntry>{parent, zeta, profile, alpha}));
    EXPECT_EQ(entries_from_remote({}, false), std::vector<FileEntry>{parent});
}

// One sorting scenario; the label names the case in the failure output.
struct SortCase {
    const char* label;
    std::vector<FileEntry> input;
    SortColumn column;
    bool ascending;
    Names expected;
};

TEST(SortEntries, Orders) {
    // Index 0 stays where it is whether or not it is the .. row. Directories stay ahead of files
    // in both directions and for each column, and equal keys keep their input order. Names compare
    // as lower-cased UTF-8 bytes: 'z' (7A) sorts before é (C3 A9), élève before été because l < t,
    // and σ (CF 83) last. Modified compares the text, so an empty text sorts first.
    const std::vector<SortCase> cases{
        {"short lists untouched", {parent, file("b")}, SortColumn::Name, true, {"..", "b"}},
        {"index 0 never moves",
         {file("zz"), file("b"), file("a")},
         SortColumn::Name,
         true,
         {"zz", "a", "b"}},
        {"name ignores case",
         {parent, file("b"), file("A"), file("c")},
         SortColumn::Name,
         true,
         {"..", "A", "b", "c"}},
        {"name descending",
         {parent, file("b"), file("A"), file("c")},
         SortColumn::Name,
         false,
         {"..", "c", "b", "A"}},
        {"directories first ascending",
         {parent, file("alpha"), dir("zeta")},
         SortColumn::Name,
         true,
         {"..", "zeta", "alpha"}},
        {"directories first descending",
         {parent, file("alpha"), dir("zeta"), dir("beta")},
         SortColumn::Name,
         false,
         {"..", "zeta", "beta", "alpha"}},
        {"full Unicode lower-casing",
         {parent, file("\xC3\x89t\xC3\xA9"), file("\xC3\xA9l\xC3\xA8ve"), file("zebra"),
          file("\xCE\xA3igma")},
         SortColumn::Name,
         true,
         {"..", "zebra", "\xC3\xA9l\xC3\xA8ve", "\xC3\x89t\xC3\xA9", "\xCE\xA3igma"}},
        {"equal names keep order",
         {parent, file("x", 1), file("X", 2), file("x", 3)},
         SortColumn::Name,
         false,
         {"..", "x", "X", "x"}},
        {"size descending, ties stable",
         {parent, file("small", 1), file("tie1", 50), dir("d"), file("big", 900), file("tie2", 50)},
         SortColumn::Size,
         false,
         {"..", "d", "big", "tie1", "tie2", "small"}},
        {"size ascending numeric",
         {parent, file("ten", 10), file("nine", 9), file("huge", 1ULL << 60)},
         SortColumn::Size,
         true,
         {"..", "nine", "ten", "huge"}},
        {"modified: empty first",
         {parent, file("new", 0, "2024-01-01 00:00"), file("unknown"),
          file("old", 0, "1999-12-31 23:59")},
         SortColumn::Modified,
         true,
         {"..", "unknown", "old", "new"}},
        {"permissions bytewise",
         {parent, file("rw", 0, "", "rw-r--r--"), file("rwx", 0, "", "rwxr-xr-x"),
          file("none", 0, "", "---------")},
         SortColumn::Permissions,
         false,
         {"..", "rwx", "rw", "none"}},
    };
    for (const auto& c : cases) {
        // Each case sorts its own copy, so the case table stays const.
        auto entries = c.input;
        sort_entries(entries, c.column, c.ascending);
        EXPECT_EQ(names(entries), c.expected) << c.label;
    }
}

TEST(SortEntries, KeepsWholeRecordsTogether) {
    // The rows carry different sizes, times and permissions, so a sort that moved only some fields
    // would show up.
    std::vector<FileEntry> entries{parent, file("b", 2, "2001-01-01 00:00", "rw-------"),
                                   file("a", 1, "2000-01-01 00:00", "rwx------")};
    sort_entries(entries, SortColumn::Name, true);
    EXPECT_EQ(entries,
              (std::vector<FileEntry>{parent, file("a", 1, "2000-01-01 00:00", "rwx------"),
                                      file("b", 2, "2001-01-01 00:00", "rw-------")}));
}

TEST(LowerCaseName, FullMappings) {
    // Lower-casing works on code points, not bytes, and can change the length: İ (two bytes)
    // becomes i plus U+0307 (three bytes).
    EXPECT_EQ(lower_case_name("ReadMe.TXT"), "readme.txt");
    EXPECT_EQ(lower_case_name("\xC3\x89T\xC3\x89"), "\xC3\xA9t\xC3\xA9");  // ÉTÉ
    EXPECT_EQ(lower_case_name("\xCE\xA3"), "\xCF\x83");                    // Σ -> σ
    // İ lower-cases to two code points, i + combining dot above.
    EXPECT_EQ(lower_case_name("\xC4\xB0"), "i\xCC\x87");
}

}  // namespace
}  // namespace tidewell::helpers
