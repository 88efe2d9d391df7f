/*
 * Defines the system:: socket primitives for POSIX, plus socket_pair and set_nonblocking. Errors
 * come from errno, which last_error_code reads, so it has to be called straight after the failing
 * call.
 */
#include <cerrno>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "core/platform/sockets.hpp"
#include "core/platform/sockets_system.hpp"

namespace tidewell::platform {

namespace system {

// POSIX sockets need no start-up step.
void start_sockets() {}

int last_error_code() {
    return errno;
}

bool is_would_block(int code) {
    // The two codes may be equal or distinct depending on the system, so both are checked.
    return code == EAGAIN || code == EWOULDBLOCK;
}

bool is_interrupted(int code) {
    return code == EINTR;
}

bool is_in_progress(int code) {
    return code == EINPROGRESS;
}

int timed_out_code() {
    return ETIMEDOUT;
}

NativeSocket open_socket(int family, int type, int protocol) {
    // SOCK_CLOEXEC is set at creation, with no window in which a child process could inherit the
    // descriptor.
    return ::socket(family, type | SOCK_CLOEXEC, protocol);
}

void close_socket(NativeSocket fd) {
    ::close(fd);
}

long send_once(NativeSocket fd, std::span<const std::byte> bytes) {
    // With MSG_NOSIGNAL, writing to a peer that has closed fails with EPIPE instead of raising
    // SIGPIPE, which by default ends the process.
    return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

long recv_once(NativeSocket fd, std::span<std::byte> bytes) {
    return ::recv(fd, bytes.data(), bytes.size(), 0);
}

int poll_once(std::span<PollEntry> entries, int timeout_ms) {
    return ::poll(entries.data(), entries.size(), timeout_ms);
}

void shutdown_socket(NativeSocket fd, Direction direction) {
    ::shutdown(fd, direction == Direction::Send ? SHUT_WR : SHUT_RDWR);
}

}  // namespace system

Result<std::array<Socket, 2>> socket_pair() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        return std::unexpected(last_socket_error());
    }
    return std::array<Socket, 2>{Socket(fds[0]), Socket(fds[1])};
}

Result<void> set_nonblocking(NativeSocket fd, bool on) {
    int flags = fcntl(fd, F_GETFL, 0);
    // Reading the flags first and then setting them back keeps every flag other than O_NONBLOCK
    // unchanged.
    if (flags < 0 || fcntl(fd, F_SETFL, on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK) < 0) {
        return std::unexpected(last_socket_error());
    }
    return {};
}

}  // namespace tidewell::platform
