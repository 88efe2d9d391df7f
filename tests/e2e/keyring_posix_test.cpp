// Journeys with a system keyring: a private session bus with gnome-keyring-daemon on it (the
// keyring tests' fixture), so saved passwords really go to a Secret Service and come back.

#include <gtest/gtest.h>

#include "tests/e2e/journey.hpp"
#include "tests/keyring/private_keyring.hpp"

namespace tidewell::e2e {
namespace {

using test_support::keyring_lookup;
using test_support::PrivateKeyring;
using test_support::run_command;

class KeyringJourney : public Journey {
  protected:
    void SetUp() override {
        Journey::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        // After the desktop hid the user's own bus: the program sees only this keyring.
        keyring_started_ = true;
        keyring_.SetUp();
    }

    void TearDown() override {
        stop_program();
        if (keyring_started_) {
            keyring_.TearDown();
        }
    }

    std::optional<std::string> stored_password() const {
        return keyring_lookup(server_->host(), server_->port(), server_->user(), "main");
    }

    PrivateKeyring keyring_;
    bool keyring_started_ = false;
};

// A password typed once is kept by the keyring, never by the file, and the restored tab logs
// in with it after a restart; without the keyring's entry the same restart cannot log in.
TEST_F(KeyringJourney, APasswordSavedInTheKeyringLogsInAgainAfterARestart) {
    desktop_.skip_welcome();
    {
        Program& program = start_program();
        connect_with_password(program);
        ASSERT_TRUE(program.wait_for_text(connected_text()))
            << ::testing::PrintToString(program.visible_texts());
        // The keyring takes it on a worker, after the file was written.
        ASSERT_TRUE(program.wait_until([&] { return stored_password() == server_->password(); }))
            << run_command({"secret-tool", "search", "--all", "xdg:schema", "org.tidewell.Login"})
                   .output;
        stop_program();
    }
    const std::string file = read_text(desktop_.config_dir() / "connections.json");
    EXPECT_EQ(file.find(server_->password()), std::string::npos) << file;
    EXPECT_NE(file.find("__keychain__"), std::string::npos) << file;

    {
        Program& program = start_program();
        // The restored tab reads the password from the keyring, then connects with it.
        ASSERT_TRUE(program.wait_for_text(connected_text()))
            << ::testing::PrintToString(program.visible_texts());
        EXPECT_EQ(program.tab().form.password, server_->password());
        stop_program();
    }

    // The control: the same start with the entry gone has nothing to log in with.
    ASSERT_EQ(run_command({"secret-tool", "clear", "xdg:schema", "org.tidewell.Login"}).exit_code,
              0);
    ASSERT_EQ(stored_password(), std::nullopt);
    Program& program = start_program();
    ASSERT_TRUE(program.wait_for_prefix("Failed: "))
        << ::testing::PrintToString(program.visible_texts());
    EXPECT_EQ(program.tab().form.password, "");
}

}  // namespace
}  // namespace tidewell::e2e
