/*
 * Portable socket helpers written over the per-system primitives in system::. tcp_connect resolves
 * a name and tries each address through connect_to, which makes the socket non-blocking so that
 * finish_connect can bound the connect with poll. tcp_connect then switches the winning socket
 * back to blocking and turns off Nagle. Socket owns one native handle and closes it on reset or
 * destruction. send_some, recv_some and poll_sockets absorb signal interruptions, so callers see
 * only bytes moved, would-block, or failure.
 */
#include "core/platform/sockets.hpp"

#include <memory>
#include <system_error>

#include "core/platform/sockets_system.hpp"

namespace tidewell::platform {

namespace {

std::string error_text(int code) {
    return std::system_category().message(code);
}

// Waits for a non-blocking connect to finish; returns 0 or the socket error code.
int finish_connect(NativeSocket fd, std::chrono::milliseconds timeout) {
    PollEntry entry{};
    entry.fd = fd;
    entry.events = POLLOUT;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // The remaining time is recomputed on every pass, so a wait cut short by a signal resumes
        // with only what is left. Example: with a 15000 ms timeout and an interruption after 4000
        // ms, the next poll is given about 11000 ms.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return system::timed_out_code();
        }
        int ready = poll_sockets(std::span(&entry, 1), static_cast<int>(left.count()));
        if (ready > 0) {
            break;
        }
        if (ready < 0) {
            return system::last_error_code();
        }
    }
    // Readiness says only that the connect ended; SO_ERROR says whether it succeeded, with 0 on
    // success.
    int code = 0;
    socklen_t length = sizeof(code);
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&code), &length) != 0) {
        return system::last_error_code();
    }
    return code;
}

// One connected, blocking TCP socket to `address`, or the text of why not.
Result<Socket> connect_to(const addrinfo& address, std::chrono::milliseconds timeout) {
    Socket socket(system::open_socket(address.ai_family, address.ai_socktype, address.ai_protocol));
    if (!socket) {
        return std::unexpected(last_socket_error());
    }
    // Non-blocking, so connect returns at once and the timeout can apply.
    if (auto nb = set_nonblocking(socket.get(), true); !nb) {
        return std::unexpected(nb.error());
    }
    int code = 0;
    if (::connect(socket.get(), address.ai_addr, static_cast<socklen_t>(address.ai_addrlen)) != 0) {
        code = system::last_error_code();
        // In progress means wait for the result; any other code is an immediate failure.
        code = system::is_in_progress(code) ? finish_connect(socket.get(), timeout) : code;
    }
    if (code != 0) {
        return std::unexpected(error_text(code));
    }
    // The socket is still non-blocking here; tcp_connect restores blocking mode.
    return socket;
}

// Makes `call` again while a signal interrupts it; sets would_block when it failed because
// the socket has no room or no data.
template <typename Call>
long retrying(Call call, bool& would_block) {
    for (;;) {
        const long moved = call();
        // The error code is read straight after the call, before anything else can overwrite it.
        const int code = moved < 0 ? system::last_error_code() : 0;
        if (moved < 0 && system::is_interrupted(code)) {
            continue;
        }
        // This is false on success and on any error other than would-block.
        would_block = moved < 0 && system::is_would_block(code);
        return moved;
    }
}

}  // namespace

Socket& Socket::operator=(Socket&& other) noexcept {
    // Without this guard, a self-move would close the handle it then takes back.
    if (this != &other) {
        reset();
        fd_ = other.release();
    }
    return *this;
}

// After release the destructor no longer closes the handle; the caller owns it.
NativeSocket Socket::release() {
    NativeSocket fd = fd_;
    fd_ = NO_SOCKET;
    return fd;
}

void Socket::reset() {
    if (fd_ != NO_SOCKET) {
        system::close_socket(fd_);
        fd_ = NO_SOCKET;
    }
}

std::string last_socket_error() {
    return error_text(system::last_error_code());
}

Result<void> set_nodelay(NativeSocket fd) {
    int one = 1;
    if (setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one),
                   sizeof(one)) != 0) {
        return std::unexpected(last_socket_error());
    }
    return {};
}

Result<Socket> tcp_connect(const std::string& host, std::uint16_t port,
                           std::chrono::milliseconds timeout) {
    system::start_sockets();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    std::string service = std::to_string(port);
    // getaddrinfo reports errors through its return value, not last_error_code, so a fixed text is
    // used instead.
    if (getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0 || found == nullptr) {
        return std::unexpected("could not resolve to any address");
    }
    // freeaddrinfo runs on every return path below.
    std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> addresses(found, freeaddrinfo);

    std::string last_error = "could not resolve to any address";
    for (addrinfo* at = found; at != nullptr; at = at->ai_next) {
        auto socket = connect_to(*at, timeout);
        if (!socket) {
            // Each failed address overwrites the previous error, so only the last address's error
            // is reported.
            last_error = socket.error();
            continue;
        }
        // A failure here returns at once; the remaining addresses are not tried.
        if (auto blocking = set_nonblocking(socket->get(), false); !blocking) {
            return std::unexpected(blocking.error());
        }
        (void)set_nodelay(socket->get());
        return std::move(*socket);
    }
    return std::unexpected(last_error);
}

int poll_sockets(std::span<PollEntry> entries, int timeout_ms) {
    const int ready = system::poll_once(entries, timeout_ms);
    // An interruption reports 0, the same as a timeout, so callers simply wait again.
    if (ready < 0 && system::is_interrupted(system::last_error_code())) {
        return 0;
    }
    return ready;
}

long send_some(NativeSocket fd, std::span<const std::byte> bytes, bool& would_block) {
    return retrying([&] { return system::send_once(fd, bytes); }, would_block);
}

long recv_some(NativeSocket fd, std::span<std::byte> bytes, bool& would_block) {
    return retrying([&] { return system::recv_once(fd, bytes); }, would_block);
}

void shutdown_send(NativeSocket fd) {
    system::shutdown_socket(fd, system::Direction::Send);
}

void shutdown_both(NativeSocket fd) {
    system::shutdown_socket(fd, system::Direction::Both);
}

}  // namespace tidewell::platform
