#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/session/connect.hpp"
#include "core/ssh/connect_params.hpp"
#include "tests/support/dropbear_fixture.hpp"
#include "tests/support/proftpd_fixture.hpp"
#include "tests/support/sshd_fixture.hpp"

namespace tidewell::test {

enum class Peer { OpenSsh, ProFtpd, Dropbear };

inline std::string peer_name(Peer peer) {
    switch (peer) {
        case Peer::OpenSsh:
            return "OpenSsh";
        case Peer::ProFtpd:
            return "ProFtpd";
        case Peer::Dropbear:
            return "Dropbear";
    }
    return "Unknown";
}

inline std::string peer_param_name(const ::testing::TestParamInfo<Peer>& info) {
    return peer_name(info.param);
}

// Test names and failure messages name the server, not its enum bytes.
inline void PrintTo(Peer peer, std::ostream* out) {
    *out << peer_name(peer);
}

struct PeerSetup {
    std::string netns;
    bool keyboard_interactive_only = false;  // ProFTPD only
    // Seconds between the server's probes of an idle client, which it answers by hanging up
    // after a few unanswered ones; 0 = no probes.
    int client_alive_interval = 0;
};

inline std::expected<std::unique_ptr<SshServer>, std::string> start_peer(Peer peer,
                                                                         const PeerSetup& setup) {
    auto up = [](auto started) -> std::expected<std::unique_ptr<SshServer>, std::string> {
        if (!started) {
            return std::unexpected(started.error());
        }
        return std::unique_ptr<SshServer>(std::move(*started));
    };
    switch (peer) {
        case Peer::OpenSsh: {
            SshdOptions options;
            options.netns = setup.netns;
            if (setup.client_alive_interval > 0) {
                options.extra_config = {
                    "ClientAliveInterval " + std::to_string(setup.client_alive_interval),
                    "ClientAliveCountMax 2"};
                // sshd logs each probe it sends at this level only.
                options.log_level = "DEBUG2";
            }
            return up(SshdServer::start(options));
        }
        case Peer::ProFtpd: {
            ProftpdOptions options;
            options.netns = setup.netns;
            options.keyboard_interactive_only = setup.keyboard_interactive_only;
            options.client_alive_interval = setup.client_alive_interval;
            return up(ProftpdServer::start(options));
        }
        case Peer::Dropbear: {
            DropbearOptions options;
            options.netns = setup.netns;
            options.keepalive_interval = setup.client_alive_interval;
            return up(DropbearServer::start(options));
        }
    }
    return std::unexpected("unknown server");
}

// A throw-away login (password and, once authorised, a key) on one started server, with a
// private HOME so known_hosts is a throw-away file. Needs root for the login; without root the
// test is skipped, as root it fails when anything cannot be set up.
class PeerTest {
  protected:
    bool set_up(Peer peer, const PeerSetup& setup = {}) {
        if (!running_as_root()) {
            return false;
        }
        auto created = LocalUser::create(login_home(), login_password);
        EXPECT_TRUE(created) << created.error();
        if (!created) {
            return false;
        }
        user = std::move(*created);
        auto started = start_peer(peer, setup);
        EXPECT_TRUE(started) << started.error();
        if (!started) {
            return false;
        }
        server = std::move(*started);
        return true;
    }

    std::filesystem::path login_home() const { return home.path() / "login"; }

    ssh::ConnectParams params_for(ssh::Credentials credentials) const {
        ssh::ConnectParams params;
        params.host = server->address();
        params.port = server->port();
        params.username = user->name();
        params.credentials = std::move(credentials);
        return params;
    }

    ssh::Credentials password(std::string text = {}) const {
        return ssh::Credentials{ssh::Credentials::Password{text.empty() ? login_password : text}};
    }

    ssh::Credentials authorised_key(const std::string& type = "ed25519") {
        auto key = generate_key(keys.path(), "id_" + type + std::to_string(key_count++), type);
        if (!key) {
            // A key file that is not there: the login fails, after this message.
            ADD_FAILURE() << "could not make a key: " << key.error();
            return ssh::Credentials{
                ssh::Credentials::KeyFile{(keys.path() / "missing").string(), ""}};
        }
        auto allowed = server->authorize_user(user->name(), login_home(), key->public_line);
        EXPECT_TRUE(allowed) << (allowed ? "" : allowed.error());
        return ssh::Credentials{ssh::Credentials::KeyFile{key->private_path, ""}};
    }

    // Files the test puts into the login's home belong to the login.
    void hand_over(const std::filesystem::path& path) const {
        run_process({"chown", "-R", user->name(), path.string()});
    }

    TempDir home;
    TempDir keys;
    ScopedEnv home_env{"HOME", home.path().string()};
    std::unique_ptr<LocalUser> user;
    std::unique_ptr<SshServer> server;
    const std::string login_password = "correct horse";
    int key_count = 0;
};

}  // namespace tidewell::test
