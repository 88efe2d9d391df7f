#include <gtest/gtest.h>

#include "core/session/connect.hpp"
#include "core/session/remote_tasks.hpp"
#include "core/ssh/command_runner.hpp"
#include "tests/ssh/ssh_test_env.hpp"

namespace tidewell::ssh {
namespace {

using test::read_file;

// The jump host and the target both live in a network namespace of their own. The jump host
// listens on the namespace's veth address; the target only on the namespace's loopback, so
// "127.0.0.1" names it only as seen from the jump host.
class JumpTest : public test::SshTest {
  protected:
    void SetUp() override {
        if (!test::running_as_root()) {
            GTEST_SKIP() << "the jump host tests build a network namespace; run as root";
        }
        auto ns = test::NetworkNamespace::create();
        ASSERT_TRUE(ns) << ns.error();
        netns = std::move(*ns);
        SshTest::SetUp();  // `sshd` becomes the target
        auto jump_server = test::SshdServer::start(
            {netns->ns_address(), static_cast<std::uint16_t>(sshd->port() + 1), {}, netns->name()});
        ASSERT_TRUE(jump_server) << jump_server.error();
        jump = std::move(*jump_server);
        key = authorised_key();
        jump->authorize(read_file(std::get<Credentials::KeyFile>(key.method).key_path + ".pub"));
    }

    test::SshdOptions sshd_options() override {
        return {
            "127.0.0.1", static_cast<std::uint16_t>(22000 + getpid() % 20000), {}, netns->name()};
    }

    ConnectParams through_jump(Credentials jump_credentials, Credentials target_credentials) {
        auto params = params_for(std::move(target_credentials));
        params.jump =
            JumpParams{jump->address(), jump->port(), login_user, std::move(jump_credentials)};
        return params;
    }

    std::unique_ptr<test::NetworkNamespace> netns;
    std::unique_ptr<test::SshdServer> jump;
    Credentials key;
};

TEST_F(JumpTest, ReachesATargetOnlyTheJumpHostCanSee) {
    auto direct = session::connect_ssh(params_for(key));
    ASSERT_FALSE(direct);  // nothing listens on this side's 127.0.0.1 port

    auto opened = session::connect_task(through_jump(key, key), std::nullopt);
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_FALSE(opened->directory.empty());
    auto where = run_command(*opened->session, "echo $SSH_CONNECTION");
    ASSERT_TRUE(where) << where.error();
    EXPECT_NE(where->find(" 127.0.0.1 " + std::to_string(sshd->port())), std::string::npos)
        << *where;

    // Each hop's key is recorded under its own name and port.
    auto known = read_file(known_hosts_path());
    EXPECT_NE(known.find("[" + jump->address() + "]:" + std::to_string(jump->port()) + " " +
                         jump->host_key()),
              std::string::npos)
        << known;
    EXPECT_NE(known.find("[127.0.0.1]:" + std::to_string(sshd->port()) + " " + sshd->host_key()),
              std::string::npos)
        << known;
}

TEST_F(JumpTest, EachHopUsesItsOwnCredentials) {
    auto password = Credentials{Credentials::Password{login_password}};
    auto wrong = Credentials{Credentials::Password{"wrong"}};

    auto key_then_password = session::connect_ssh(through_jump(key, password));
    ASSERT_TRUE(key_then_password) << key_then_password.error();
    EXPECT_EQ(run_command(**key_then_password, "echo ok").value_or(""), "ok\n");

    auto bad_jump = session::connect_ssh(through_jump(wrong, key));
    ASSERT_FALSE(bad_jump);
    EXPECT_EQ(bad_jump.error(), "Authentication failed");

    auto bad_target = session::connect_ssh(through_jump(key, wrong));
    ASSERT_FALSE(bad_target);
    EXPECT_EQ(bad_target.error(), "Authentication failed");

    // Only the attempt that got past the jump host ever reached the target.
    EXPECT_EQ(sshd->log_count("Failed password"), 1u);
    EXPECT_EQ(jump->log_count("Failed password"), 1u);
}

TEST_F(JumpTest, RefusedTunnelAndChangedTargetKey) {
    auto params = through_jump(key, key);
    params.port = static_cast<std::uint16_t>(sshd->port() + 2);  // nothing listens there
    auto refused = session::connect_ssh(params);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error(), "Authentication failed");
    EXPECT_NE(refused.error().find("Connection refused"), std::string::npos) << refused.error();

    std::filesystem::create_directories(known_hosts_path().parent_path());
    test::write_file(known_hosts_path(),
                     "[127.0.0.1]:" + std::to_string(sshd->port()) + " " + jump->host_key() + "\n");
    auto changed = session::connect_ssh(through_jump(key, key));
    ASSERT_FALSE(changed);
    EXPECT_EQ(changed.error(), "Unknown server key");
    EXPECT_EQ(sshd->log_count("userauth-request"), 0u);
}

}  // namespace
}  // namespace tidewell::ssh
