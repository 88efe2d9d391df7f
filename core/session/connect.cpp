#include "core/session/connect.hpp"

#include <chrono>

#include <libssh/server.h>

#include "core/known_hosts/check_known_hosts.hpp"
#include "core/session/remote_tasks.hpp"
#include "core/sftp/sftp_client.hpp"
#include "core/ssh/ssh_auth.hpp"

namespace tidewell::session {

namespace {

constexpr auto TCP_CONNECT_TIMEOUT = std::chrono::seconds(15);
// Key exchange on a slow link; libssh's own handshake timeout, in seconds.
constexpr long HANDSHAKE_TIMEOUT_S = 30;
// Covers every request of one authentication, including an agent's confirmation prompt.
constexpr auto AUTHENTICATION_TIMEOUT = std::chrono::seconds(90);

constexpr char UNKNOWN_SERVER_KEY[] = "Unknown server key";

// libssh 0.10 takes only RFC 1035 names for SSH_OPTIONS_HOST and so turns away names the
// resolver knows ("db_1"). We open the transport ourselves and check the server key under
// the name as typed; libssh's copy of the name only steers its host key preference through
// its own known_hosts lookup. A name it refuses gets a stand-in that no known_hosts holds.
constexpr char STAND_IN_HOST[] = "host.invalid";

// Option calls fail without a text of libssh's own.
constexpr char SETUP_FAILED[] = "Could not set up the SSH session";
// libssh sets no text when the server hangs up during key exchange.
constexpr char HANDSHAKE_CUT[] = "The server closed the connection during the SSH handshake";

// Requests of the server that libssh leaves to the application (a channel or global request it
// does not know, such as ProFTPD's keepalive@proftpd.org probes of an idle client, or a channel
// the server wants to open) get libssh's default answer: a failure when a reply is wanted. A
// server that waits for that reply hangs up on a client that never gives it.
int refuse_unhandled(ssh_session, ssh_message, void*) {
    return 1;
}

}  // namespace

std::optional<std::string> server_key_text(ssh_session session) {
    ssh_key raw = nullptr;
    if (ssh_get_server_publickey(session, &raw) != SSH_OK || raw == nullptr) {
        return std::nullopt;
    }
    ssh::KeyHandle key(raw);
    const char* type = ssh_key_type_to_char(ssh_key_type(key.get()));
    char* base64 = nullptr;
    if (type == nullptr || ssh_pki_export_pubkey_base64(key.get(), &base64) != SSH_OK) {
        return std::nullopt;
    }
    ssh::LibsshString owned(base64);
    return std::string(type) + " " + owned.get();
}

bool HostKeyHandler::accept(ssh_session session) const {
    auto key = server_key_text(session);
    return key && known_hosts::host_key_accepted(known_hosts::check_known_hosts(host, port, *key));
}

Result<ssh::OwnedSession> handshake(platform::Socket transport, const HostKeyHandler& handler) {
    ssh::OwnedSession owned{std::move(transport), ssh::SessionHandle(ssh_new())};
    if (!owned.session) {
        return std::unexpected("could not create an SSH session");
    }
    ssh_session s = owned.session.get();
    // The form says where to connect and how; ~/.ssh/config must not change that.
    bool process_config = false;
    unsigned int port = handler.port;
    long timeout = HANDSHAKE_TIMEOUT_S;
    if (ssh_options_set(s, SSH_OPTIONS_PROCESS_CONFIG, &process_config) != SSH_OK ||
        (ssh_options_set(s, SSH_OPTIONS_HOST, handler.host.c_str()) != SSH_OK &&
         ssh_options_set(s, SSH_OPTIONS_HOST, STAND_IN_HOST) != SSH_OK) ||
        ssh_options_set(s, SSH_OPTIONS_PORT, &port) != SSH_OK ||
        ssh_options_set(s, SSH_OPTIONS_TIMEOUT, &timeout) != SSH_OK ||
        ssh_options_set(s, SSH_OPTIONS_PUBLICKEY_ACCEPTED_TYPES, ssh::USER_KEY_ALGORITHMS) !=
            SSH_OK) {
        return std::unexpected(ssh::libssh_error_text(s, SETUP_FAILED));
    }
    platform::NativeSocket fd = owned.transport.get();
    if (ssh_options_set(s, SSH_OPTIONS_FD, &fd) != SSH_OK) {
        return std::unexpected(ssh::libssh_error_text(s, SETUP_FAILED));
    }
    ssh_set_message_callback(s, refuse_unhandled, nullptr);
    ssh_set_blocking(s, 1);
    if (ssh_connect(s) != SSH_OK) {
        return std::unexpected(ssh::libssh_error_text(s, HANDSHAKE_CUT));
    }
    if (!handler.accept(s)) {
        return std::unexpected(UNKNOWN_SERVER_KEY);
    }
    return owned;
}

Result<std::shared_ptr<ssh::SshConnection>> open_connection(
    platform::Socket transport, const std::string& host, std::uint16_t port,
    const std::string& username, const ssh::Credentials& credentials,
    std::shared_ptr<ssh::SshConnection> via) {
    auto session = handshake(std::move(transport), HostKeyHandler{host, port});
    if (!session) {
        return std::unexpected(session.error());
    }
    ssh_options_set(session->session.get(), SSH_OPTIONS_USER, username.c_str());
    auto answer = ssh::authenticate(session->session.get(), username, credentials,
                                    std::chrono::steady_clock::now() + AUTHENTICATION_TIMEOUT);
    if (!answer) {
        return std::unexpected(answer.error());
    }
    if (*answer != ssh::AuthAnswer::Accepted) {
        return std::unexpected("Authentication failed");
    }
    return ssh::SshConnection::start(std::move(*session), std::move(via));
}

Result<std::shared_ptr<ssh::SshConnection>> connect_ssh(const ssh::ConnectParams& params) {
    if (!params.jump) {
        auto socket = platform::tcp_connect(params.host, params.port, TCP_CONNECT_TIMEOUT);
        if (!socket) {
            return std::unexpected(socket.error());
        }
        return open_connection(std::move(*socket), params.host, params.port, params.username,
                               params.credentials);
    }
    const ssh::JumpParams& jump = *params.jump;
    auto socket = platform::tcp_connect(jump.host, jump.port, TCP_CONNECT_TIMEOUT);
    if (!socket) {
        return std::unexpected(socket.error());
    }
    auto jump_connection =
        open_connection(std::move(*socket), jump.host, jump.port, jump.username, jump.credentials);
    if (!jump_connection) {
        return std::unexpected(jump_connection.error());
    }
    // The jump host resolves the target name itself.
    auto tunnel = (*jump_connection)->open_tunnel(params.host, params.port);
    if (!tunnel) {
        return std::unexpected(tunnel.error());
    }
    // The target connection keeps the jump connection (and so the tunnel) alive.
    return open_connection(std::move(*tunnel), params.host, params.port, params.username,
                           params.credentials, std::move(*jump_connection));
}

Result<RemoteSession> connect(const ssh::ConnectParams& params) {
    auto connection = connect_ssh(params);
    if (!connection) {
        return std::unexpected(connection.error());
    }
    auto stream = (*connection)->open_subsystem("sftp");
    if (!stream) {
        return std::unexpected(stream.error());
    }
    auto sftp = sftp::start_sftp(std::move(*stream));
    if (!sftp) {
        return std::unexpected(sftp.error());
    }
    return RemoteSession{std::move(*sftp), std::move(*connection)};
}

void disconnect(const RemoteSession& session) {
    if (session.sftp) {
        session.sftp->close();
    }
    if (session.connection) {
        session.connection->close();
    }
}

Result<OpenedSession> connect_task(const ssh::ConnectParams& params,
                                   std::optional<std::string> start_dir) {
    auto session = connect(params);
    if (!session) {
        return std::unexpected(session.error());
    }
    auto shared = std::make_shared<const RemoteSession>(std::move(*session));
    auto listed = initial_listing(shared, std::move(start_dir));
    if (!listed) {
        return std::unexpected(listed.error());
    }
    return OpenedSession{std::move(shared), std::move(listed->first), std::move(listed->second)};
}

}  // namespace tidewell::session
