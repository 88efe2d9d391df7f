// Profiles and settings on Windows: the roaming application-data folder, UTF-16 file names
// and passwords in the Credential Manager. The Wine prefix is a throw-away one.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/base/text_conversion.hpp"
#include "core/platform/paths.hpp"
#include "ui/app/persist/config_file_io.hpp"
#include "ui/app/persist/profile_passwords.hpp"
#include "ui/app/persist/profiles_file.hpp"

namespace tidewell::app {
namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(WindowsProfiles, LiveInRoamingAppDataWithPasswordsInTheCredentialManager) {
    const auto roaming = platform::roaming_data_dir();
    ASSERT_TRUE(roaming.has_value());
    const std::string dir = config_dir_in(roaming);
    EXPECT_EQ(path_from_utf8(dir), path_from_utf8(*roaming) / "quayline");

    ConnectionProfile profile{.name = "Caf\xC3\xA9 \xE4\xB8\xAD",
                              .host = "fe80::1",
                              .port = 2222,
                              .username = "zo\xC3\xAB",
                              .auth = {ProfileAuth::Password{"pa\xE2\x82\xACss"}},
                              .favorite = true,
                              .jump_host = std::nullopt};
    auto saved = save_profiles(dir, {profile});
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(store_passwords({profile}), ProfilesSaved{.password_not_kept = false});
    const fs::path file = path_from_utf8(dir) / "connections.json";
    const std::string text = read_text(file);
    EXPECT_NE(text.find("Caf\xC3\xA9 \xE4\xB8\xAD"), std::string::npos);
    EXPECT_EQ(text.find("pa\xE2\x82\xACss"), std::string::npos) << "no clear-text password";

    // The file gives the profile without its password, the Credential Manager the password.
    const auto loaded = load_profiles(dir);
    ASSERT_EQ(loaded.size(), 1u);
    ConnectionProfile without_password = profile;
    without_password.auth = {ProfileAuth::Password{""}};
    EXPECT_EQ(loaded[0], without_password);
    const platform::SecretLogin login{profile.host, profile.port, profile.username,
                                      platform::SecretRole::Main};
    EXPECT_EQ(load_passwords({login}), (std::vector<StoredPassword>{{login, "pa\xE2\x82\xACss"}}));

    ASSERT_TRUE(save_profiles(dir, {}));
    EXPECT_EQ(store_passwords({}), ProfilesSaved{.password_not_kept = false});
    EXPECT_TRUE(load_profiles(dir).empty());
    EXPECT_TRUE(load_passwords({login}).empty());
}

TEST(WindowsConfigFiles, ReplaceAFileInAFolderNamedInUtf16) {
    const std::string folder =
        path_to_utf8(fs::temp_directory_path() / path_from_utf8("tidewell \xE4\xB8\xAD"));
    ASSERT_TRUE(create_directories(folder));
    const std::string file = folder + "\\settings \xC3\xA9.json";
    ASSERT_TRUE(replace_file(file, "first", FileAccess::Default));
    ASSERT_TRUE(replace_file(file, "second", FileAccess::OwnerOnly));
    EXPECT_EQ(read_whole_file(file), "second");
    EXPECT_FALSE(fs::exists(path_from_utf8(file + ".tmp")));
    fs::remove_all(path_from_utf8(folder));
}

}  // namespace
}  // namespace tidewell::app
