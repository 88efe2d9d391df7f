#include "core/platform/sockets.hpp"

#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#ifndef SOCK_CLOEXEC
#define SOCK_CLOEXEC 0
#endif

namespace tidewell::platform {

namespace {

int last_error_code() {
    return errno;
}
bool is_would_block(int code) {
    return code == EAGAIN || code == EWOULDBLOCK;
}
bool is_in_progress(int code) {
    return code == EINPROGRESS;
}
void close_native(NativeSocket fd) {
    ::close(fd);
}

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
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return ETIMEDOUT;
        }
        int ready = poll_sockets(std::span(&entry, 1), static_cast<int>(left.count()));
        if (ready > 0) {
            break;
        }
        if (ready < 0 && last_error_code() != EINTR) {
            return last_error_code();
        }
    }
    int code = 0;
    socklen_t length = sizeof(code);
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&code), &length) != 0) {
        return last_error_code();
    }
    return code;
}

}  // namespace

Socket& Socket::operator=(Socket&& other) noexcept {
    if (this != &other) {
        reset();
        fd_ = other.release();
    }
    return *this;
}

NativeSocket Socket::release() {
    NativeSocket fd = fd_;
    fd_ = invalid_socket;
    return fd;
}

void Socket::reset() {
    if (fd_ != invalid_socket) {
        close_native(fd_);
        fd_ = invalid_socket;
    }
}

std::string last_socket_error() {
    return error_text(last_error_code());
}

Result<std::array<Socket, 2>> socket_pair() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        return std::unexpected(last_socket_error());
    }
    return std::array<Socket, 2>{Socket(fds[0]), Socket(fds[1])};
}

Result<void> set_nonblocking(NativeSocket fd, bool on) {
    int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0 || fcntl(fd, F_SETFL, on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK) < 0) {
        return std::unexpected(last_socket_error());
    }
    return {};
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
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    std::string service = std::to_string(port);
    if (getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0 || found == nullptr) {
        return std::unexpected("could not resolve to any address");
    }
    std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> addresses(found, freeaddrinfo);

    std::string last_error = "could not resolve to any address";
    for (addrinfo* at = found; at != nullptr; at = at->ai_next) {
        Socket socket(::socket(at->ai_family, at->ai_socktype | SOCK_CLOEXEC, at->ai_protocol));
        if (!socket) {
            last_error = last_socket_error();
            continue;
        }
        if (auto nb = set_nonblocking(socket.get(), true); !nb) {
            last_error = nb.error();
            continue;
        }
        int code = 0;
        if (::connect(socket.get(), at->ai_addr, static_cast<socklen_t>(at->ai_addrlen)) != 0) {
            code = last_error_code();
            code = is_in_progress(code) ? finish_connect(socket.get(), timeout) : code;
        }
        if (code != 0) {
            last_error = error_text(code);
            continue;
        }
        if (auto blocking = set_nonblocking(socket.get(), false); !blocking) {
            return std::unexpected(blocking.error());
        }
        (void)set_nodelay(socket.get());
        return socket;
    }
    return std::unexpected(last_error);
}

int poll_sockets(std::span<PollEntry> entries, int timeout_ms) {
    return ::poll(entries.data(), entries.size(), timeout_ms);
}

long send_some(NativeSocket fd, std::span<const std::byte> bytes, bool& would_block) {
    long sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    would_block = sent < 0 && is_would_block(last_error_code());
    return sent;
}

long recv_some(NativeSocket fd, std::span<std::byte> bytes, bool& would_block) {
    long got = ::recv(fd, bytes.data(), bytes.size(), 0);
    would_block = got < 0 && is_would_block(last_error_code());
    return got;
}

void shutdown_send(NativeSocket fd) {
    ::shutdown(fd, SHUT_WR);
}

void shutdown_both(NativeSocket fd) {
    ::shutdown(fd, SHUT_RDWR);
}

}  // namespace tidewell::platform
