#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/keyring/private_keyring.hpp"
#include "ui/app/persist/profile_passwords.hpp"
#include "ui/app/persist/profiles_file.hpp"

namespace tidewell {
namespace {

using test_support::keyring_lookup;
using test_support::PrivateKeyring;
using test_support::run_command;
using test_support::ScopedEnv;

app::ProfileAuth password(std::string text) {
    return {app::ProfileAuth::Password{std::move(text)}};
}

// A fresh configuration folder and an empty keyring for each test.
class ProfilesKeyringTest : public ::testing::Test {
  protected:
    void SetUp() override {
        run_command({"secret-tool", "clear", "xdg:schema", "org.tidewell.Login"});
        config_home_ = PrivateKeyring::instance().root() /
                       ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::create_directories(config_home_);
    }

    void TearDown() override { std::filesystem::remove_all(config_home_); }

    std::string dir() const { return (config_home_ / "quayline").string(); }
    std::filesystem::path file() const { return config_home_ / "quayline" / "connections.json"; }

    // A save as the program makes it: the file first, then the passwords on a worker.
    Result<app::ProfilesSaved> save(const std::vector<app::ConnectionProfile>& profiles) const {
        if (auto written = app::save_profiles(dir(), profiles); !written) {
            return std::unexpected(written.error());
        }
        return app::store_passwords(profiles);
    }

    // Profiles as the form gets them: the file, then the keyring's answer for the passwords
    // the file left to it.
    std::vector<app::ConnectionProfile> load() const {
        auto profiles = app::load_profiles(dir());
        std::vector<platform::SecretLogin> wanted;
        app::for_each_password(
            profiles, [&](const platform::SecretLogin& login, const std::string& password) {
                if (password.empty()) {
                    wanted.push_back(login);
                }
            });
        const auto found = app::load_passwords(wanted);
        for_each_password(profiles, [&](const platform::SecretLogin& login, std::string& password) {
            for (const app::StoredPassword& stored : found) {
                if (stored.login == login && password.empty()) {
                    password = stored.password;
                }
            }
        });
        return profiles;
    }

    std::string file_text() const {
        std::ifstream in(file(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    void write_file(const std::filesystem::path& path, const std::string& text) const {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }

    // A profile with a main password and a jump host with its own password.
    static app::ConnectionProfile web() {
        return {"web",
                "example.org",
                2222,
                "deploy",
                password("main secret"),
                true,
                app::JumpHostConfig{"bastion", 22, "hop", password("jump secret")}};
    }

    std::filesystem::path config_home_;
};

TEST_F(ProfilesKeyringTest, SavedPasswordsLiveInTheKeyringAndComeBack) {
    const std::vector<app::ConnectionProfile> profiles = {web()};
    auto saved = save(profiles);
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_FALSE(saved->password_not_kept);

    const std::string text = file_text();
    EXPECT_EQ(text.find("secret"), std::string::npos) << text;
    auto on_disk = app::parse_profiles(text);
    ASSERT_TRUE(on_disk);
    EXPECT_EQ((*on_disk)[0].auth, password("__keychain__"));
    EXPECT_EQ((*on_disk)[0].jump_host->auth, password("__keychain__"));

    EXPECT_EQ(keyring_lookup("example.org", 2222, "deploy", "main"), "main secret");
    EXPECT_EQ(keyring_lookup("bastion", 22, "hop", "jump"), "jump secret");

    EXPECT_EQ(load(), profiles);
}

TEST_F(ProfilesKeyringTest, ClearTextFileFromBeforeKeepsWorkingAndMovesOnSave) {
    write_file(file(), R"([{"name": "old", "host": "h", "port": 22, "username": "u",
      "auth": {"Password": "typed long ago"},
      "jump_host": {"host": "j", "port": 22, "username": "v", "auth": {"Password": "hop"}}}])");
    auto loaded = load();
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].auth, password("typed long ago"));
    EXPECT_EQ(loaded[0].jump_host->auth, password("hop"));

    ASSERT_TRUE(save(loaded));
    EXPECT_EQ(file_text().find("typed long ago"), std::string::npos);
    EXPECT_EQ(file_text().find("\"hop\""), std::string::npos);
    EXPECT_EQ(keyring_lookup("h", 22, "u", "main"), "typed long ago");
    EXPECT_EQ(keyring_lookup("j", 22, "v", "jump"), "hop");
    EXPECT_EQ(load(), loaded);
}

TEST_F(ProfilesKeyringTest, EntriesLastWhileSomeProfileUsesTheLogin) {
    // Two names for one login share its entry; a third profile has its own login and jump.
    const app::ConnectionProfile a{"a", "h", 22, "u", password("pw"), false, std::nullopt};
    const app::ConnectionProfile b{"b", "h", 22, "u", password("pw"), false, std::nullopt};
    const app::ConnectionProfile c = web();
    ASSERT_TRUE(save({a, b, c}));

    ASSERT_TRUE(save({b, c}));
    EXPECT_EQ(keyring_lookup("h", 22, "u", "main"), "pw");

    ASSERT_TRUE(save({b}));
    EXPECT_EQ(keyring_lookup("example.org", 2222, "deploy", "main"), std::nullopt);
    EXPECT_EQ(keyring_lookup("bastion", 22, "hop", "jump"), std::nullopt);
    EXPECT_EQ(keyring_lookup("h", 22, "u", "main"), "pw");

    // A login that no longer uses a password gives up its entry too.
    app::ConnectionProfile by_agent = b;
    by_agent.auth = {app::ProfileAuth::Agent{}};
    ASSERT_TRUE(save({by_agent}));
    EXPECT_EQ(keyring_lookup("h", 22, "u", "main"), std::nullopt);
}

TEST_F(ProfilesKeyringTest, FailedFileWriteKeepsTheOldFilesEntries) {
    ASSERT_TRUE(save({web()}));
    // A key path the file cannot hold fails the save before anything changes.
    const app::ConnectionProfile bad{
        "bad", "h", 22, "u", {app::ProfileAuth::KeyFile{"/keys/\xff"}}, false, std::nullopt};
    ASSERT_FALSE(save({bad}));
    EXPECT_EQ(keyring_lookup("example.org", 2222, "deploy", "main"), "main secret");
    EXPECT_EQ(load(), std::vector<app::ConnectionProfile>{web()});
}

TEST_F(ProfilesKeyringTest, MissingEntryOrEmptyPasswordLeavesTheFormToAsk) {
    // The keyring entry went away behind our back: the password comes back empty.
    write_file(file(), R"([{"name": "n", "host": "gone", "port": 22, "username": "u",
      "auth": {"Password": "__keychain__"}}])");
    auto loaded = load();
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].auth, password(""));

    // A profile saved with an empty password (its entry could not be read when the form was
    // filled) keeps the entry it already has.
    app::ConnectionProfile profile{"n", "h", 22, "u", password("kept"), false, std::nullopt};
    ASSERT_TRUE(save({profile}));
    profile.auth = password("");
    auto saved = save({profile});
    ASSERT_TRUE(saved);
    EXPECT_FALSE(saved->password_not_kept);
    EXPECT_EQ(keyring_lookup("h", 22, "u", "main"), "kept");
    EXPECT_EQ(load()[0].auth, password("kept"));
}

TEST_F(ProfilesKeyringTest, WithoutAKeyringNoPasswordIsWritten) {
    const std::vector<app::ConnectionProfile> profiles = {web()};
    {
        ScopedEnv no_bus;
        no_bus.unset("DBUS_SESSION_BUS_ADDRESS");
        no_bus.set("XDG_RUNTIME_DIR", config_home_.string());

        auto saved = save(profiles);
        ASSERT_TRUE(saved) << saved.error();
        EXPECT_TRUE(saved->password_not_kept);
        EXPECT_EQ(file_text().find("secret"), std::string::npos);

        auto loaded = load();
        ASSERT_EQ(loaded.size(), 1u);
        EXPECT_EQ(loaded[0].auth, password(""));
        EXPECT_EQ(loaded[0].jump_host->auth, password(""));

        // Nothing was lost when there was no password to keep.
        app::ConnectionProfile by_key = web();
        by_key.auth = {app::ProfileAuth::KeyFile{"/k"}};
        by_key.jump_host->auth = {app::ProfileAuth::Agent{}};
        EXPECT_EQ(save({by_key}), app::ProfilesSaved{.password_not_kept = false});
    }
    EXPECT_EQ(keyring_lookup("example.org", 2222, "deploy", "main"), std::nullopt);
}

// Passwords the keyring already holds survive a save made while it cannot be reached: the
// file keeps their markers, so they are found again once it answers.
TEST_F(ProfilesKeyringTest, ASaveWithoutTheKeyringKeepsThePasswordsStoredThere) {
    ASSERT_TRUE(save({web()}));
    {
        ScopedEnv no_bus;
        no_bus.unset("DBUS_SESSION_BUS_ADDRESS");
        no_bus.set("XDG_RUNTIME_DIR", config_home_.string());
        auto loaded = load();
        ASSERT_EQ(loaded.size(), 1u);
        ASSERT_EQ(loaded[0].auth, password(""));
        loaded[0].favorite = false;  // some other change, saved while the keyring is away
        ASSERT_TRUE(save(loaded));
    }
    auto on_disk = app::parse_profiles(file_text());
    ASSERT_TRUE(on_disk);
    EXPECT_EQ((*on_disk)[0].auth, password("__keychain__"));
    EXPECT_EQ((*on_disk)[0].jump_host->auth, password("__keychain__"));
    const auto back = load();
    ASSERT_EQ(back.size(), 1u);
    EXPECT_FALSE(back[0].favorite);
    EXPECT_EQ(back[0].auth, password("main secret"));
    EXPECT_EQ(back[0].jump_host->auth, password("jump secret"));
}

TEST_F(ProfilesKeyringTest, LockedKeyringIsTreatedAsNone) {
    PrivateKeyring::instance().restart_daemon(false);
    auto saved = save({web()});
    PrivateKeyring::instance().restart_daemon(true);
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_TRUE(saved->password_not_kept);
    // The file never held the clear text; what the keyring did not take, the form asks for.
    EXPECT_EQ(file_text().find("secret"), std::string::npos);
    EXPECT_EQ(keyring_lookup("example.org", 2222, "deploy", "main"), std::nullopt);
    EXPECT_EQ(load()[0].auth, password(""));
}

TEST_F(ProfilesKeyringTest, LegacyImportMovesClearPasswordsButCannotReadTheOldKeychain) {
    write_file(config_home_ / "ferrydeck" / "connections.json", R"([
      {"name": "kc", "host": "h1", "user": "u", "password": "__keychain__"},
      {"name": "pw", "host": "h2", "user": "u", "password": "legacy pw"}])");
    auto imported = app::import_legacy_profiles(dir());
    ASSERT_TRUE(imported);
    ASSERT_EQ(imported->size(), 2u);
    EXPECT_EQ((*imported)[0].auth, app::ProfileAuth{app::ProfileAuth::Agent{}});
    EXPECT_EQ((*imported)[1].auth, password("legacy pw"));
    EXPECT_EQ(app::store_passwords(*imported), app::ProfilesSaved{.password_not_kept = false});

    EXPECT_EQ(file_text().find("legacy pw"), std::string::npos);
    EXPECT_EQ(keyring_lookup("h2", 22, "u", "main"), "legacy pw");
    EXPECT_EQ(keyring_lookup("h1", 22, "u", "main"), std::nullopt);
    EXPECT_EQ(load(), *imported);
}

}  // namespace
}  // namespace tidewell
