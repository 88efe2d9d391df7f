#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/ssh_server.hpp"
#include "tests/support/test_process.hpp"

namespace tidewell::test {

struct SshdOptions {
    std::string listen_address = "127.0.0.1";
    std::uint16_t port = 0;                 // 0: a free port on listen_address
    std::vector<std::string> extra_config;  // lines appended to sshd_config
    std::string netns;                      // run inside this network namespace when set
    std::string log_level = "DEBUG1";       // sshd's LogLevel
};

// A throw-away OpenSSH sshd: own host key, config, authorized_keys and log, stopped (with
// every session process it started) when it goes. Needs root for logins of other users.
class SshdServer final : public SshServer {
  public:
    static std::expected<std::unique_ptr<SshdServer>, std::string> start(SshdOptions options = {});
    ~SshdServer() override;

    const std::string& address() const override { return options_.listen_address; }
    std::uint16_t port() const override { return options_.port; }
    const std::filesystem::path& dir() const { return dir_.path(); }
    // "ssh-ed25519 AAAA..." without comment.
    const std::string& host_key() const { return host_key_; }
    std::string log() const override;
    // How often `needle` appears in the log.
    std::size_t log_count(const std::string& needle) const;
    void authorize(const std::string& public_key_line);
    std::expected<void, std::string> authorize_user(const std::string&,
                                                    const std::filesystem::path&,
                                                    const std::string& public_key_line) override {
        authorize(public_key_line);
        return {};
    }
    // Kills every session process (the listener keeps running).
    void kill_sessions() override { process_.kill_descendants(); }
    void stop() { process_.stop(); }

  private:
    SshdServer() = default;

    SshdOptions options_;
    TempDir dir_;
    std::string host_key_;
    ChildProcess process_;
};

struct KeyPair {
    std::string private_path;
    std::string public_line;  // "type base64 comment"
};

// ssh-keygen -t type [-m format] [-N passphrase]; type like "ed25519", "ecdsa", "rsa".
std::expected<KeyPair, std::string> generate_key(const std::filesystem::path& dir,
                                                 const std::string& name, const std::string& type,
                                                 const std::string& format = {},
                                                 const std::string& passphrase = {});

// The "type base64" part of a public key line.
std::string key_text(const std::string& public_line);

// A running ssh-agent on its own socket.
class SshAgent {
  public:
    static std::expected<std::unique_ptr<SshAgent>, std::string> start(
        const std::filesystem::path& dir);
    const std::string& socket_path() const { return socket_; }
    // ssh-add of a private key (its certificate, if "<key>-cert.pub" exists, comes along).
    std::expected<void, std::string> add(const std::string& private_path);
    // Removes the plain key of private_path but leaves its certificate in the agent.
    std::expected<void, std::string> remove_plain_key(const std::string& private_path);

  private:
    std::string socket_;
    ChildProcess process_;
};

// A local account with a password and the shell /bin/sh, deleted when it goes (root only).
class LocalUser {
  public:
    static std::expected<std::unique_ptr<LocalUser>, std::string> create(
        const std::filesystem::path& home, const std::string& password);
    ~LocalUser();
    const std::string& name() const { return name_; }

  private:
    std::string name_;
};

// A network namespace joined to this one by a veth pair: this side has host_address, the
// namespace ns_address (a /30 of its own). Deleted when it goes (root only).
class NetworkNamespace {
  public:
    static std::expected<std::unique_ptr<NetworkNamespace>, std::string> create();
    ~NetworkNamespace();
    const std::string& name() const { return name_; }
    const std::string& host_address() const { return host_address_; }
    const std::string& ns_address() const { return ns_address_; }
    // Limits traffic into the namespace to `rate` (tc's notation, e.g. "4mbit"), the way a
    // slow link keeps the sender's socket buffer small.
    std::expected<void, std::string> limit_rate(const std::string& rate) const;
    // Takes the limit of limit_rate away again.
    std::expected<void, std::string> lift_rate_limit() const;
    // From now on the namespace silently drops every packet it sends or receives (nftables
    // inside the namespace), as a dead link would: no reset, no error, just silence.
    std::expected<void, std::string> drop_all_traffic() const;

  private:
    std::string name_;
    std::string link_;
    std::string host_address_;
    std::string ns_address_;
};

bool running_as_root();

// Runs a program to completion; its output becomes the error when it fails.
std::expected<void, std::string> run_checked(const std::vector<std::string>& argv,
                                             const std::string& input = {});

// A port nobody listens on at `address` (IPv4) right now.
std::uint16_t free_port(const std::string& address);

// Whether process `pid` has a TCP socket listening on `port`, looked up in the network
// namespace of that process (so it works for servers inside a namespace too).
bool listening_on(pid_t pid, std::uint16_t port);

// What one side of a TCP connection has sent so far: segments with data, and the bytes the
// other side has acknowledged.
struct TcpSent {
    std::uint64_t segments = 0;
    std::uint64_t bytes = 0;
    bool operator==(const TcpSent&) const = default;
};

// For each established TCP connection of this network namespace whose local port is `port`
// (a server's side of its sessions), keyed by the peer's "address:port": what the server has
// sent on it.
std::map<std::string, TcpSent> tcp_sent_from(std::uint16_t port);

}  // namespace tidewell::test
