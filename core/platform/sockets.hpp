#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "core/base/error_text.hpp"

#ifdef _WIN32
#include <winsock2.h>
#else
#include <poll.h>
#endif

namespace tidewell::platform {

#ifdef _WIN32
using NativeSocket = SOCKET;
inline constexpr NativeSocket NO_SOCKET = INVALID_SOCKET;
using PollEntry = WSAPOLLFD;
#else
using NativeSocket = int;
inline constexpr NativeSocket NO_SOCKET = -1;
using PollEntry = pollfd;
#endif

// Owns one stream socket (or, on Linux, any descriptor) and closes it.
class Socket {
  public:
    Socket() = default;
    explicit Socket(NativeSocket fd) : fd_(fd) {}
    Socket(Socket&& other) noexcept : fd_(other.release()) {}
    Socket& operator=(Socket&& other) noexcept;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    ~Socket() { reset(); }

    NativeSocket get() const { return fd_; }
    explicit operator bool() const { return fd_ != NO_SOCKET; }
    NativeSocket release();
    void reset();

  private:
    NativeSocket fd_ = NO_SOCKET;
};

// The text of the last socket error of this thread.
std::string last_socket_error();

// Two connected stream sockets (a Unix socket pair; a loopback TCP pair on Windows).
[[nodiscard]] Result<std::array<Socket, 2>> socket_pair();

#ifdef _WIN32
// The Windows pair joins through a listener any local process can reach. For tests of that
// defence: `before_connect` gets the listener's family and address before our own socket
// connects, so a test can be first at the listener.
using ListenerHook = std::function<void(int family, const sockaddr* address, int length)>;
[[nodiscard]] Result<std::array<Socket, 2>> socket_pair(const ListenerHook& before_connect);
#endif

[[nodiscard]] Result<void> set_nonblocking(NativeSocket fd, bool on);

// Small request/response traffic must not wait for Nagle's algorithm and delayed ACKs.
[[nodiscard]] Result<void> set_nodelay(NativeSocket fd);

// Resolves host (IPv6 literals unbracketed) and tries every address in order until one TCP
// connection succeeds within timeout. Fails with "could not resolve to any address" when the
// name yields no address, else with the last connect error.
[[nodiscard]] Result<Socket> tcp_connect(const std::string& host, std::uint16_t port,
                                         std::chrono::milliseconds timeout);

// poll(2) over sockets; returns the count of ready entries, 0 on timeout or when a signal
// interrupted the wait (callers wait again), -1 on error (last_socket_error() says which).
int poll_sockets(std::span<PollEntry> entries, int timeout_ms);

// Non-blocking style send/recv: bytes moved, 0 for recv at end of stream, -1 with
// would_block set when the socket has no room or no data, else -1 for a broken socket. A
// call a signal interrupts is made again here, so callers never look at errno.
long send_some(NativeSocket fd, std::span<const std::byte> bytes, bool& would_block);
long recv_some(NativeSocket fd, std::span<std::byte> bytes, bool& would_block);

// Half-closes the sending direction so the peer reads end of stream.
void shutdown_send(NativeSocket fd);

// Shuts both directions, which also wakes a thread blocked reading the socket.
void shutdown_both(NativeSocket fd);

}  // namespace tidewell::platform
