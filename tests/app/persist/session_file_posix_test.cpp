// What only POSIX systems can show of the session file: its mode bits, and a write cut short
// by the file size limit as a full disk would cut it.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/app/posix_files.hpp"
#include "tests/app/temp_config_dir.hpp"
#include "ui/app/persist/session_file.hpp"

namespace tidewell::app {
namespace {

class SessionFilePosixTest : public test_support::TempConfigDir {
  protected:
    std::filesystem::path file() const { return config() / "session.json"; }
    std::filesystem::path temporary() const { return config() / "session.json.tmp"; }
};

const SavedSession TWO_TABS = {
    {
        {SavedServer{"example.org", 2222, "deploy", "/var/www/ünï"}, "/home/me/Документы",
         helpers::SortColumn::Modified, false},
        {std::nullopt, "/", helpers::SortColumn::Permissions, true},
    },
    1,
};

TEST_F(SessionFilePosixTest, ShortWriteLeavesTheOldFileWhole) {
    save_session(dir(), TWO_TABS);
    const auto before = read(file());
    {
        test_support::FileSizeLimit limit(32);
        save_session(dir(), {{{std::nullopt, "/elsewhere", helpers::SortColumn::Name, true}}, 0});
    }
    EXPECT_EQ(read(file()), before);
    EXPECT_EQ(load_session(dir()), TWO_TABS);
    EXPECT_FALSE(std::filesystem::exists(temporary()));

    // The next save after a failure replaces the file as usual.
    const SavedSession next = {{{std::nullopt, "/next", helpers::SortColumn::Size, false}}, 0};
    save_session(dir(), next);
    EXPECT_EQ(load_session(dir()), next);
}

TEST_F(SessionFilePosixTest, FileIsPrivateToTheUser) {
    // An old file with wide permissions and a leftover wide temporary file: neither is kept.
    write(file(), "{}");
    std::filesystem::permissions(file(), std::filesystem::perms(0644));
    write(temporary(), "stale");
    std::filesystem::permissions(temporary(), std::filesystem::perms(0666));
    save_session(dir(), TWO_TABS);
    EXPECT_EQ(test_support::file_mode(file()), 0600u);
    EXPECT_EQ(load_session(dir()), TWO_TABS);
    EXPECT_FALSE(std::filesystem::exists(temporary()));
}

}  // namespace
}  // namespace tidewell::app
