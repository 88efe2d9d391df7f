/*
 * Connects to the user's SSH agent and moves whole buffers over that connection, with the
 * implementation chosen at compile time. On Windows the handle is a named pipe opened with
 * CreateFileW and closed by the destructor. Elsewhere it is a Unix stream socket held in a Socket
 * member, whose own move and destruction the defaulted members use. connect must succeed before
 * write_all or read_exact is called. Each of those loops until the whole span has moved or an
 * error comes back as text.
 */
#include "core/platform/agent_endpoint.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/socket.h>
#include <sys/un.h>
#endif

namespace tidewell::platform {

#ifdef _WIN32

namespace {

constexpr wchar_t agent_pipe_name[] = L"\\\\.\\pipe\\openssh-ssh-agent";
// The agent serves one client per pipe instance; a busy pipe frees up quickly.
constexpr auto busy_retry_interval = std::chrono::milliseconds(50);
// Busy retries stop once 10 s have passed since connect began, which at 50 ms per pause is at most
// about 200 attempts.
constexpr auto busy_retry_limit = std::chrono::seconds(10);

std::string windows_error_text(DWORD code) {
    return std::system_category().message(code);
}

}  // namespace

Result<AgentEndpoint> AgentEndpoint::connect() {
    auto deadline = std::chrono::steady_clock::now() + busy_retry_limit;
    for (;;) {
        // OPEN_EXISTING requires the pipe to exist already, so a missing agent fails on the first
        // attempt.
        HANDLE pipe = CreateFileW(agent_pipe_name, GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
        if (pipe != INVALID_HANDLE_VALUE) {
            return AgentEndpoint(pipe);
        }
        DWORD code = GetLastError();
        // Only ERROR_PIPE_BUSY is retried. Any other error, or a pipe still busy past the
        // deadline, returns the last error's text.
        if (code != ERROR_PIPE_BUSY || std::chrono::steady_clock::now() >= deadline) {
            return std::unexpected(windows_error_text(code));
        }
        std::this_thread::sleep_for(busy_retry_interval);
    }
}

AgentEndpoint::AgentEndpoint(AgentEndpoint&& other) noexcept : pipe_(other.pipe_) {
    // Nulling the source keeps its destructor from closing the handle that this object now owns.
    other.pipe_ = nullptr;
}

AgentEndpoint& AgentEndpoint::operator=(AgentEndpoint&& other) noexcept {
    // Swapping hands this object's old handle to other, whose destructor then closes it.
    std::swap(pipe_, other.pipe_);
    return *this;
}

AgentEndpoint::~AgentEndpoint() {
    if (pipe_ != nullptr) {
        CloseHandle(static_cast<HANDLE>(pipe_));
    }
}

Result<void> AgentEndpoint::write_all(std::span<const std::byte> bytes) {
    while (!bytes.empty()) {
        DWORD written = 0;
        // WriteFile may move fewer bytes than asked, so the span advances by written and the rest
        // is sent again.
        if (!WriteFile(static_cast<HANDLE>(pipe_), bytes.data(), static_cast<DWORD>(bytes.size()),
                       &written, nullptr)) {
            return std::unexpected(windows_error_text(GetLastError()));
        }
        bytes = bytes.subspan(written);
    }
    return {};
}

Result<void> AgentEndpoint::read_exact(std::span<std::byte> bytes, std::chrono::milliseconds) {
    while (!bytes.empty()) {
        DWORD got = 0;
        if (!ReadFile(static_cast<HANDLE>(pipe_), bytes.data(), static_cast<DWORD>(bytes.size()),
                      &got, nullptr)) {
            return std::unexpected(windows_error_text(GetLastError()));
        }
        // A successful read of zero bytes is taken as the agent closing its end; without this
        // check the loop would never end.
        if (got == 0) {
            return std::unexpected("the agent closed the connection");
        }
        bytes = bytes.subspan(got);
    }
    return {};
}

#else

Result<AgentEndpoint> AgentEndpoint::connect() {
    const char* path = std::getenv("SSH_AUTH_SOCK");
    // An empty value counts as unset.
    if (path == nullptr || *path == '\0') {
        return std::unexpected("SSH_AUTH_SOCK is not set");
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path needs room for the terminating NUL. With a 108-byte sun_path, as on Linux, a
    // 107-character path fits and a 108-character one is rejected.
    if (std::strlen(path) >= sizeof(address.sun_path)) {
        return std::unexpected(std::system_category().message(ENAMETOOLONG));
    }
    std::strcpy(address.sun_path, path);
    // SOCK_CLOEXEC keeps the agent socket out of any program this process later executes.
    Socket socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket) {
        return std::unexpected(last_socket_error());
    }
    if (::connect(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        return std::unexpected(last_socket_error());
    }
    return AgentEndpoint(std::move(socket));
}

AgentEndpoint::AgentEndpoint(AgentEndpoint&&) noexcept = default;
AgentEndpoint& AgentEndpoint::operator=(AgentEndpoint&&) noexcept = default;
AgentEndpoint::~AgentEndpoint() = default;

Result<void> AgentEndpoint::write_all(std::span<const std::byte> bytes) {
    while (!bytes.empty()) {
        bool would_block = false;
        long sent = send_some(socket_.get(), bytes, would_block);
        if (sent < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(last_socket_error());
        }
        bytes = bytes.subspan(static_cast<std::size_t>(sent));
    }
    return {};
}

Result<void> AgentEndpoint::read_exact(std::span<std::byte> bytes,
                                       std::chrono::milliseconds timeout) {
    // One deadline covers the whole read. For example, with a 500 ms timeout and 10 of 40 bytes
    // arriving after 200 ms, about 300 ms remain for the rest.
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!bytes.empty()) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        PollEntry entry{socket_.get(), POLLIN, 0};
        // Once no time is left, poll is skipped and ready stays 0, which reports the timeout.
        int ready = left.count() > 0 ? poll_sockets(std::span(&entry, 1), int(left.count())) : 0;
        // An interrupted poll loops back and recomputes the remaining time.
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready < 0) {
            return std::unexpected(last_socket_error());
        }
        if (ready == 0) {
            return std::unexpected("the agent did not answer in time");
        }
        bool would_block = false;
        long got = recv_some(socket_.get(), bytes, would_block);
        // Interrupted or would-block reads go back to polling instead of failing.
        if (got < 0 && (errno == EINTR || would_block)) {
            continue;
        }
        if (got < 0) {
            return std::unexpected(last_socket_error());
        }
        // recv returning 0 means the agent closed the connection before the buffer was full.
        if (got == 0) {
            return std::unexpected("the agent closed the connection");
        }
        bytes = bytes.subspan(static_cast<std::size_t>(got));
    }
    return {};
}

#endif

}  // namespace tidewell::platform
