#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/sshd_fixture.hpp"
#include "tests/support/test_process.hpp"

namespace tidewell::e2e {

// A throw-away OpenSSH server on loopback with one throw-away login: a local account with a
// generated password, a key pair the server accepts, and a home folder with a few files.
// Creating the account needs root.
class Server {
  public:
    struct Options {
        std::vector<std::string> sshd_config;  // extra sshd_config lines
        bool populate_home = true;
        // sshd runs in a network namespace of its own, reached over a veth pair, so a test can
        // slow the link (network()).
        bool own_network = false;
    };

    static std::expected<std::unique_ptr<Server>, std::string> start(Options options);
    static std::expected<std::unique_ptr<Server>, std::string> start() { return start({}); }

    const std::string& host() const { return sshd_->address(); }
    std::uint16_t port() const { return sshd_->port(); }
    std::string port_text() const { return std::to_string(port()); }
    const std::string& user() const { return user_->name(); }
    const std::string& password() const { return password_; }
    // The client's private key file (no passphrase) and its public line.
    const test::KeyPair& key() const { return key_; }
    const std::filesystem::path& home() const { return home_; }
    // The known_hosts line a client records for this server.
    std::string known_hosts_line() const;
    test::SshdServer& sshd() { return *sshd_; }
    // The namespace of a server started with own_network, otherwise null.
    const test::NetworkNamespace* network() const { return netns_.get(); }

    // Hands a file or folder made by the tests over to the account.
    void give(const std::filesystem::path& path) const;

  private:
    Server() = default;

    test::TempDir dir_;
    std::unique_ptr<test::NetworkNamespace> netns_;  // declared first: outlives sshd
    std::unique_ptr<test::SshdServer> sshd_;
    std::unique_ptr<test::LocalUser> user_;
    std::string password_;
    test::KeyPair key_;
    std::filesystem::path home_;
};

}  // namespace tidewell::e2e
