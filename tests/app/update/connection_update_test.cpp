/*
 * Drives the app's update logic through AppFixture with form and app messages, then checks the
 * active tab, the tasks each step returns, and what lands in connections.json and the settings
 * file in the test's configuration folder. The tab under test is reached through tab(), the whole
 * state through app, and returned tasks through only_task and tasks_of. Tests that write profile
 * files directly call reset_app before expecting the app to see them. Many tests hinge on tab_id
 * and connect_attempt, which tie late results to the tab and the attempt that started them.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "tests/app/app_fixture.hpp"
#include "tests/app/update/profiles_file_in_between.hpp"
#include "ui/app/persist/profiles_file.hpp"
#include "ui/app/persist/settings_file.hpp"

namespace tidewell::testing {
namespace {

using ConnectionUpdate = AppFixture;

// Connect copies the form as typed, host spaces included; the test expects a port of 99999 to
// reach the params as 22 while the status line shows the text as entered.
TEST_F(ConnectionUpdate, ConnectBuildsParamsFromTheFormWithoutValidating) {
    form(app::form::HostChanged{" srv "});
    form(app::form::PortChanged{"99999"});
    form(app::form::UsernameChanged{"bob"});
    // With KeyFile chosen, the credentials hold only the key path and an empty passphrase; the
    // typed password is not carried.
    form(app::form::AuthMethodSelected{app::AuthMethod::KeyFile});
    form(app::form::KeyPathChanged{"/k"});
    form(app::form::PasswordChanged{"secret-pw"});
    form(app::form::JumpEnabledToggled{true});
    form(app::form::JumpHostChanged{"  "});  // blank jump host: no jump
    const auto connect = only_task<app::task::Connect>(form(app::form::Connect{}));

    EXPECT_EQ(connect.tab_id, tab().tab_id);
    EXPECT_EQ(connect.params.host, " srv ");
    EXPECT_EQ(connect.params.port, 22);
    EXPECT_EQ(connect.params.credentials, (ssh::Credentials{ssh::Credentials::KeyFile{"/k", ""}}));
    // The jump box is ticked, but a blank jump host leaves params.jump empty.
    EXPECT_FALSE(connect.params.jump);
    // No restore_server is set, so no start dir is sent.
    EXPECT_FALSE(connect.start_dir);
    EXPECT_EQ(tab().connection_state, app::ConnectionState::Connecting);
    EXPECT_EQ(tab().status, "Connecting to  srv :99999...");

    form(app::form::JumpHostChanged{"jump"});
    // The leading plus sign is accepted and gives 2222; the jump user was never typed, so
    // JumpParams holds an empty user.
    form(app::form::JumpPortChanged{"+2222"});
    form(app::form::JumpAuthMethodSelected{app::AuthMethod::Password});
    form(app::form::JumpPasswordChanged{"jp"});
    const auto jumped = only_task<app::task::Connect>(form(app::form::Connect{}));
    ASSERT_TRUE(jumped.params.jump);
    EXPECT_EQ(
        *jumped.params.jump,
        (ssh::JumpParams{"jump", 2222, "", ssh::Credentials{ssh::Credentials::Password{"jp"}}}));
}

// A successful SessionOpened sets the tab's title, status, session, path and listing, stamps
// connected_at and auto-saves a profile named user@host.
TEST_F(ConnectionUpdate, SessionOpenedConnectsTheTabAndRemembersTheProfile) {
    form(app::form::AuthMethodSelected{app::AuthMethod::KeyFile});
    form(app::form::KeyPathChanged{"/keys/id"});
    form(app::form::KeyPassphraseChanged{"never-stored"});
    const auto session = connect("example.org", "ann", {file("b"), dir("a"), file(".hidden")});

    EXPECT_EQ(tab().connection_state, app::ConnectionState::Connected);
    EXPECT_EQ(tab().title, "ann@example.org");
    EXPECT_EQ(tab().status, "Connected to example.org");
    EXPECT_EQ(tab().session, session);
    EXPECT_EQ(tab().remote_path, "/home/ann");
    ASSERT_EQ(tab().remote_entries.size(), 3u);
    EXPECT_EQ(tab().remote_entries[1].name, "a");
    EXPECT_TRUE(tab().connected_at);

    const auto saved = app::load_profiles(config_dir());
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].name, "ann@example.org");
    // The stored KeyFile auth keeps only the path; the passphrase is not part of it.
    EXPECT_EQ(saved[0].auth, (app::ProfileAuth{app::ProfileAuth::KeyFile{"/keys/id"}}));
    EXPECT_EQ(tab().form.profiles, saved);
    // The raw file bytes are searched, so the passphrase is absent in any form, not just from the
    // parsed profiles.
    EXPECT_EQ(read_file(config() / "connections.json").find("never-stored"), std::string::npos);
}

// A typed password appears neither in the status line nor in connections.json, after the auto-save
// and after an explicit save.
TEST_F(ConnectionUpdate, PasswordsStayOutOfStatusAndFiles) {
    form(app::form::PasswordChanged{"hunter2"});
    connect("example.org", "ann");
    send(app::msg::ShowSaveConnection{});
    send(app::msg::ConfirmSaveConnection{});
    EXPECT_EQ(tab().status, "Saved connection \"ann@example.org\"");
    EXPECT_EQ(read_file(config() / "connections.json").find("hunter2"), std::string::npos);
    // One profile, not two: the dialog's default name is the auto-saved user@host, so the explicit
    // save replaces it.
    EXPECT_EQ(app::load_profiles(config_dir()).size(), 1u);
}

// Connecting to a host and user that match a saved profile keeps its name and favourite flag and
// replaces only its auth.
TEST_F(ConnectionUpdate, AutoSaveUpdatesOnlyTheAuthOfAnExistingProfile) {
    app::ConnectionProfile existing{
        "Work box", "example.org", 22, "ann", app::ProfileAuth{app::ProfileAuth::KeyFile{"/old"}},
        true,       std::nullopt};
    // Written straight to disk, then reset_app so the app starts from this file.
    ASSERT_TRUE(app::save_profiles(config_dir(), {existing}));
    reset_app();
    form(app::form::AuthMethodSelected{app::AuthMethod::Agent});
    connect("example.org", "ann");

    const auto saved = app::load_profiles(config_dir());
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].name, "Work box");
    EXPECT_TRUE(saved[0].favorite);
    EXPECT_EQ(saved[0].auth, (app::ProfileAuth{app::ProfileAuth::Agent{}}));
}

// Every late result for a closed tab is dropped, except that an opened session still comes back as
// a CloseSession task with no tab to report to.
TEST_F(ConnectionUpdate, LateResultsForAClosedTabTouchNoOtherTab) {
    form(app::form::Connect{});
    const auto closed_id = tab().tab_id;
    send(app::msg::NewTab{});
    // Closing index 0 leaves only the new tab, which tab() now returns.
    send(app::msg::CloseTab{0});
    ASSERT_EQ(app.tabs.size(), 1u);
    const app::Tab before = tab();

    const auto session = fake_session();
    const auto tasks = send(app::msg::SessionOpened{closed_id, session, "/", {}});
    EXPECT_EQ(only_task<app::task::CloseSession>(tasks),
              (app::task::CloseSession{session, std::nullopt}));
    send(app::msg::ConnectFailed{closed_id, "boom"});
    send(app::msg::RemoteListed{closed_id, "/x", {file("f")}});
    send(app::msg::TransferFailed{closed_id, "late"});
    send(app::msg::CommandOutput{closed_id, "late"});
    // None of the late messages reached the remaining tab's status, state, listing, log or
    // terminal.
    EXPECT_EQ(tab().status, before.status);
    EXPECT_EQ(tab().connection_state, app::ConnectionState::Disconnected);
    EXPECT_TRUE(tab().remote_entries.empty());
    EXPECT_TRUE(tab().log.empty());
    EXPECT_TRUE(tab().terminal_output.empty());
}

// Results are routed by tab_id, not to whichever tab is active.
TEST_F(ConnectionUpdate, ResultsLandInTheTabThatStartedThemAfterASwitch) {
    connect();
    const auto first = tab().tab_id;
    send(app::msg::NewTab{});
    // Carries the first tab's current attempt, so the listing is accepted for that tab even though
    // it is no longer active.
    send(app::msg::RemoteListed{first, "/srv", {file("x")}, app.tabs[0].connect_attempt});
    // An id no tab has is ignored.
    send(app::msg::ConnectFailed{first + 99, "nobody"});
    EXPECT_TRUE(tab().remote_entries.empty());
    EXPECT_EQ(app.tabs[0].remote_path, "/srv");
    EXPECT_EQ(app.tabs[0].remote_entries.size(), 2u);
}

// A failed connect returns to Disconnected with the reason after "Failed: ". Disconnect drops the
// session, listing and terminal at once but keeps remote_path, and the final status waits for
// DisconnectFinished.
TEST_F(ConnectionUpdate, ConnectFailedAndDisconnect) {
    form(app::form::Connect{});
    send(app::msg::ConnectFailed{tab().tab_id, "Authentication failed", tab().connect_attempt});
    EXPECT_EQ(tab().connection_state, app::ConnectionState::Disconnected);
    EXPECT_EQ(tab().status, "Failed: Authentication failed");

    const auto session = connect();
    tab().terminal_visible = true;
    tab().terminal_history = {"ls"};
    const auto tasks = send(app::msg::Disconnect{});
    // Unlike a closed tab's task, this one names the tab and the attempt, so the finish can be
    // reported back and matched.
    EXPECT_EQ(only_task<app::task::CloseSession>(tasks),
              (app::task::CloseSession{session, tab().tab_id, tab().connect_attempt}));
    EXPECT_FALSE(tab().session);
    EXPECT_EQ(tab().status, "Disconnecting...");
    EXPECT_TRUE(tab().remote_entries.empty());
    EXPECT_EQ(tab().remote_path, "/home/ann");
    EXPECT_FALSE(tab().terminal_visible);
    EXPECT_TRUE(tab().terminal_history.empty());
    send(app::msg::DisconnectFinished{tab().tab_id, tab().connect_attempt});
    EXPECT_EQ(tab().status, "Disconnected");
}

// Closing a session can take a while; a connect started meanwhile owns the status line.
TEST_F(ConnectionUpdate, ALateDisconnectFinishedLeavesANewerConnectAttemptsStatus) {
    // The CloseSession task carries the old attempt; the Connect that follows starts a newer one,
    // so the late DisconnectFinished must not touch status or state.
    connect("old.example.org");
    const auto closing = only_task<app::task::CloseSession>(send(app::msg::Disconnect{}));
    form(app::form::HostChanged{"new.example.org"});
    form(app::form::Connect{});
    ASSERT_EQ(tab().status, "Connecting to new.example.org:22...");
    send(app::msg::DisconnectFinished{tab().tab_id, closing.attempt});
    EXPECT_EQ(tab().status, "Connecting to new.example.org:22...");
    EXPECT_EQ(tab().connection_state, app::ConnectionState::Connecting);
}

// The start dir is sent only while the form matches restore_server. Typing 0022 drops it, although
// the port sent, 22, still equals the saved one.
TEST_F(ConnectionUpdate, RestoredServerGivesTheStartDirOnlyWhileTheFormMatches) {
    form(app::form::HostChanged{"h"});
    form(app::form::UsernameChanged{"u"});
    tab().restore_server = app::SavedServer{"h", 22, "u", "/var/www"};
    EXPECT_EQ(only_task<app::task::Connect>(form(app::form::Connect{})).start_dir, "/var/www");
    form(app::form::PortChanged{"0022"});
    const auto connect = only_task<app::task::Connect>(form(app::form::Connect{}));
    EXPECT_FALSE(connect.start_dir);
    EXPECT_EQ(connect.params.port, 22);
}

// A profile chosen while the tab is connected opens a new active tab for it, leaving the first
// tab's session connected; the Connect task targets the new tab.
TEST_F(ConnectionUpdate, BookmarkOnAConnectedTabConnectsInANewTab) {
    ASSERT_TRUE(app::save_profiles(
        config_dir(), {{"fav", "other", 2200, "zed", app::ProfileAuth{app::ProfileAuth::Agent{}},
                        true, std::nullopt}}));
    reset_app();
    const auto first_session = connect();
    const auto tasks = form(app::form::ConnectProfile{"fav"});

    ASSERT_EQ(app.tabs.size(), 2u);
    EXPECT_EQ(app.active_tab, 1u);
    EXPECT_EQ(app.tabs[0].session, first_session);
    EXPECT_EQ(app.tabs[0].connection_state, app::ConnectionState::Connected);
    const auto connect = only_task<app::task::Connect>(tasks);
    EXPECT_EQ(connect.tab_id, app.tabs[1].tab_id);
    EXPECT_EQ(connect.params.host, "other");
    EXPECT_EQ(connect.params.port, 2200);
    EXPECT_EQ(app.tabs[1].form.selected_profile, "fav");
    EXPECT_EQ(app.tabs[1].form.profiles, app.tabs[0].form.profiles);
}

// Selecting a profile fills the main and jump fields from it; a profile without a jump host clears
// the jump fields; an unknown name changes nothing.
TEST_F(ConnectionUpdate, SelectProfileFillsTheFormAndClearsAnyJumpHost) {
    ASSERT_TRUE(app::save_profiles(
        config_dir(),
        {{"p", "h", 23, "u", app::ProfileAuth{app::ProfileAuth::KeyFile{"/id"}}, false,
          app::JumpHostConfig{"j", 24, "ju", app::ProfileAuth{app::ProfileAuth::KeyFile{"/jk"}}}},
         {"q", "h2", 22, "u2", app::ProfileAuth{app::ProfileAuth::Agent{}}, false, std::nullopt}}));
    reset_app();
    // The passphrase is not stored in profiles, so selecting one leaves the typed value in place.
    form(app::form::KeyPassphraseChanged{"kept"});
    form(app::form::SelectProfile{"p"});
    const app::ConnectionForm& f = tab().form;
    EXPECT_EQ(f.port, "23");
    EXPECT_EQ(f.auth_method, app::AuthMethod::KeyFile);
    EXPECT_EQ(f.key_path, "/id");
    EXPECT_TRUE(f.jump_enabled);
    EXPECT_EQ(f.jump_port, "24");
    EXPECT_EQ(f.jump_auth_method, app::AuthMethod::KeyFile);
    EXPECT_EQ(f.jump_key_path, "/jk");
    EXPECT_EQ(f.key_passphrase, "kept");

    form(app::form::SelectProfile{"q"});
    EXPECT_FALSE(tab().form.jump_enabled);
    EXPECT_EQ(tab().form.jump_host, "");
    EXPECT_EQ(tab().form.jump_key_path, "");
    EXPECT_EQ(tab().form.auth_method, app::AuthMethod::Agent);

    const app::ConnectionForm unchanged = tab().form;
    form(app::form::SelectProfile{"missing"});
    // The whole form is compared, so neither the fields nor the selection may change.
    EXPECT_EQ(tab().form, unchanged);
}

TEST_F(ConnectionUpdate, FavouritesDeletesAndSavedConnections) {
    ASSERT_TRUE(app::save_profiles(
        config_dir(),
        {{"a", "h", 22, "u", app::ProfileAuth{app::ProfileAuth::Agent{}}, false, std::nullopt}}));
    reset_app();
    const std::string file_before = read_file(config() / "connections.json");

    // An unknown name keeps the status line and leaves the file bytes identical, so nothing is
    // rewritten.
    form(app::form::ToggleFavorite{"nobody"});
    EXPECT_EQ(tab().status, "Not connected");
    EXPECT_EQ(read_file(config() / "connections.json"), file_before);

    form(app::form::ToggleFavorite{"a"});
    EXPECT_EQ(tab().status, "Favorited \"a\"");
    EXPECT_TRUE(app::load_profiles(config_dir())[0].favorite);
    form(app::form::ToggleFavorite{"a"});
    EXPECT_EQ(tab().status, "Unfavorited \"a\"");

    connect("h2", "u2");
    send(app::msg::ShowSaveConnection{});
    EXPECT_EQ(tab().dialog, app::Dialog{app::dialog::SaveConnectionDialog{"u2@h2"}});
    send(app::msg::SaveConnectionNameChanged{"a"});
    send(app::msg::ConfirmSaveConnection{});
    EXPECT_EQ(tab().status, "Saved connection \"a\"");
    EXPECT_EQ(tab().dialog, app::Dialog{app::dialog::NoDialog{}});
    const auto saved = app::load_profiles(config_dir());
    ASSERT_EQ(saved.size(), 2u);  // "a" replaced, "u2@h2" auto-saved
    // The replaced profile keeps its place at index 0 but takes the connected tab's host.
    EXPECT_EQ(saved[0].host, "h2");

    form(app::form::SelectProfile{"a"});
    // Deleting the selected profile also clears the selection.
    form(app::form::DeleteProfile{"a"});
    EXPECT_EQ(tab().status, "Deleted profile \"a\"");
    EXPECT_FALSE(tab().form.selected_profile);
    EXPECT_EQ(app::load_profiles(config_dir()).size(), 1u);
}

// Every tab changes the one list in the file; none writes back a stale copy of its own.
TEST_F(ConnectionUpdate, ProfileChangesFromSeveralTabsAllStay) {
    // Names come back in file order, so the checks below also pin where new profiles go.
    const auto names = [this] {
        std::vector<std::string> names;
        for (const app::ConnectionProfile& p : app::load_profiles(config_dir())) {
            names.push_back(p.name);
        }
        return names;
    };
    connect("one.example", "ann");  // first tab, auto-saved
    send(app::msg::NewTab{});
    connect("two.example", "bob");  // second tab, auto-saved
    send(app::msg::SelectTab{0});
    send(app::msg::ShowSaveConnection{});
    send(app::msg::SaveConnectionNameChanged{"mine"});
    send(app::msg::ConfirmSaveConnection{});
    // New profiles are appended in the order they were saved, whichever tab saved them.
    EXPECT_EQ(names(), (std::vector<std::string>{"ann@one.example", "bob@two.example", "mine"}));

    form(app::form::ToggleFavorite{"bob@two.example"});  // a profile the first tab never loaded
    EXPECT_EQ(tab().status, "Favorited \"bob@two.example\"");
    send(app::msg::SelectTab{1});
    form(app::form::DeleteProfile{"ann@one.example"});
    EXPECT_EQ(names(), (std::vector<std::string>{"bob@two.example", "mine"}));
    // After the delete, bob is first and still a favourite, so the delete from tab 1 did not undo
    // tab 0's toggle.
    EXPECT_TRUE(app::load_profiles(config_dir())[0].favorite);
    // After all changes, every tab holds exactly the list in the file.
    for (const app::Tab& t : app.tabs) {
        EXPECT_EQ(t.form.profiles, app::load_profiles(config_dir())) << t.tab_id;
    }
}

// Each case spoils connections.json in its own way and passes the spoiler to check; SCOPED_TRACE
// names the case in any failure inside check.
TEST_F(ProfilesFileInBetween, IsNeitherWrittenOverNorCleanedUp) {
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        std::function<void()> spoil;
    };
    const Case cases[] = {
        {"invalid JSON", [&] { touch(file(), "[{\"name\": }]"); }},
        {"truncated",
         [&] {
             // Keeps the first half of the file's current bytes.
             const std::string whole = read_file(file());
             touch(file(), whole.substr(0, whole.size() / 2));
         }},
        {"not UTF-8", [&] { touch(file(), "[\"\xff\"]"); }},
        {"a folder",
         [&] {
             fs::remove(file());
             // A non-empty folder now stands where the file was.
             fs::create_directories(file() / "inside");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        check(c.spoil);
    }
}

// The key picker starts in the home's .ssh folder and is told which field it serves; each picked
// path fills only that field.
TEST_F(ConnectionUpdate, KeyFileDialogFillsTheFieldItWasOpenedFor) {
    const auto pick =
        only_task<app::task::PickKeyFile>(form(app::form::BrowseKeyFile{app::KeyField::Jump}));
    EXPECT_EQ(pick.field, app::KeyField::Jump);
    EXPECT_EQ(pick.start_dir, (home() / ".ssh").string());
    form(app::form::KeyFilePicked{"/j", app::KeyField::Jump});
    // A cancelled pick arrives as nullopt; afterwards the jump field still holds /j.
    form(app::form::KeyFilePicked{std::nullopt, app::KeyField::Main});
    form(app::form::KeyFilePicked{"/m", app::KeyField::Main});
    EXPECT_EQ(tab().form.jump_key_path, "/j");
    EXPECT_EQ(tab().form.key_path, "/m");
}

// Closing the only tab closes its session with no tab to report to and replaces the tab with a
// fresh one with a new id and default title, so one tab remains.
TEST_F(ConnectionUpdate, ClosingTheOnlyConnectedTabLeavesAFreshOne) {
    const auto session = connect();
    const auto old_id = tab().tab_id;
    const auto tasks = send(app::msg::CloseTab{0});
    EXPECT_EQ(only_task<app::task::CloseSession>(tasks),
              (app::task::CloseSession{session, std::nullopt}));
    ASSERT_EQ(app.tabs.size(), 1u);
    EXPECT_NE(tab().tab_id, old_id);
    EXPECT_EQ(tab().title, "New Connection");
    EXPECT_FALSE(tab().session);
}

// A form that finds no profile imports the legacy tool's file, as start-up does: written as
// the profiles file, its clear passwords handed to the keyring. A legacy file that does not
// parse writes nothing.
TEST_F(ConnectionUpdate, ANewFormThatFindsNoProfileImportsTheLegacyFileAndWritesIt) {
    // The legacy file sits in a sibling folder of the configuration folder.
    const auto legacy = config().parent_path() / "ferrydeck" / "connections.json";
    const app::ConnectionProfile old{
        "old", "old.example.org", 22, "ann", app::ProfileAuth{app::ProfileAuth::Password{"pw"}},
        false, std::nullopt};
    struct Case {
        const char* name;
        app::Message message;
        std::string legacy_text;
        bool imported;
    };
    const std::string valid =
        R"([{"name": "old", "host": "old.example.org", "user": "ann", "password": "pw"}])";
    // Both a form reset and a new tab import from a valid legacy file; half of the same text must
    // import nothing.
    const Case cases[] = {
        {"form reset", app::msg::Form{app::form::ResetForm{}}, valid, true},
        {"new tab", app::msg::NewTab{}, valid, true},
        {"truncated legacy file", app::msg::NewTab{}, valid.substr(0, valid.size() / 2), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rewritten on every pass, since each case starts from its own legacy text.
        touch(legacy, c.legacy_text);
        // The user deleted every profile: the file holds an empty list.
        ASSERT_TRUE(app::save_profiles(config_dir(), {}));
        const auto tasks = send(c.message);
        // Whether or not anything was imported, the profiles file must still parse as a list.
        const auto written = app::parse_profiles(read_file(config() / "connections.json"));
        ASSERT_TRUE(written);
        if (!c.imported) {
            EXPECT_TRUE(written->empty());
            EXPECT_TRUE(tab().form.profiles.empty());
            EXPECT_TRUE(tasks_of<app::task::SavePasswords>(tasks).empty());
            continue;
        }
        ASSERT_EQ(written->size(), 1u);
        EXPECT_EQ((*written)[0].host, "old.example.org");
        // The clear password leaves in a SavePasswords task carrying the whole imported profile,
        // password included.
        EXPECT_EQ(only_task<app::task::SavePasswords>(tasks).profiles,
                  std::vector<app::ConnectionProfile>{old});
        // The form reads the password from the keyring, like every saved one.
        ASSERT_EQ(tab().form.profiles.size(), 1u);
        // The password is empty in the form's copy.
        EXPECT_EQ(tab().form.profiles[0].auth, (app::ProfileAuth{app::ProfileAuth::Password{""}}));
    }
}

// Each case builds three tabs with ids 0, 1 and 2, sets the active index, closes one index and
// checks the ids left and the new active index. For example, active 1 and close 1 leave ids 0 and
// 2, and index 1 now points at id 2, the tab after the closed one.
TEST_F(ConnectionUpdate, CloseTabIndexRules) {
    struct Case {
        std::size_t active, close;
        std::vector<std::uint64_t> left;
        std::size_t active_after;
    };
    const Case cases[] = {
        {2, 0, {1, 2}, 1},     // C active, close A: still C
        {2, 2, {0, 1}, 1},     // close C: B
        {1, 1, {0, 2}, 1},     // close active B: the tab after it
        {0, 2, {0, 1}, 0},     // close a later tab
        {1, 7, {0, 1, 2}, 1},  // past the end: ignored
    };
    for (const Case& c : cases) {
        reset_app();
        app.tabs.clear();
        // Reset so the three new tabs get ids 0, 1 and 2, the values the cases list.
        app.next_tab_id = 0;
        for (int i = 0; i < 3; ++i) {
            app.tabs.push_back(make_tab());
        }
        app.active_tab = c.active;
        send(app::msg::CloseTab{c.close});
        std::vector<std::uint64_t> ids;
        for (const app::Tab& t : app.tabs) {
            ids.push_back(t.tab_id);
        }
        EXPECT_EQ(ids, c.left) << c.active << "/" << c.close;
        EXPECT_EQ(app.active_tab, c.active_after) << c.active << "/" << c.close;
    }
}

// NextTab wraps from the last tab to the first and PrevTab from the first to the last; SelectTab
// past the end is ignored.
TEST_F(ConnectionUpdate, TabSwitching) {
    send(app::msg::NewTab{});
    send(app::msg::NewTab{});
    EXPECT_EQ(app.active_tab, 2u);
    // The fixture's first tab has id 0, so the third tab has id 2.
    EXPECT_EQ(tab().tab_id, 2u);
    send(app::msg::NextTab{});
    EXPECT_EQ(app.active_tab, 0u);
    send(app::msg::PrevTab{});
    EXPECT_EQ(app.active_tab, 2u);
    send(app::msg::SelectTab{1});
    EXPECT_EQ(app.active_tab, 1u);
    send(app::msg::SelectTab{3});
    EXPECT_EQ(app.active_tab, 1u);
}

// A theme chosen in the welcome dialog is stored together with the Portable choice, and the dialog
// closes.
TEST_F(ConnectionUpdate, ThemeSurvivesChoosingPortable) {
    tab().dialog = app::dialog::Welcome{};
    send(app::msg::SetTheme{ui::AppTheme::Nord});
    send(app::msg::ChoosePortable{});
    EXPECT_EQ(tab().dialog, app::Dialog{app::dialog::NoDialog{}});
    EXPECT_EQ(app::load_settings(config_dir()),
              (app::Settings{app::InstallMode::Portable, ui::AppTheme::Nord}));
}

// Choosing Install returns one Install task and records Installed at once. In settings, turning it
// off returns Uninstall, turning it on returns Install, and finish messages set the status.
TEST_F(ConnectionUpdate, InstallModeStartsInstallAndRemoval) {
    tab().dialog = app::dialog::Welcome{};
    EXPECT_EQ(tasks_of<app::task::Install>(send(app::msg::ChooseInstall{})).size(), 1u);
    EXPECT_EQ(tab().dialog, app::Dialog{app::dialog::NoDialog{}});
    EXPECT_EQ(app::load_settings(config_dir()).install_mode, app::InstallMode::Installed);

    send(app::msg::OpenSettings{});
    EXPECT_EQ(tasks_of<app::task::Uninstall>(send(app::msg::SetInstallMode{false})).size(), 1u);
    EXPECT_TRUE(send(app::msg::SetInstallMode{false}).empty());  // already portable
    EXPECT_EQ(tasks_of<app::task::Install>(send(app::msg::SetInstallMode{true})).size(), 1u);
    // The settings dialog stays open after mode changes, unlike the welcome dialog.
    EXPECT_EQ(tab().dialog, app::Dialog{app::dialog::SettingsDialog{}});

    send(app::msg::InstallFinished{std::unexpected(std::string("disk full"))});
    // An install error is shown after "Install failed: ".
    EXPECT_EQ(tab().status, "Install failed: disk full");
    send(app::msg::UninstallFinished{std::string("Removed")});
    // The uninstall result text becomes the status as it is.
    EXPECT_EQ(tab().status, "Removed");
}

}  // namespace
}  // namespace tidewell::testing
