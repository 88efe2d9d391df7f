/*
 * Checks, against each of three servers, that host names which are not RFC 1035 names, such as
 * ones with underscores, still connect and are recorded in known_hosts as typed. Each run gets a
 * fresh network namespace whose private hosts file maps those names to 127.0.0.1. The connect then
 * runs in the probe program started inside that namespace, with HOME set to the test's own folder.
 * A second test connects to OpenSSH by localhost from the test process itself. Without root, both
 * tests are skipped.
 */
#include <gtest/gtest.h>

#include "core/session/connect.hpp"
#include "tests/interop/interop_env.hpp"

namespace tidewell {
namespace {

namespace fs = std::filesystem;
using test::Peer;

// Names a resolver knows though they are no RFC 1035 host names.
const std::vector<std::string> underscore_names = {"db_1", "my_host.lan"};

// A hosts file seen only inside one network namespace: `ip netns exec` bind-mounts
// /etc/netns/NAME/hosts over /etc/hosts for what it runs. The system's /etc/hosts stays as is.
class NamespaceHosts {
  public:
    // Writes the namespace's hosts file on construction and removes its whole folder on
    // destruction. Errors during removal are ignored, so the destructor does not throw.
    NamespaceHosts(const std::string& netns, const std::string& text)
        : folder_(fs::path("/etc/netns") / netns) {
        fs::create_directories(folder_);
        test::write_file(folder_ / "hosts", text, 0644);
    }
    ~NamespaceHosts() {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

  private:
    fs::path folder_;
};

// Parameterised by server. SetUp builds the namespace, then the hosts file, then the server inside
// that namespace, and stops at the first failure.
class HostNameTest : public ::testing::TestWithParam<Peer>, protected test::PeerTest {
  protected:
    void SetUp() override {
        if (!test::running_as_root()) {
            GTEST_SKIP() << "network namespaces and throw-away logins need root";
        }
        auto created = test::NetworkNamespace::create();
        ASSERT_TRUE(created) << created.error();
        netns = std::move(*created);
        // localhost is kept because, inside the namespace, this file stands in for all of
        // /etc/hosts.
        std::string hosts = "127.0.0.1 localhost\n";
        for (const auto& name : underscore_names) {
            hosts += "127.0.0.1 " + name + "\n";
        }
        // The hosts file can be written only once the namespace's name exists. hosts_file is
        // declared after netns, so it is destroyed first and its folder goes before the namespace.
        hosts_file.emplace(netns->name(), hosts);
        test::PeerSetup setup;
        setup.netns = netns->name();
        ASSERT_TRUE(set_up(GetParam(), setup));
    }

    // The connect runs in a process inside the namespace, where the names resolve.
    test::ProcessResult connect_inside(const std::string& host) {
        // HOME is passed through env because the probe is a new process started by ip netns exec.
        return test::run_process({"ip", "netns", "exec", netns->name(), "env",
                                  "HOME=" + home.path().string(), TIDEWELL_CONNECT_PROBE, host,
                                  std::to_string(server->port()), user->name(), login_password});
    }

    std::unique_ptr<test::NetworkNamespace> netns;
    std::optional<NamespaceHosts> hosts_file;
};

TEST_P(HostNameTest, NamesWithUnderscoresConnectAndAreRecordedAsTyped) {
    for (const auto& name : underscore_names) {
        auto first = connect_inside(name);
        // The first connect finds no entry and records the server's key. The expected text ends
        // with the newline the probe prints.
        EXPECT_EQ(first.output, "connected " + login_home().string() + "\n") << name;
        // The second time the key is found under the typed name.
        auto again = connect_inside(name);
        EXPECT_EQ(again.output, first.output) << name;
        auto known = test::read_file(home.path() / ".ssh/known_hosts");
        // An entry for a non-default port takes the form [host]:port followed by a space, so this
        // finds the name exactly as typed.
        EXPECT_NE(known.find("[" + name + "]:" + std::to_string(server->port()) + " "),
                  std::string::npos)
            << known;
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, HostNameTest,
                         ::testing::Values(Peer::OpenSsh, Peer::ProFtpd, Peer::Dropbear),
                         test::peer_param_name);

class LocalhostTest : public ::testing::Test, protected test::PeerTest {};

TEST_F(LocalhostTest, OpenSshByLocalhost) {
    if (!test::running_as_root()) {
        GTEST_SKIP() << "throw-away logins need root";
    }
    ASSERT_TRUE(set_up(Peer::OpenSsh));
    auto params = params_for(password());
    params.host = "localhost";
    // The connect runs in the test process, which already resolves localhost, so no namespace is
    // needed.
    auto opened = session::connect_task(params, std::nullopt);
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_EQ(opened->directory, login_home().string());
    auto known = test::read_file(home.path() / ".ssh/known_hosts");
    EXPECT_NE(known.find("[localhost]:" + std::to_string(server->port()) + " "), std::string::npos)
        << known;
}

}  // namespace
}  // namespace tidewell
