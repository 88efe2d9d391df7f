#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <libssh/libssh.h>

#include "core/base/error_text.hpp"
#include "core/base/remote_entry.hpp"
#include "core/platform/sockets.hpp"
#include "core/session/remote_session.hpp"
#include "core/ssh/connect_params.hpp"
#include "core/ssh/ssh_connection.hpp"
#include "core/ssh/ssh_handles.hpp"

namespace tidewell::session {

// The server-key check of one hop: the host as typed and its port, as the known_hosts lookup
// wants them.
struct HostKeyHandler {
    std::string host;
    std::uint16_t port = 22;

    // Runs after key exchange, before anything of the user is sent. True only for a key that
    // known_hosts already holds or has just recorded.
    bool accept(ssh_session session) const;
};

// The server's host key in OpenSSH one-line form ("ssh-ed25519 AAAA..."), or nothing when
// libssh cannot render it.
std::optional<std::string> server_key_text(ssh_session session);

// Runs the SSH handshake over an open transport (TCP, or one end of a tunnel) and checks the
// server key. Fails with "Unknown server key" when the key is refused, else libssh's text.
[[nodiscard]] Result<ssh::OwnedSession> handshake(platform::Socket transport,
                                                  const HostKeyHandler& handler);

// TCP (or the tunnel) + handshake + authentication for one hop; the connection's I/O thread is
// running when this returns. `via` is the jump connection whose tunnel `transport` is.
[[nodiscard]] Result<std::shared_ptr<ssh::SshConnection>> open_connection(
    platform::Socket transport, const std::string& host, std::uint16_t port,
    const std::string& username, const ssh::Credentials& credentials,
    std::shared_ptr<ssh::SshConnection> via = {});

// An authenticated connection to the target, through the jump host when one is given.
[[nodiscard]] Result<std::shared_ptr<ssh::SshConnection>> connect_ssh(
    const ssh::ConnectParams& params);

// The whole connect: SSH connection, "sftp" subsystem, SFTP client.
[[nodiscard]] Result<RemoteSession> connect(const ssh::ConnectParams& params);

// Ends the session: the SFTP stream ends (requests in flight fail) and the connection closes.
void disconnect(const RemoteSession& session);

// What a connect task delivers: the session, the directory shown first and its listing.
struct OpenedSession {
    SessionPtr session;
    std::string directory;
    RemoteListing entries;
};

// The connect task: connect, then the starting directory if given and listable, else the
// home directory ("." canonicalised, "/" when that fails). Fails when the home directory
// cannot be listed; the session is released then.
[[nodiscard]] Result<OpenedSession> connect_task(const ssh::ConnectParams& params,
                                                 std::optional<std::string> start_dir);

}  // namespace tidewell::session
