#pragma once

#include <expected>
#include <memory>
#include <string>

#include "tests/support/ssh_server.hpp"
#include "tests/support/test_process.hpp"

namespace tidewell::test {

struct DropbearOptions {
    std::uint16_t port = 0;  // 0: a free port on 127.0.0.1
    std::string netns;       // run inside this network namespace when set
    // Probes an idle client every this many seconds with keepalive@openssh.com requests that
    // want a reply, and hangs up after a few unanswered ones; 0 = no probes.
    int keepalive_interval = 0;
};

// A throw-away Dropbear on 127.0.0.1 (its own SSH; SFTP through OpenSSH's sftp-server): own
// host keys and log, stopped with its sessions when it goes. Dropbear reads keys only from
// ~/.ssh/authorized_keys, so authorising a key writes into the user's home. Needs root.
class DropbearServer final : public SshServer {
  public:
    static std::expected<std::unique_ptr<DropbearServer>, std::string> start(
        DropbearOptions options = {});
    ~DropbearServer() override;

    const std::string& address() const override { return address_; }
    std::uint16_t port() const override { return options_.port; }
    std::expected<void, std::string> authorize_user(const std::string& user,
                                                    const std::filesystem::path& home,
                                                    const std::string& public_key_line) override;
    void kill_sessions() override { process_.kill_descendants(); }
    std::string log() const override;

  private:
    DropbearServer() = default;

    DropbearOptions options_;
    std::string address_ = "127.0.0.1";
    TempDir dir_;
    ChildProcess process_;
};

}  // namespace tidewell::test
