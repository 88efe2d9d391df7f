/*
 * Tests for app::startup, which builds the first app state and its opening tasks from the
 * settings, profiles and session files in the fixture's config directory. Each test writes some
 * mix of those files, calls start() to replace the fixture's app and keep the returned tasks, then
 * checks the tabs, the dialog and any Connect, LoadPasswords or SavePasswords task. Later steps
 * send messages through the fixture and watch whether session.json appears, which shows when the
 * saved-session snapshot changes and gets written. start() may run more than once in one test, and
 * each call rebuilds everything from disk.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/app/app_fixture.hpp"
#include "ui/app/loop/session_snapshot.hpp"
#include "ui/app/loop/startup.hpp"
#include "ui/app/persist/profiles_file.hpp"
#include "ui/app/persist/session_file.hpp"
#include "ui/app/persist/settings_file.hpp"

namespace tidewell::testing {
namespace {

namespace fs = std::filesystem;

// Startup tests share this fixture; tasks holds whatever the most recent start() returned.
class Startup : public AppFixture {
  protected:
    fs::path session_file() const { return config() / "session.json"; }

    // Moves both results out, so any app state and tasks from an earlier start() in the same test
    // are discarded.
    void start() {
        auto started = app::startup(config_dir(), now());
        app = std::move(started.app);
        tasks = std::move(started.tasks);
    }

    // Builds a profile that authenticates with the key file "/id"; the trailing false and
    // std::nullopt fill the remaining fields unchanged for every test.
    static app::ConnectionProfile profile(std::string name, std::string host, std::uint16_t port,
                                          std::string user) {
        return {std::move(name),
                std::move(host),
                port,
                std::move(user),
                app::ProfileAuth{app::ProfileAuth::KeyFile{"/id"}},
                false,
                std::nullopt};
    }

    // Saved tab for a server, with local path "/" and ascending sort by name, so only the server
    // part differs between tabs.
    static app::SavedTab server_tab(std::string host, std::uint16_t port, std::string user,
                                    std::string remote_path) {
        return {app::SavedServer{std::move(host), port, std::move(user), std::move(remote_path)},
                "/", helpers::SortColumn::Name, true};
    }

    std::vector<app::Task> tasks;
};

// With no files on disk, startup yields one unconnected tab at home with the Welcome dialog and
// nothing to run.
TEST_F(Startup, FirstStartWithNoFiles) {
    start();
    ASSERT_EQ(app.tabs.size(), 1u);
    EXPECT_EQ(tab().tab_id, 0u);
    EXPECT_EQ(app.next_tab_id, 1u);
    EXPECT_EQ(tab().title, "New Connection");
    EXPECT_EQ(tab().status, "Not connected");
    EXPECT_EQ(tab().local_path, home().string());
    EXPECT_EQ(tab().dialog, app::Dialog{app::dialog::Welcome{}});
    EXPECT_TRUE(tasks.empty());
    EXPECT_TRUE(app.session_saving);
    // What a session file would hold for this start: one tab without a server, at home.
    const app::SavedSession fresh{
        {app::SavedTab{std::nullopt, home().string(), helpers::SortColumn::Name, true}}, 0};
    EXPECT_EQ(app.saved_session, fresh);

    // Toggling the log and changing the filter leave the snapshot as it was, so no file is
    // written; sorting changes a saved field and does write.
    send(app::msg::ToggleLog{});
    local(app::pane::FilterChanged{"x"});
    EXPECT_FALSE(fs::exists(session_file()));
    local(app::pane::SortBy{helpers::SortColumn::Size});
    EXPECT_TRUE(fs::exists(session_file()));
}

TEST_F(Startup, ChosenInstallModeShowsNoWelcome) {
    // Once an install mode is saved, the Welcome dialog is skipped and the saved theme applies.
    app::save_settings(config_dir(), app::InstallMode::Portable, ui::AppTheme::Dracula);
    start();
    EXPECT_EQ(tab().dialog, app::Dialog{app::dialog::NoDialog{}});
    EXPECT_EQ(app.theme, ui::AppTheme::Dracula);
    EXPECT_EQ(app.install_mode, app::InstallMode::Portable);
}

TEST_F(Startup, ThreeRestoredTabsConnectAtOnce) {
    // One profile per saved server, so each restored tab finds its match and connects.
    ASSERT_TRUE(app::save_profiles(
        config_dir(),
        {profile("a", "h1", 22, "u"), profile("b", "h2", 2222, "v"), profile("c", "h3", 22, "w")}));
    const fs::path saved_dir = in_home("proj");
    fs::create_directories(saved_dir);
    // Saved active index 1 selects the second tab.
    app::SavedSession session{{server_tab("h1", 22, "u", "/srv"), server_tab("h2", 2222, "v", "/"),
                               server_tab("h3", 22, "w", "/tmp")},
                              1};
    session.tabs[0].local_path = saved_dir.string();
    session.tabs[0].sort_column = helpers::SortColumn::Size;
    session.tabs[0].sort_ascending = false;
    // This directory is never created, so startup falls back to home for the third tab (checked
    // below).
    session.tabs[2].local_path = in_home("gone").string();
    app::save_session(config_dir(), session);
    start();

    ASSERT_EQ(app.tabs.size(), 3u);
    EXPECT_EQ(app.active_tab, 1u);
    // No settings file exists, so the active tab still shows Welcome.
    EXPECT_EQ(tab().dialog, app::Dialog{app::dialog::Welcome{}});
    ASSERT_EQ(tasks.size(), 3u);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Connecting to h1:22...", "/srv"},
        {"Connecting to h2:2222...", "/"},
        {"Connecting to h3:22...", "/tmp"}};
    for (std::size_t i = 0; i < 3; ++i) {
        const app::Tab& t = app.tabs[i];
        EXPECT_EQ(t.tab_id, i + 1);  // id 0 went to the discarded first tab
        EXPECT_EQ(t.status, expected[i].first);
        EXPECT_EQ(t.connection_state, app::ConnectionState::Connecting);
        EXPECT_TRUE(t.restore_server);
        const auto connect = app::task::get<app::task::Connect>(tasks[i]);
        EXPECT_EQ(connect.tab_id, t.tab_id);
        EXPECT_EQ(connect.start_dir, expected[i].second);
        EXPECT_EQ(connect.params.credentials,
                  (ssh::Credentials{ssh::Credentials::KeyFile{"/id", ""}}));
    }
    EXPECT_EQ(app.tabs[0].title, "u@h1");
    EXPECT_EQ(app.tabs[0].local_path, saved_dir.string());
    EXPECT_EQ(app.tabs[0].sort_column, helpers::SortColumn::Size);
    EXPECT_EQ(app.tabs[2].local_path, home().string());
    // Ids 0 to 3 have been handed out: 0 to the discarded fresh tab, 1 to 3 to the restored ones.
    EXPECT_EQ(app.next_tab_id, 4u);

    // Nothing changed: the restored session is not written back.
    fs::remove(session_file());
    // Showing bookmarks is not part of the session, so nothing is written.
    send(app::msg::ToggleBookmarks{});
    EXPECT_FALSE(fs::exists(session_file()));

    // A restored tab that connects keeps its server and reports the directory it shows.
    send(app::msg::SessionOpened{1, fake_session(), "/srv", {}, 1});
    EXPECT_FALSE(fs::exists(session_file()));
    // Listing "/srv/www" changes the saved remote path, so the session is written with the new
    // directory.
    send(app::msg::RemoteListed{1, "/srv/www", {}, app.tabs[0].connect_attempt});
    ASSERT_TRUE(app::load_session(config_dir()));
    EXPECT_EQ(app::load_session(config_dir())->tabs[0].server->remote_path, "/srv/www");
}

// An active index of 7 with two tabs is clamped to the last index, 1; neither tab has a server, so
// no task starts.
TEST_F(Startup, ActiveIndexPastTheEndShowsTheLastTab) {
    app::save_session(config_dir(),
                      {{app::SavedTab{std::nullopt, "/", helpers::SortColumn::Name, true},
                        app::SavedTab{std::nullopt, "/", helpers::SortColumn::Name, true}},
                       7});
    start();
    ASSERT_EQ(app.tabs.size(), 2u);
    EXPECT_EQ(app.active_tab, 1u);
    EXPECT_TRUE(tasks.empty());
}

TEST_F(Startup, EmptyOrBadSessionKeepsTheFreshTab) {
    // A session with no tabs, and then a file that is not valid JSON, both leave the single fresh
    // tab with id 0.
    app::save_session(config_dir(), {{}, 0});
    start();
    EXPECT_EQ(app.tabs.size(), 1u);
    EXPECT_EQ(tab().tab_id, 0u);
    touch(session_file(), "{ not json");
    start();
    EXPECT_EQ(app.tabs.size(), 1u);
}

// Both profiles are named "srv"; the saved tab matches the second by host, port and user, so its
// key file "/second" is used.
TEST_F(Startup, RestoredTabLoadsTheProfileItMatchedNotTheFirstOfItsName) {
    app::ConnectionProfile first = profile("srv", "h1", 22, "u1");
    app::ConnectionProfile second = profile("srv", "h2", 2222, "u2");
    second.auth = app::ProfileAuth{app::ProfileAuth::KeyFile{"/second"}};
    ASSERT_TRUE(app::save_profiles(config_dir(), {first, second}));
    app::save_session(config_dir(), {{server_tab("h2", 2222, "u2", "/data")}, 0});
    start();
    const auto connect = app::task::get<app::task::Connect>(tasks.at(0));
    EXPECT_EQ(connect.params.host, "h2");
    EXPECT_EQ(connect.params.port, 2222);
    EXPECT_EQ(connect.params.username, "u2");
    EXPECT_EQ(connect.params.credentials,
              (ssh::Credentials{ssh::Credentials::KeyFile{"/second", ""}}));
    EXPECT_EQ(connect.start_dir, "/data");
}

// A file that exists but cannot be read counts as a missing one; startup goes on.
TEST_F(Startup, UnreadableFilesCountAsMissing) {
    // The legacy profiles file sits in a sibling of the config directory.
    const fs::path legacy = config().parent_path() / "ferrydeck" / "connections.json";
    const fs::path files[] = {config() / "settings.json", config() / "connections.json",
                              session_file(), legacy};
    // Each file is tried alone; remove_all at the end of the loop restores a clean state for the
    // next path.
    for (const fs::path& unreadable : files) {
        SCOPED_TRACE(unreadable.string());
        fs::create_directories(unreadable);  // a directory where the file should be
        start();
        ASSERT_EQ(app.tabs.size(), 1u);
        EXPECT_EQ(tab().dialog, app::Dialog{app::dialog::Welcome{}});
        EXPECT_TRUE(tab().form.profiles.empty());
        EXPECT_TRUE(tasks.empty());
        fs::remove_all(unreadable);
    }
}

// No saved profile matches this server, so the tab only fills the connect form and starts no task.
TEST_F(Startup, ServerWithoutProfileFillsTheFormOnly) {
    app::save_session(config_dir(), {{server_tab("lonely", 2022, "me", "/data")}, 0});
    start();
    ASSERT_EQ(app.tabs.size(), 1u);
    EXPECT_TRUE(tasks.empty());
    EXPECT_EQ(tab().title, "me@lonely");
    EXPECT_EQ(tab().form.host, "lonely");
    EXPECT_EQ(tab().form.port, "2022");
    EXPECT_EQ(tab().form.username, "me");
    EXPECT_EQ(tab().connection_state, app::ConnectionState::Disconnected);
    EXPECT_FALSE(tab().restore_server);

    // The server is already missing from the snapshot, so the next write drops it.
    local(app::pane::SortBy{helpers::SortColumn::Modified});
    const auto written = app::load_session(config_dir());
    ASSERT_TRUE(written);
    EXPECT_FALSE(written->tabs[0].server);
}

// Each step lists a message and whether it must write session.json; the steps run in order on one
// app, so later ones depend on the tabs and connection the earlier ones leave behind.
TEST_F(Startup, SessionWritesFollowTheSnapshot) {
    start();
    struct Step {
        const char* what;
        app::Message message;
        bool writes;
    };
    const Step steps[] = {
        {"filter", app::msg::LocalPane{app::pane::FilterChanged{"q"}}, false},
        {"parent row", app::msg::LocalPane{app::pane::EntryClicked{0}},
         true},  // ".." changes directory
        {"selection", app::msg::LocalPane{app::pane::EntryRightClicked{0}}, false},
        {"new tab", app::msg::NewTab{}, true},
        {"same tab again", app::msg::SelectTab{1}, false},
        {"switch tab", app::msg::SelectTab{0}, true},
        {"sort", app::msg::RemotePane{app::pane::SortBy{helpers::SortColumn::Permissions}}, true},
        {"connect request", app::msg::Form{app::form::Connect{}}, false},
        {"connected", app::msg::SessionOpened{0, fake_session(), "/r", {}, 1}, true},
        {"password typed", app::msg::Form{app::form::PasswordChanged{"hunter2"}}, false},
        {"disconnect", app::msg::Disconnect{}, true},
    };
    for (const Step& step : steps) {
        // Removing the file first makes its existence afterwards depend only on this step.
        fs::remove(session_file());
        send(step.message);
        EXPECT_EQ(fs::exists(session_file()), step.writes) << step.what;
        if (fs::exists(session_file())) {
            // Whenever a file was written, the typed password must not appear in it.
            EXPECT_EQ(read_file(session_file()).find("hunter2"), std::string::npos);
        }
    }
}

// A restored tab whose profile leaves its password to the keyring reads it through a task
// and connects once the answer is in.
TEST_F(Startup, RestoredTabReadsItsPasswordFromTheKeyringBeforeConnecting) {
    // The profile stores its password in the keyring, so startup must fetch it before connecting.
    app::ConnectionProfile by_password = profile("srv", "h1", 22, "u1");
    by_password.auth = app::ProfileAuth{app::ProfileAuth::Password{"in the keyring"}};
    ASSERT_TRUE(app::save_profiles(config_dir(), {by_password}));
    app::save_session(config_dir(), {{server_tab("h1", 22, "u1", "/data")}, 0});
    start();
    ASSERT_EQ(tasks.size(), 1u);
    // The only task is a keyring read for the main login of h1:22 as u1; the tab is already marked
    // Connecting.
    const auto read = app::task::get<app::task::LoadPasswords>(tasks[0]);
    const platform::SecretLogin login{"h1", 22, "u1", platform::SecretRole::Main};
    EXPECT_EQ(read.logins, std::vector{login});
    EXPECT_EQ(tab().connection_state, app::ConnectionState::Connecting);

    // Answering with the task's own lookup value and the password yields exactly one Connect with
    // that password and the saved start directory.
    const auto connect = only_task<app::task::Connect>(
        send(app::msg::PasswordsLoaded{tab().tab_id, read.lookup, {{login, "in the keyring"}}}));
    EXPECT_EQ(connect.params.credentials,
              (ssh::Credentials{ssh::Credentials::Password{"in the keyring"}}));
    EXPECT_EQ(connect.start_dir, "/data");
}

// The one-time import of the legacy tool's profiles writes the file and hands the clear
// passwords to the keyring, both before the first tab reads the list.
TEST_F(Startup, LegacyImportHandsItsPasswordsToTheKeyring) {
    // A legacy profile with a clear-text password and no port.
    touch(config().parent_path() / "ferrydeck" / "connections.json",
          R"([{"name": "pw", "host": "h2", "user": "u", "password": "legacy pw"}])");
    start();
    ASSERT_EQ(tasks.size(), 1u);
    // The one task hands the imported clear password to the keyring.
    const auto store = app::task::get<app::task::SavePasswords>(tasks[0]);
    ASSERT_EQ(store.profiles.size(), 1u);
    EXPECT_EQ(store.profiles[0].auth, (app::ProfileAuth{app::ProfileAuth::Password{"legacy pw"}}));
    // The written profiles file keeps no clear password, and the form's copy holds an empty one.
    EXPECT_EQ(read_file(config() / "connections.json").find("legacy pw"), std::string::npos);
    ASSERT_EQ(tab().form.profiles.size(), 1u);
    EXPECT_EQ(tab().form.profiles[0].auth, (app::ProfileAuth{app::ProfileAuth::Password{""}}));

    // Imported once: the next start reads our own file.
    start();
    EXPECT_TRUE(tasks.empty());
}

}  // namespace
}  // namespace tidewell::testing
