/*
 * Tests logging in with keys held by a real ssh-agent against a test sshd. Each test gets its own
 * agent, started in SetUp, with SSH_AUTH_SOCK pointed at its socket. Keys are generated and added
 * through add_key, and only those passed to sshd->authorize can be accepted. The tests check the
 * order in which keys are offered, read back from sshd's log by fingerprint. They also check that
 * certificates are not offered, and that each failure path reports the agent's own error text.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/session/connect.hpp"
#include "core/session/remote_tasks.hpp"
#include "core/ssh/command_runner.hpp"
#include "tests/ssh/ssh_test_env.hpp"

namespace tidewell::ssh {
namespace {

using test::generate_key;
using test::run_process;
using test::ScopedEnv;

// Shared by every test: login credentials of the Agent kind, carrying no key of their own.
const Credentials agent{Credentials::Agent{}};

class AgentLoginTest : public test::SshTest {
  protected:
    void SetUp() override {
        SshTest::SetUp();
        auto started = test::SshAgent::start(keys.path());
        ASSERT_TRUE(started) << started.error();
        ssh_agent = std::move(*started);
        // Kept as a member so the setting lasts for the whole test.
        agent_env.emplace("SSH_AUTH_SOCK", ssh_agent->socket_path());
    }

    test::KeyPair add_key(const std::string& name, const std::string& type) {
        auto key = generate_key(keys.path(), name, type);
        if (!key) {
            ADD_FAILURE() << "could not make a key: " << key.error();
            // The failure is recorded but not fatal; the caller gets an empty KeyPair.
            return {};
        }
        EXPECT_TRUE(ssh_agent->add(key->private_path));
        return *key;
    }

    static std::string fingerprint(const test::KeyPair& key) {
        auto out = run_process({"ssh-keygen", "-l", "-f", key.private_path + ".pub"}).output;
        // Takes the second space-separated field of the ssh-keygen -l output, the fingerprint: for
        // "N FP comment" the text between the first and second spaces is FP.
        return out.substr(out.find(' ') + 1, out.find(' ', out.find(' ') + 1) - out.find(' ') - 1);
    }

    std::unique_ptr<test::SshAgent> ssh_agent;
    std::optional<ScopedEnv> agent_env;
};

TEST_F(AgentLoginTest, TriesKeysInAgentOrderUntilOneIsAccepted) {
    auto first = add_key("first", "ed25519");
    auto second = add_key("second", "rsa");
    auto third = add_key("third", "ecdsa");
    // Only the last key added is authorised, so the first two must be refused before it is tried.
    sshd->authorize(third.public_line);

    auto connection = session::connect_ssh(params_for(agent));
    ASSERT_TRUE(connection) << connection.error();
    auto who = run_command(**connection, "id -un");
    ASSERT_TRUE(who) << who.error();
    EXPECT_EQ(*who, current_user() + "\n");
    // sshd's verdicts in the order the keys were offered; each line ends in the fingerprint.
    std::vector<std::string> verdicts;
    std::istringstream log(sshd->log());
    for (std::string line; std::getline(log, line);) {
        // A trailing carriage return would otherwise become part of the fingerprint taken from the
        // line's end.
        if (line.ends_with('\r')) {
            line.pop_back();
        }
        for (const char* verdict : {"Failed publickey", "Accepted publickey"}) {
            if (line.find(verdict) != std::string::npos) {
                // Keeps the verdict and the line's last word, in the same form as the expected
                // strings built below.
                verdicts.push_back(std::string(verdict) + " " + line.substr(line.rfind(' ') + 1));
            }
        }
    }
    EXPECT_EQ(verdicts, (std::vector<std::string>{"Failed publickey " + fingerprint(first),
                                                  "Failed publickey " + fingerprint(second),
                                                  "Accepted publickey " + fingerprint(third)}))
        << sshd->log();
}

TEST_F(AgentLoginTest, NoKeyAcceptedAndEmptyAgentGiveTheSameText) {
    auto connection = session::connect_ssh(params_for(agent));
    // First with the agent still empty; the same text is expected again once refused keys are in
    // it.
    ASSERT_FALSE(connection);
    EXPECT_EQ(connection.error(), "SSH agent: no accepted key found");

    add_key("refused1", "ed25519");
    add_key("refused2", "ecdsa");
    connection = session::connect_ssh(params_for(agent));
    ASSERT_FALSE(connection);
    EXPECT_EQ(connection.error(), "SSH agent: no accepted key found");
}

TEST_F(AgentLoginTest, CertificatesAreSkipped) {
    // The certificate's own key is authorised as a plain key; only the certificate is in the
    // agent, so a client that used it would get in.
    auto ca = generate_key(keys.path(), "ca", "ed25519");
    auto user_key = generate_key(keys.path(), "certified", "ed25519");
    ASSERT_TRUE(ca && user_key);
    ASSERT_EQ(run_process({"ssh-keygen", "-q", "-s", ca->private_path, "-I", "test", "-n",
                           current_user(), user_key->private_path + ".pub"})
                  .exit_code,
              0);
    ASSERT_TRUE(ssh_agent->add(user_key->private_path));
    // Leaves only the certificate in the agent; the ssh-add -L listing below checks that no plain
    // ed25519 line remains.
    ASSERT_TRUE(ssh_agent->remove_plain_key(user_key->private_path));
    auto listed =
        run_process({"env", "SSH_AUTH_SOCK=" + ssh_agent->socket_path(), "ssh-add", "-L"});
    ASSERT_NE(listed.output.find("-cert-v01@openssh.com"), std::string::npos) << listed.output;
    ASSERT_EQ(listed.output.find("ssh-ed25519 "), std::string::npos) << listed.output;
    sshd->authorize(user_key->public_line);

    auto connection = session::connect_ssh(params_for(agent));
    ASSERT_FALSE(connection);
    EXPECT_EQ(connection.error(), "SSH agent: no accepted key found");
    // No acceptance in the server log, so the failure is not a later error that followed a
    // successful key.
    EXPECT_EQ(sshd->log_count("Accepted publickey"), 0u);
}

// The server hangs up once the refused keys use up its MaxAuthTries, before the agent's last
// key (the authorised one) is tried: the outcome is still the agent's own text, not the
// server's disconnect message.
class AgentLoginMaxAuthTriesTest : public AgentLoginTest {
  protected:
    test::SshdOptions sshd_options() override {
        test::SshdOptions options;
        // Two attempts per connection, fewer than the three refused keys the test adds ahead of
        // the authorised one.
        options.extra_config = {"MaxAuthTries 2"};
        return options;
    }
};

TEST_F(AgentLoginMaxAuthTriesTest, MoreKeysThanTheServerTriesGiveTheAgentText) {
    add_key("refused1", "ed25519");
    add_key("refused2", "ecdsa");
    add_key("refused3", "ed25519");
    sshd->authorize(add_key("authorised", "ed25519").public_line);

    auto connection = session::connect_ssh(params_for(agent));
    ASSERT_FALSE(connection);
    EXPECT_EQ(connection.error(), "SSH agent: no accepted key found");
    EXPECT_EQ(sshd->log_count("Accepted publickey"), 0u);
    // Two refusals used up the tries; the third key's request got the disconnect.
    EXPECT_EQ(sshd->log_count("Failed publickey"), 2u) << sshd->log();
}

TEST_F(AgentLoginTest, UnreachableAgent) {
    // Overrides the socket set in SetUp for this test only, with a path in the key folder that was
    // never created.
    ScopedEnv gone("SSH_AUTH_SOCK", (keys.path() / "no-such-socket").string());
    auto connection = session::connect_ssh(params_for(agent));
    ASSERT_FALSE(connection);
    // The text after the colon is the system's error message for a missing socket path.
    EXPECT_EQ(connection.error(), "Failed to connect to SSH agent: No such file or directory");
}

}  // namespace
}  // namespace tidewell::ssh
