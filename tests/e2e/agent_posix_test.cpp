/*
 * Logs in end to end through an SSH agent. The agent holds a key the server does not know, then
 * the server's own key, and SSH_AUTH_SOCK points at the agent's socket. The program's form is
 * filled in with the SSH Agent method, and the test waits for the connection and the remote
 * listing.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/e2e/journey.hpp"
#include "tests/support/sshd_fixture.hpp"

namespace tidewell::e2e {
namespace {

using AgentJourney = Journey;

TEST_F(AgentJourney, AgentLogin) {
    // Skipped so the welcome card does not cover the form.
    desktop_.skip_welcome();
    auto agent = test::SshAgent::start(desktop_.root());
    ASSERT_TRUE(agent) << agent.error();
    // A key the server does not know comes first: the agent login moves on to the next one.
    auto stranger = test::generate_key(desktop_.root(), "stranger", "ed25519");
    ASSERT_TRUE(stranger) << stranger.error();
    // The order matters: the unknown key is offered first, so the login must move past it.
    ASSERT_TRUE((*agent)->add(stranger->private_path));
    ASSERT_TRUE((*agent)->add(server_->key().private_path));
    ::setenv("SSH_AUTH_SOCK", (*agent)->socket_path().c_str(), 1);

    // Started after SSH_AUTH_SOCK is set, so the program sees the agent.
    Program& program = start_program();
    program.type("Host", server_->host());
    program.type("Port", server_->port_text());
    program.type("Username", server_->user());
    program.choose("Auth", "SSH Agent");
    // Waiting for the agent hint confirms the method was applied before Connect is clicked.
    ASSERT_TRUE(program.wait_for_text("Uses SSH_AUTH_SOCK agent"));
    program.click("Connect");
    ASSERT_TRUE(program.wait_for_text(connected_text()));
    EXPECT_TRUE(program.wait_for_row(Side::Remote, "readme.txt"));
}

}  // namespace
}  // namespace tidewell::e2e
