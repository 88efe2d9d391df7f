#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace tidewell::e2e {

// A private key file (no passphrase) and its public line ("type base64 comment").
struct ClientKey {
    std::string private_path;
    std::string public_line;

    // "type base64", as a known_hosts line holds a key.
    std::string key_text() const {
        const auto first = public_line.find(' ');
        return public_line.substr(0, public_line.find_first_of(" \n", first + 1));
    }
};

// A throw-away OpenSSH server on loopback with one throw-away login: a local account with a
// generated password, a key pair the server accepts, and a home folder with a few files.
// On Linux the tests start it themselves (creating the account needs root); a Windows test
// program asks the peer broker on the Linux side of loopback for one (TIDEWELL_PEER_BROKER
// holds its port), since a Windows process under Wine cannot start and wait for Linux ones.
class Server {
  public:
    struct Options {
        std::vector<std::string> sshd_config;  // extra sshd_config lines
        bool populate_home = true;
        // sshd runs in a network namespace of its own, reached over a veth pair, so a test can
        // slow the link (network()). Linux only.
        bool own_network = false;
    };

    static std::expected<std::unique_ptr<Server>, std::string> start(Options options);
    static std::expected<std::unique_ptr<Server>, std::string> start() { return start({}); }
    // False when this process cannot have a server (on Linux: not root; on Windows: no
    // broker): the journeys then skip.
    static bool available();
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    const std::string& host() const { return host_; }
    std::uint16_t port() const { return port_; }
    std::string port_text() const { return std::to_string(port()); }
    const std::string& user() const { return user_; }
    const std::string& password() const { return password_; }
    // The client's key, its file as this process names it.
    const ClientKey& key() const { return key_; }
    // The account's home folder as this process reaches it (on Windows through Wine's Z:
    // drive), and as the server names it.
    const std::filesystem::path& home() const { return home_; }
    const std::string& remote_home() const { return remote_home_; }
    // "ssh-ed25519 AAAA..." without comment, and the known_hosts line a client records.
    const std::string& host_key() const { return host_key_; }
    std::string known_hosts_line() const;

    // How often `needle` appears in sshd's log.
    std::size_t log_count(const std::string& needle) const;
    // Kills every session process; the listener keeps running.
    void kill_sessions();
    // Hands a file or folder made by the tests (under home()) over to the account.
    void give(const std::filesystem::path& path) const;
    // The permission bits of a file in the home folder, as the server sees them.
    unsigned mode(const std::string& relative_path) const;
    // A fresh ed25519 key pair the server knows nothing of.
    std::expected<ClientKey, std::string> unknown_key(const std::string& name) const;

    // What each system keeps alive for the server (processes, account, folders, broker link).
    struct Peer;
    Peer& peer() { return *peer_; }

  private:
    Server() = default;

    std::unique_ptr<Peer> peer_;
    std::string host_;
    std::uint16_t port_ = 0;
    std::string user_;
    std::string password_;
    ClientKey key_;
    std::filesystem::path home_;
    std::string remote_home_;
    std::string host_key_;
};

}  // namespace tidewell::e2e
