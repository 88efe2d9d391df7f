#include <algorithm>
#include <string>
#include <system_error>

#include "core/platform/sockets.hpp"
#include "core/platform/sockets_system.hpp"

// After the Winsock headers, whose types these use.
#include <afunix.h>
#include <bcrypt.h>

namespace tidewell::platform {

namespace {

// A socket pair is joined only with a peer that sends this first.
constexpr std::size_t PAIR_TOKEN_LENGTH = 32;
using PairToken = std::array<std::byte, PAIR_TOKEN_LENGTH>;
// How long impostors may keep the listener from seeing our own connecting socket, and how
// long one accepted connection has to send the token.
constexpr auto PAIR_ACCEPT_TIMEOUT = std::chrono::seconds(5);
constexpr auto PAIR_TOKEN_WAIT = std::chrono::milliseconds(500);

Result<PairToken> random_token() {
    PairToken token{};
    if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(token.data()),
                                        static_cast<ULONG>(token.size()),
                                        BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
        return std::unexpected("could not make a random token");
    }
    return token;
}

// Reads exactly `bytes` from a blocking socket before the deadline; false on anything else.
bool read_before(NativeSocket fd, std::span<std::byte> bytes,
                 std::chrono::steady_clock::time_point deadline) {
    while (!bytes.empty()) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        PollEntry entry{};
        entry.fd = fd;
        entry.events = POLLIN;
        if (left.count() <= 0 || poll_sockets(std::span(&entry, 1), int(left.count())) <= 0) {
            return false;
        }
        int got = ::recv(fd, reinterpret_cast<char*>(bytes.data()), int(bytes.size()), 0);
        if (got <= 0) {
            return false;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(got));
    }
    return true;
}

// A listener bound to a fresh address of `family` (a random socket file in the temp folder,
// or a loopback port), a socket connected to it that sends `token`, and the accepted socket
// that received it. Connections that do not send the token are closed.
Result<std::array<Socket, 2>> connected_through_listener(int family, const PairToken& token,
                                                         const ListenerHook& before_connect) {
    Socket listener(::socket(family, SOCK_STREAM, family == AF_INET ? IPPROTO_TCP : 0));
    if (!listener) {
        return std::unexpected(last_socket_error());
    }
    sockaddr_storage address{};
    int length = 0;
    std::wstring socket_file;
    if (family == AF_UNIX) {
        wchar_t folder[MAX_PATH + 1];
        const DWORD n = GetTempPathW(MAX_PATH + 1, folder);
        if (n == 0 || n > MAX_PATH) {
            return std::unexpected(
                std::system_category().message(static_cast<int>(GetLastError())));
        }
        std::wstring name = folder;
        name += L"tidewell-";
        static constexpr wchar_t hex[] = L"0123456789abcdef";
        for (std::size_t i = 0; i < 8; ++i) {
            const auto b = std::to_integer<unsigned>(token[i]);
            name += hex[b >> 4];
            name += hex[b & 15];
        }
        name += L".sock";
        // sun_path is narrow: the temp folder must be representable in the ANSI code page.
        auto& unix_address = reinterpret_cast<sockaddr_un&>(address);
        unix_address.sun_family = AF_UNIX;
        BOOL lossy = FALSE;
        const int bytes = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, name.c_str(), -1,
                                              unix_address.sun_path, sizeof(unix_address.sun_path),
                                              nullptr, &lossy);
        if (bytes == 0 || lossy) {
            return std::unexpected("the temp folder cannot hold a local socket");
        }
        socket_file = name;
        length = sizeof(sockaddr_un);
    } else {
        auto& inet_address = reinterpret_cast<sockaddr_in&>(address);
        inet_address.sin_family = AF_INET;
        inet_address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        length = sizeof(sockaddr_in);
    }
    if (::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), length) != 0) {
        return std::unexpected(last_socket_error());
    }
    // The socket file goes as soon as both ends exist; a socket bound to it keeps working.
    struct RemoveFile {
        const std::wstring& path;
        ~RemoveFile() {
            if (!path.empty()) {
                DeleteFileW(path.c_str());
            }
        }
    } remove_file{socket_file};
    if (::listen(listener.get(), 4) != 0 ||
        ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return std::unexpected(last_socket_error());
    }
    if (before_connect) {
        before_connect(family, reinterpret_cast<const sockaddr*>(&address), length);
    }
    Socket first(::socket(family, SOCK_STREAM, family == AF_INET ? IPPROTO_TCP : 0));
    if (!first || ::connect(first.get(), reinterpret_cast<sockaddr*>(&address), length) != 0) {
        return std::unexpected(last_socket_error());
    }
    if (::send(first.get(), reinterpret_cast<const char*>(token.data()), int(token.size()), 0) !=
        int(token.size())) {
        return std::unexpected(last_socket_error());
    }
    const auto deadline = std::chrono::steady_clock::now() + PAIR_ACCEPT_TIMEOUT;
    for (;;) {
        PollEntry entry{};
        entry.fd = listener.get();
        entry.events = POLLIN;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || poll_sockets(std::span(&entry, 1), int(left.count())) <= 0) {
            return std::unexpected("no local socket pair could be made");
        }
        Socket second(::accept(listener.get(), nullptr, nullptr));
        if (!second) {
            return std::unexpected(last_socket_error());
        }
        // Ours sent its token before we accepted, so the token is there at once; a peer that
        // stays silent is not waited for long.
        const auto token_deadline =
            std::min(deadline, std::chrono::steady_clock::now() + PAIR_TOKEN_WAIT);
        PairToken received{};
        if (read_before(second.get(), received, token_deadline) && received == token) {
            if (family == AF_INET) {
                (void)set_nodelay(first.get());
                (void)set_nodelay(second.get());
            }
            return std::array<Socket, 2>{std::move(first), std::move(second)};
        }
        // Someone else's connection: drop it and wait for ours.
    }
}

}  // namespace

namespace system {

void start_sockets() {
    static const bool started = [] {
        WSADATA data{};
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    static_cast<void>(started);
}

int last_error_code() {
    return WSAGetLastError();
}

bool is_would_block(int code) {
    return code == WSAEWOULDBLOCK;
}

bool is_interrupted(int code) {
    return code == WSAEINTR;
}

bool is_in_progress(int code) {
    return code == WSAEWOULDBLOCK || code == WSAEINPROGRESS;
}

int timed_out_code() {
    return WSAETIMEDOUT;
}

NativeSocket open_socket(int family, int type, int protocol) {
    // Winsock has no close-on-exec flag to give at creation.
    return ::socket(family, type, protocol);
}

void close_socket(NativeSocket fd) {
    closesocket(fd);
}

long send_once(NativeSocket fd, std::span<const std::byte> bytes) {
    return ::send(fd, reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()),
                  0);
}

long recv_once(NativeSocket fd, std::span<std::byte> bytes) {
    return ::recv(fd, reinterpret_cast<char*>(bytes.data()), static_cast<int>(bytes.size()), 0);
}

int poll_once(std::span<PollEntry> entries, int timeout_ms) {
    return WSAPoll(entries.data(), static_cast<ULONG>(entries.size()), timeout_ms);
}

void shutdown_socket(NativeSocket fd, Direction direction) {
    ::shutdown(fd, direction == Direction::Send ? SD_SEND : SD_BOTH);
}

}  // namespace system

Result<std::array<Socket, 2>> socket_pair() {
    return socket_pair(ListenerHook{});
}

Result<std::array<Socket, 2>> socket_pair(const ListenerHook& before_connect) {
    // No socketpair() on Windows: two sockets joined through a listener. Any local process
    // may connect to a listener, and this pair carries agent signatures and whole SSH
    // sessions, so the accepted peer must prove it is our own connecting socket.
    system::start_sockets();
    auto token = random_token();
    if (!token) {
        return std::unexpected(token.error());
    }
    auto pair = connected_through_listener(AF_UNIX, *token, before_connect);
    if (!pair) {
        // AF_UNIX sockets came with Windows 10 1803; older systems use loopback TCP.
        pair = connected_through_listener(AF_INET, *token, before_connect);
    }
    return pair;
}

Result<void> set_nonblocking(NativeSocket fd, bool on) {
    u_long mode = on ? 1 : 0;
    if (ioctlsocket(fd, FIONBIO, &mode) != 0) {
        return std::unexpected(last_socket_error());
    }
    return {};
}

}  // namespace tidewell::platform
