// The update logic reaches the system keyring only through tasks, and takes their results
// only while they still answer what the tab asked.

#include <gtest/gtest.h>

#include "tests/app/app_fixture.hpp"
#include "ui/app/persist/profiles_file.hpp"

namespace tidewell::testing {
namespace {

using platform::SecretLogin;
using platform::SecretRole;

app::ProfileAuth password(std::string text) {
    return {app::ProfileAuth::Password{std::move(text)}};
}

class KeyringUpdate : public AppFixture {
  protected:
    // "web" logs in by password through a jump host that also takes a password; "agent" by
    // the agent. The file leaves both passwords of "web" to the keyring.
    void SetUp() override {
        AppFixture::SetUp();
        ASSERT_TRUE(app::save_profiles(
            config_dir(), {{"web", "example.org", 2222, "deploy", password("main secret"), false,
                            app::JumpHostConfig{"bastion", 22, "hop", password("jump secret")}},
                           {"agent", "h2", 22, "u2", app::ProfileAuth{app::ProfileAuth::Agent{}},
                            false, std::nullopt}}));
        reset_app();
    }

    static SecretLogin main_login() { return {"example.org", 2222, "deploy", SecretRole::Main}; }
    static SecretLogin jump_login() { return {"bastion", 22, "hop", SecretRole::Jump}; }

    // Selects "web" and gives the keyring read it starts.
    app::task::LoadPasswords select_web() {
        return only_task<app::task::LoadPasswords>(form(app::form::SelectProfile{"web"}));
    }

    app::msg::PasswordsLoaded both_found(std::uint64_t lookup) {
        return {
            tab().tab_id, lookup, {{main_login(), "main secret"}, {jump_login(), "jump secret"}}};
    }
};

TEST_F(KeyringUpdate, AProfileShownInTheFormGetsItsPasswordsFromAKeyringTask) {
    // Loaded profiles hold no password: the file has only the keyring's marker.
    ASSERT_EQ(tab().form.profiles.size(), 2u);
    EXPECT_EQ(tab().form.profiles[0].auth, password(""));

    const auto read = select_web();
    EXPECT_EQ(read.tab_id, tab().tab_id);
    EXPECT_EQ(read.logins, (std::vector<SecretLogin>{main_login(), jump_login()}));
    EXPECT_EQ(tab().form.password, "");
    EXPECT_EQ(tab().form.jump_password, "");

    EXPECT_TRUE(send(both_found(read.lookup)).empty());
    EXPECT_EQ(tab().form.password, "main secret");
    EXPECT_EQ(tab().form.jump_password, "jump secret");
    EXPECT_FALSE(tab().password_lookup);
    // Never shown: no status or title names it.
    EXPECT_EQ(tab().status.find("secret"), std::string::npos);

    // A profile without passwords asks the keyring nothing.
    EXPECT_TRUE(form(app::form::SelectProfile{"agent"}).empty());
}

TEST_F(KeyringUpdate, ConnectWaitsForThePasswordsItNeeds) {
    const auto read = select_web();
    EXPECT_TRUE(tasks_of<app::task::Connect>(form(app::form::Connect{})).empty());
    EXPECT_EQ(tab().connection_state, app::ConnectionState::Connecting);
    EXPECT_EQ(tab().status, "Reading the saved password from the system keyring...");

    const auto connect = only_task<app::task::Connect>(send(both_found(read.lookup)));
    EXPECT_EQ(connect.attempt, tab().connect_attempt);
    EXPECT_EQ(connect.params.credentials,
              (ssh::Credentials{ssh::Credentials::Password{"main secret"}}));
    ASSERT_TRUE(connect.params.jump);
    EXPECT_EQ(connect.params.jump->credentials,
              (ssh::Credentials{ssh::Credentials::Password{"jump secret"}}));
    EXPECT_EQ(tab().status, "Connecting to example.org:2222...");
}

TEST_F(KeyringUpdate, AKeyringWithoutTheEntryLetsTheConnectGoAheadAsTyped) {
    const auto read = select_web();
    form(app::form::Connect{});
    const auto connect = only_task<app::task::Connect>(
        send(app::msg::PasswordsLoaded{tab().tab_id, read.lookup, {}}));
    EXPECT_EQ(connect.params.credentials, (ssh::Credentials{ssh::Credentials::Password{""}}));
}

TEST_F(KeyringUpdate, AConnectThatNeedsNothingFromTheKeyringDoesNotWait) {
    select_web();
    // The user typed both passwords over the empty fields before the keyring answered.
    form(app::form::PasswordChanged{"typed"});
    form(app::form::JumpPasswordChanged{"typed too"});
    const auto connect = only_task<app::task::Connect>(form(app::form::Connect{}));
    EXPECT_EQ(connect.params.credentials, (ssh::Credentials{ssh::Credentials::Password{"typed"}}));
}

// A keyring answer that no longer fits what the tab asks is dropped, whatever came between.
TEST_F(KeyringUpdate, StaleKeyringAnswersAreDropped) {
    struct Case {
        const char* what;
        app::FormMessage meanwhile;
        std::string password_after;  // the main password field once the answer arrived
    };
    const Case cases[] = {
        {"another profile chosen", app::form::SelectProfile{"agent"}, ""},
        {"the same profile chosen again (a newer read)", app::form::SelectProfile{"web"}, ""},
        {"password typed", app::form::PasswordChanged{"typed"}, "typed"},
        {"host changed", app::form::HostChanged{"other.example"}, ""},
        {"form reset", app::form::ResetForm{}, ""},
    };
    for (const Case& c : cases) {
        reset_app();
        const auto read = select_web();
        form(c.meanwhile);
        EXPECT_TRUE(send(both_found(read.lookup)).empty()) << c.what;
        EXPECT_EQ(tab().form.password, c.password_after) << c.what;
    }
}

TEST_F(KeyringUpdate, ADisconnectWhileWaitingCancelsTheConnect) {
    const auto read = select_web();
    form(app::form::Connect{});
    send(app::msg::Disconnect{});
    EXPECT_TRUE(send(both_found(read.lookup)).empty());
    EXPECT_EQ(tab().connection_state, app::ConnectionState::Disconnected);
    // The form still takes the passwords for the next connect.
    EXPECT_EQ(tab().form.password, "main secret");
}

TEST_F(KeyringUpdate, AnAnswerForAClosedTabTouchesNoOtherTab) {
    const auto read = select_web();
    const auto closed = tab().tab_id;
    form(app::form::Connect{});
    send(app::msg::NewTab{});
    send(app::msg::CloseTab{0});
    form(app::form::SelectProfile{"web"});
    const app::Tab before = tab();
    EXPECT_TRUE(
        send(app::msg::PasswordsLoaded{closed, read.lookup, {{main_login(), "main secret"}}})
            .empty());
    EXPECT_EQ(tab().form, before.form);
}

TEST_F(KeyringUpdate, SavesHandThePasswordsToAKeyringTaskAndReportOnlyTheLatest) {
    form(app::form::AuthMethodSelected{app::AuthMethod::Password});
    form(app::form::PasswordChanged{"hunter2"});
    form(app::form::HostChanged{"new.example"});
    form(app::form::UsernameChanged{"ann"});
    const auto attempt = only_task<app::task::Connect>(form(app::form::Connect{})).attempt;
    // The automatic save after the connect: the file holds the marker, the task the password.
    const auto opened =
        send(app::msg::SessionOpened{tab().tab_id, fake_session(), "/home/ann", {}, attempt});
    const auto auto_save = only_task<app::task::SavePasswords>(opened);
    EXPECT_EQ(auto_save.save, 0u);
    ASSERT_EQ(auto_save.profiles.size(), 3u);
    EXPECT_EQ(auto_save.profiles[2].auth, password("hunter2"));
    const std::string file = read_file(config() / "connections.json");
    EXPECT_EQ(file.find("hunter2"), std::string::npos);
    EXPECT_NE(file.find("__keychain__"), std::string::npos);

    const auto save_as = [&](const std::string& name) {
        send(app::msg::ShowSaveConnection{});
        send(app::msg::SaveConnectionNameChanged{name});
        return only_task<app::task::SavePasswords>(send(app::msg::ConfirmSaveConnection{}));
    };
    const auto first = save_as("mine");
    EXPECT_EQ(tab().status, "Saved connection \"mine\"");
    const auto second = save_as("also mine");
    EXPECT_NE(first.save, second.save);

    struct Case {
        app::msg::PasswordsSaved result;
        std::string status_after;
    };
    const std::string saved = "Saved connection \"also mine\"";
    const std::string not_kept = "Password not saved: no system keyring available";
    const Case cases[] = {
        {{tab().tab_id, 0, {.password_not_kept = true}}, saved},                // the automatic one
        {{tab().tab_id, first.save, {.password_not_kept = true}}, saved},       // superseded
        {{tab().tab_id, second.save, {.password_not_kept = false}}, saved},     // kept
        {{tab().tab_id + 1, second.save, {.password_not_kept = true}}, saved},  // another tab
        {{tab().tab_id, second.save, {.password_not_kept = true}}, not_kept},
    };
    for (const Case& c : cases) {
        tab().status = saved;
        EXPECT_TRUE(send(c.result).empty());
        EXPECT_EQ(tab().status, c.status_after) << c.result.save;
    }
}

TEST_F(KeyringUpdate, ADeleteHandsTheShorterListToTheKeyringSoItsEntriesGo) {
    const auto tasks = form(app::form::DeleteProfile{"web"});
    const auto save = only_task<app::task::SavePasswords>(tasks);
    ASSERT_EQ(save.profiles.size(), 1u);
    EXPECT_EQ(save.profiles[0].name, "agent");
}

}  // namespace
}  // namespace tidewell::testing
