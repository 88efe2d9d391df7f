#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>

#include "core/session/connect.hpp"
#include "core/session/remote_ops.hpp"
#include "core/session/remote_tasks.hpp"
#include "core/session/transfer_files.hpp"
#include "tests/interop/interop_env.hpp"

namespace tidewell {
namespace {

namespace fs = std::filesystem;
using test::Peer;
using test::read_file;
using test::write_file;

// Bytes that differ from position to position, so misplaced or lost chunks show.
std::string pattern_bytes(std::size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>(((i + seed) * 2654435761u) >> 24);
    }
    return bytes;
}

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::ranges::sort(names);
    return names;
}

bool listed(const RemoteListing& listing, const std::string& name) {
    return std::ranges::any_of(listing, [&](const RemoteEntry& e) { return e.name == name; });
}

const session::ProgressSink ignore_progress = [](const session::ProgressUpdate&) {};

class ServerTest : public ::testing::TestWithParam<Peer>, protected test::PeerTest {
  protected:
    void SetUp() override {
        if (!set_up(GetParam())) {
            if (!test::running_as_root()) {
                GTEST_SKIP() << "logins of throw-away local users need root";
            }
            FAIL() << "the server could not be set up";
        }
    }

    session::SessionPtr open(ssh::Credentials credentials) {
        auto opened = session::connect_task(params_for(std::move(credentials)), std::nullopt);
        EXPECT_TRUE(opened) << opened.error() << "\n" << server->log();
        return opened ? opened->session : nullptr;
    }
};

TEST_P(ServerTest, PasswordAndKeyLoginsOpenTheHomeFolder) {
    write_file(login_home() / "hello.txt", "hello", 0644);
    hand_over(login_home());
    for (auto credentials : {password(), authorised_key()}) {
        auto opened = session::connect_task(params_for(credentials), std::nullopt);
        ASSERT_TRUE(opened) << opened.error() << "\n" << server->log();
        EXPECT_EQ(opened->directory, login_home().string());
        EXPECT_TRUE(listed(opened->entries, "hello.txt"));
        session::disconnect(*opened->session);
    }
    auto refused = session::connect_ssh(params_for(password("wrong horse")));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Authentication failed");
}

TEST_P(ServerTest, FilesAndFoldersMakeTheRoundTripByteExact) {
    auto session = open(authorised_key());
    ASSERT_TRUE(session);
    const std::string home = login_home().string();
    const std::string upload = pattern_bytes(3 * 1024 * 1024 + 4321, 1);
    const std::string download = pattern_bytes(5 * 1024 * 1024 + 77, 2);
    write_file(keys.path() / "up.bin", upload, 0644);
    write_file(login_home() / "down.bin", download, 0644);
    write_file(login_home() / "tree/a.txt", "a", 0644);
    write_file(login_home() / "tree/sub/b.bin", pattern_bytes(700000, 3), 0644);
    fs::create_directories(login_home() / "tree/sub/empty");
    hand_over(login_home());

    ASSERT_TRUE(session::upload_file(*session, (keys.path() / "up.bin").string(), home + "/up.bin",
                                     ignore_progress));
    EXPECT_TRUE(read_file(login_home() / "up.bin") == upload);
    ASSERT_TRUE(session::download_file(*session, home + "/down.bin",
                                       (keys.path() / "down.bin").string(), ignore_progress));
    EXPECT_TRUE(read_file(keys.path() / "down.bin") == download);

    ASSERT_TRUE(session::make_dir(*session, home + "/made"));
    EXPECT_TRUE(fs::is_directory(login_home() / "made"));
    ASSERT_TRUE(rename(*session, home + "/up.bin", home + "/made/renamed.bin"));
    EXPECT_TRUE(read_file(login_home() / "made/renamed.bin") == upload);
    ASSERT_TRUE(session::set_permissions(*session, home + "/made/renamed.bin", 0600));
    EXPECT_EQ(fs::status(login_home() / "made/renamed.bin").permissions(), fs::perms(0600));
    ASSERT_TRUE(session::remove_file(*session, home + "/made/renamed.bin"));
    ASSERT_TRUE(session::remove_dir_all(*session, home + "/made"));
    EXPECT_FALSE(fs::exists(login_home() / "made"));

    const fs::path local_tree = keys.path() / "tree";
    ASSERT_TRUE(
        session::download_dir(*session, home + "/tree", local_tree.string(), ignore_progress));
    EXPECT_EQ(read_file(local_tree / "a.txt"), "a");
    EXPECT_TRUE(read_file(local_tree / "sub/b.bin") == pattern_bytes(700000, 3));
    EXPECT_TRUE(fs::is_directory(local_tree / "sub/empty"));
}

// The server's session dies after the first chunk of a download over an existing local file:
// the download fails and the local file keeps its old content, with nothing left beside it.
TEST_P(ServerTest, KilledDownloadLeavesTheExistingLocalFileAsItWas) {
    auto session = open(authorised_key());
    ASSERT_TRUE(session);
    write_file(login_home() / "big.bin", pattern_bytes(8 * 1024 * 1024, 4), 0644);
    hand_over(login_home());
    const fs::path local_folder = keys.path() / "local";
    write_file(local_folder / "big.bin", "old content", 0644);

    int updates = 0;
    auto result = session::download_file(*session, login_home().string() + "/big.bin",
                                         (local_folder / "big.bin").string(),
                                         [&](const session::ProgressUpdate&) {
                                             if (updates++ == 0) {
                                                 server->kill_sessions();
                                             }
                                         });
    ASSERT_FALSE(result);
    EXPECT_FALSE(result.error().empty());
    EXPECT_GE(updates, 1);
    const std::string kept = read_file(local_folder / "big.bin");
    EXPECT_TRUE(kept == "old content") << "the local file now has " << kept.size() << " bytes";
    EXPECT_EQ(names_in(local_folder), std::vector<std::string>{"big.bin"});
}

// ProFTPD refuses every exec; that is an error with a text, not a command without output.
TEST_P(ServerTest, CommandsRunOrFailWithAText) {
    auto session = open(authorised_key());
    ASSERT_TRUE(session);
    auto output = session::run_command(*session, "echo out; echo err >&2");
    if (GetParam() == Peer::ProFtpd) {
        ASSERT_FALSE(output);
        EXPECT_EQ(output.error(), "The server refused to run the command");
    } else {
        ASSERT_TRUE(output) << output.error();
        EXPECT_EQ(*output, "out\n");
    }
    // The connection is still good for files.
    EXPECT_TRUE(session::list_dir(*session, login_home().string()));
}

// Servers probe an idle client with requests that want a reply (OpenSSH and Dropbear
// keepalive@openssh.com, ProFTPD keepalive@proftpd.org channel requests, which libssh leaves
// to the application) and hang up after two or three unanswered ones, 2 s apart. A session
// reached through a jump host that probes too (Dropbear) stays up on both hops.
class IdleTest : public ::testing::TestWithParam<Peer>, protected test::PeerTest {};

std::size_t occurrences(const std::string& text, const std::string& needle) {
    std::size_t count = 0;
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
        ++count;
    }
    return count;
}

// A server drops an idle session after at most three probes without an answer: sshd and
// ProFTPD send two and hang up at the third interval (ClientAliveCountMax 2, SFTPClientAlive
// 2), Dropbear hangs up after three intervals in which nothing came back. A session that got
// four probes has answered.
constexpr std::uint64_t probes_per_session = 4;

// The probes a server has sent so far. sshd (at LogLevel DEBUG2) and ProFTPD (its ssh2 trace)
// log each one, but sshd does not say to which session, so the log gives a total. Dropbear does
// not log its probes at all; for it the count is the data segments it sent on each TCP
// connection, since an idle session carries nothing else (the jump host's connection also
// carries the target's probes of the tunnelled session).
struct Probes {
    bool per_connection = false;
    std::uint64_t logged = 0;
    std::map<std::string, std::uint64_t> segments;  // by the connection's peer
};

Probes probes_of(Peer peer, const test::SshServer& server) {
    Probes probes;
    switch (peer) {
        case Peer::OpenSsh:
            probes.logged = occurrences(server.log(), "request keepalive@openssh.com");
            break;
        case Peer::ProFtpd:
            probes.logged = occurrences(server.log(), ", keepalive@proftpd.org)");
            break;
        case Peer::Dropbear:
            probes.per_connection = true;
            for (const auto& [address, sent] : test::tcp_sent_from(server.port())) {
                probes.segments[address] = sent.segments;
            }
            break;
    }
    return probes;
}

// Whether each of `sessions` sessions has had `probes_per_session` probes since `from`, when
// all of them were already idle. With a total only, a session that does not answer adds at
// most two before it is dropped, so the total is reached only once the others have had enough
// intervals for that drop to have happened.
bool every_session_probed(const Probes& from, const Probes& now, std::size_t sessions) {
    if (!now.per_connection) {
        return now.logged - from.logged >= sessions * probes_per_session;
    }
    if (now.segments.size() != sessions) {
        return false;
    }
    return std::ranges::all_of(now.segments, [&](const auto& connection) {
        auto before = from.segments.find(connection.first);
        return before != from.segments.end() &&
               connection.second - before->second >= probes_per_session;
    });
}

std::string describe(const Probes& probes) {
    if (!probes.per_connection) {
        return std::to_string(probes.logged) + " probes logged";
    }
    std::string text;
    for (const auto& [peer, sent] : probes.segments) {
        text += peer + ": " + std::to_string(sent) + " segments sent; ";
    }
    return text;
}

TEST_P(IdleTest, IdleSessionsAnswerTheServersProbes) {
    if (!test::running_as_root()) {
        GTEST_SKIP() << "logins of throw-away local users need root";
    }
    test::PeerSetup setup;
    setup.client_alive_interval = 2;
    ASSERT_TRUE(set_up(GetParam(), setup));
    test::DropbearOptions jump_options;
    jump_options.keepalive_interval = 2;
    auto jump_host = test::DropbearServer::start(jump_options);
    ASSERT_TRUE(jump_host) << jump_host.error();

    auto direct = session::connect(params_for(password()));
    ASSERT_TRUE(direct) << direct.error();
    auto through_jump = params_for(password());
    through_jump.jump =
        ssh::JumpParams{(*jump_host)->address(), (*jump_host)->port(), user->name(), password()};
    auto tunnelled = session::connect(through_jump);
    ASSERT_TRUE(tunnelled) << tunnelled.error();

    // Both sessions are idle from here on; the server has two of them, the jump host one.
    const Probes server_before = probes_of(GetParam(), *server);
    const Probes jump_before = probes_of(Peer::Dropbear, **jump_host);
    Probes server_now, jump_now;
    const bool probed = test::wait_until(
        [&] {
            server_now = probes_of(GetParam(), *server);
            jump_now = probes_of(Peer::Dropbear, **jump_host);
            return every_session_probed(server_before, server_now, 2) &&
                   every_session_probed(jump_before, jump_now, 1);
        },
        std::chrono::seconds(90));
    EXPECT_TRUE(probed) << "server: " << describe(server_before) << " then " << describe(server_now)
                        << "\njump host: " << describe(jump_before) << " then "
                        << describe(jump_now) << "\n"
                        << server->log() << (*jump_host)->log();
    EXPECT_TRUE(session::list_dir(*direct, login_home().string())) << server->log();
    EXPECT_TRUE(session::list_dir(*tunnelled, login_home().string()))
        << server->log() << (*jump_host)->log();
}

INSTANTIATE_TEST_SUITE_P(Servers, IdleTest,
                         ::testing::Values(Peer::OpenSsh, Peer::ProFtpd, Peer::Dropbear),
                         test::peer_param_name);

INSTANTIATE_TEST_SUITE_P(Servers, ServerTest,
                         ::testing::Values(Peer::OpenSsh, Peer::ProFtpd, Peer::Dropbear),
                         test::peer_param_name);

class ProftpdTest : public ::testing::Test, protected test::PeerTest {
  protected:
    void start(const test::PeerSetup& setup) {
        if (!test::running_as_root()) {
            GTEST_SKIP() << "logins of throw-away local users need root";
        }
        ASSERT_TRUE(set_up(Peer::ProFtpd, setup));
    }
};

// A server with keyboard-interactive (PAM) and public key, no "password" method: the password
// answers the one hidden prompt.
TEST_F(ProftpdTest, KeyboardInteractiveOnlyServerTakesThePassword) {
    test::PeerSetup setup;
    setup.keyboard_interactive_only = true;
    start(setup);
    if (HasFatalFailure() || IsSkipped()) {
        return;
    }
    auto accepted = session::connect_ssh(params_for(password()));
    EXPECT_TRUE(accepted) << accepted.error() << "\n" << server->log();
    auto refused = session::connect_ssh(params_for(password("wrong horse")));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Authentication failed");
    auto by_key = session::connect_ssh(params_for(authorised_key()));
    EXPECT_TRUE(by_key) << by_key.error();
}

// A server that does not take the chosen method refuses the login like any other: the
// method's own text, naming nothing the server would take instead. The key is authorised
// and in the agent, so only the method decides.
TEST(LoginMethods, AMethodTheServerDoesNotTakeFailsWithTheMethodsOwnText) {
    test::TempDir home;
    test::ScopedEnv home_env{"HOME", home.path().string()};
    auto key = test::generate_key(home.path(), "id_login", "ed25519");
    ASSERT_TRUE(key) << key.error();
    auto agent = test::SshAgent::start(home.path());
    ASSERT_TRUE(agent) << agent.error();
    ASSERT_TRUE((*agent)->add(key->private_path));
    test::ScopedEnv agent_env{"SSH_AUTH_SOCK", (*agent)->socket_path()};
    struct Case {
        const char* server_takes;
        ssh::Credentials credentials;
        const char* text;
    };
    const Case cases[] = {
        {"publickey", ssh::Credentials{ssh::Credentials::Password{"anything"}},
         "Authentication failed"},
        {"password", ssh::Credentials{ssh::Credentials::KeyFile{key->private_path, ""}},
         "Authentication failed"},
        {"password", ssh::Credentials{ssh::Credentials::Agent{}},
         "SSH agent: no accepted key found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.server_takes);
        test::SshdOptions options;
        options.extra_config = {std::string("AuthenticationMethods ") + c.server_takes};
        auto sshd = test::SshdServer::start(options);
        ASSERT_TRUE(sshd) << sshd.error();
        (*sshd)->authorize(key->public_line);
        ssh::ConnectParams params;
        params.host = (*sshd)->address();
        params.port = (*sshd)->port();
        params.username = "nobody";
        params.credentials = c.credentials;
        auto refused = session::connect_ssh(params);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), c.text);
    }
}

}  // namespace
}  // namespace tidewell
