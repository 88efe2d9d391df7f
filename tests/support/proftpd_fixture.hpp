#pragma once

#include <expected>
#include <memory>
#include <string>

#include "tests/support/ssh_server.hpp"
#include "tests/support/test_process.hpp"

namespace tidewell::test {

struct ProftpdOptions {
    std::uint16_t port = 0;  // 0: a free port on 127.0.0.1
    std::string netns;       // run inside this network namespace when set
    // Logins by keyboard-interactive (PAM) and public key only, no "password" method.
    bool keyboard_interactive_only = false;
    // Probes an idle client every `client_alive_interval` seconds with keepalive@proftpd.org
    // channel requests and hangs up after two unanswered ones; 0 = no probes.
    int client_alive_interval = 0;
};

// A throw-away ProFTPD with mod_sftp (its own SSH and SFTP) on 127.0.0.1: own config, host
// keys, per-user key files and logs, stopped with its sessions when it goes. Needs root.
class ProftpdServer final : public SshServer {
  public:
    static std::expected<std::unique_ptr<ProftpdServer>, std::string> start(
        ProftpdOptions options = {});
    ~ProftpdServer() override;

    const std::string& address() const override { return address_; }
    std::uint16_t port() const override { return options_.port; }
    std::expected<void, std::string> authorize_user(const std::string& user,
                                                    const std::filesystem::path& home,
                                                    const std::string& public_key_line) override;
    void kill_sessions() override { process_.kill_descendants(); }
    // The server log and mod_sftp's own log together.
    std::string log() const override;

  private:
    ProftpdServer() = default;

    ProftpdOptions options_;
    std::string address_ = "127.0.0.1";
    TempDir dir_;
    ChildProcess process_;
};

}  // namespace tidewell::test
