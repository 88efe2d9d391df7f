#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "core/base/byte_stream.hpp"
#include "core/base/error_text.hpp"
#include "core/platform/sockets.hpp"
#include "core/ssh/ssh_handles.hpp"

namespace tidewell::ssh {

// A libssh session and the transport it runs over. libssh does not close a descriptor given
// to it with SSH_OPTIONS_FD, so the socket is ours and goes after the session.
struct OwnedSession {
    platform::Socket transport;
    SessionHandle session;  // declared last: freed first
};

// One authenticated SSH connection and the I/O thread that owns its libssh session (libssh
// sessions are not thread-safe). Everything that touches the session (SFTP traffic, command
// channels, a jump tunnel) runs on that thread; other threads post requests and wait.
// Destroying the connection closes it and ends the thread.
class SshConnection {
  public:
    // Takes over an authenticated session and starts its I/O thread. `via` is the connection
    // whose tunnel carries this one (a jump host); it is kept alive until this one ends.
    [[nodiscard]] static Result<std::shared_ptr<SshConnection>> start(
        OwnedSession session, std::shared_ptr<SshConnection> via = {});
    ~SshConnection();

    SshConnection(const SshConnection&) = delete;
    SshConnection& operator=(const SshConnection&) = delete;

    // A session channel running a subsystem ("sftp"), as a byte stream. Fails with the
    // library's text when the channel or the subsystem is refused.
    [[nodiscard]] Result<std::unique_ptr<ByteStream>> open_subsystem(const std::string& name);

    // A session channel running one command; the stream carries its standard output only
    // (stderr is read and dropped). A refused exec fails with its own text.
    [[nodiscard]] Result<std::unique_ptr<ByteStream>> open_exec(const std::string& command);

    // A direct-tcpip channel to host:port (the remote side resolves the name), pumped by this
    // connection's I/O thread to one end of a socket pair; returns the other end.
    [[nodiscard]] Result<platform::Socket> open_tunnel(const std::string& host, std::uint16_t port);

    // Ends the connection; streams still open end with a text. Safe to call repeatedly.
    void close();
    bool is_open() const;

    struct Loop;

  private:
    SshConnection() = default;

    std::shared_ptr<SshConnection> via_;
    std::shared_ptr<Loop> loop_;
    std::thread thread_;
};

}  // namespace tidewell::ssh
