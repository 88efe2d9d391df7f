// What only POSIX systems can show of the profiles file: its mode bits, a write cut short by
// the file size limit as a full disk would cut it, and a symbolic link in its place (MinGW's
// std::filesystem makes no links on Windows, nor does Wine: tests/wine/symlink_probe.c).
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/app/posix_files.hpp"
#include "tests/app/temp_config_dir.hpp"
#include "ui/app/persist/profiles_file.hpp"

namespace tidewell::app {
namespace {

class ProfilesFilePosixTest : public test_support::TempConfigDir {
  protected:
    std::filesystem::path file() const { return config() / "connections.json"; }
};

ConnectionProfile with_password(std::string text) {
    return {"n", "h", 22, "u", {ProfileAuth::Password{std::move(text)}}, false, std::nullopt};
}

TEST_F(ProfilesFilePosixTest, FileIsPrivateToTheUser) {
    write(file(), "[]");
    std::filesystem::permissions(file(), std::filesystem::perms(0644));
    const std::vector<ConnectionProfile> profiles = {with_password("secret")};
    ASSERT_TRUE(save_profiles(dir(), profiles));
    EXPECT_EQ(test_support::file_mode(file()), 0600u);

    // A leftover temporary file with wide permissions is not reused as it is.
    write(config() / "connections.json.tmp", "stale");
    std::filesystem::permissions(config() / "connections.json.tmp", std::filesystem::perms(0666));
    ASSERT_TRUE(save_profiles(dir(), profiles));
    EXPECT_EQ(test_support::file_mode(file()), 0600u);
    EXPECT_FALSE(std::filesystem::exists(config() / "connections.json.tmp"));
}

TEST_F(ProfilesFilePosixTest, ShortWriteReportsAndLeavesTheOldFileWhole) {
    const std::vector<ConnectionProfile> old = {
        {"keep", "h", 22, "u", {ProfileAuth::KeyFile{"/keys/id"}}, true, std::nullopt}};
    ASSERT_TRUE(save_profiles(dir(), old));
    const auto before = read(file());
    {
        test_support::FileSizeLimit limit(16);
        auto many = std::vector<ConnectionProfile>(50, old.front());
        auto saved = save_profiles(dir(), many);
        ASSERT_FALSE(saved);
        EXPECT_EQ(saved.error(), "File too large");
    }
    EXPECT_EQ(read(file()), before);
    EXPECT_FALSE(std::filesystem::exists(config() / "connections.json.tmp"));
    EXPECT_EQ(load_profiles(dir()), old);
}

TEST_F(ProfilesFilePosixTest, SymlinkedFileStaysALink) {
    write(root() / "dotfiles" / "connections.json", "[]");
    std::filesystem::create_directories(config());
    std::filesystem::create_symlink(root() / "dotfiles" / "connections.json", file());
    const std::vector<ConnectionProfile> profiles = {
        {"n", "h", 22, "u", {ProfileAuth::Agent{}}, false, std::nullopt}};
    ASSERT_TRUE(save_profiles(dir(), profiles));
    EXPECT_TRUE(std::filesystem::is_symlink(file()));
    EXPECT_EQ(parse_profiles(*read(root() / "dotfiles" / "connections.json")), profiles);
}

}  // namespace
}  // namespace tidewell::app
