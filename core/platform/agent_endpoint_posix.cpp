/*
 * Connects to the SSH agent's Unix socket named by SSH_AUTH_SOCK and moves whole buffers over it
 * through the Socket member. connect must succeed before write_all or read_exact is called. Writes
 * retry interrupted sends until the span is sent. Reads wait with poll against one deadline that
 * covers the whole buffer.
 */
#include "core/platform/agent_endpoint.hpp"

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>

#include "core/platform/environment.hpp"

namespace tidewell::platform {

Result<AgentEndpoint> AgentEndpoint::connect() {
    const auto path = env_value("SSH_AUTH_SOCK");
    if (!path) {
        return std::unexpected("SSH_AUTH_SOCK is not set");
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Leaves room for sun_path's terminating NUL, so the strcpy below stays inside the field.
    if (path->size() >= sizeof(address.sun_path)) {
        return std::unexpected(std::system_category().message(ENAMETOOLONG));
    }
    std::strcpy(address.sun_path, path->c_str());
    // SOCK_CLOEXEC keeps this descriptor out of programs started by exec.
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
    // The deadline bounds the whole read, not each chunk. For example, with 500 ms and part of the
    // reply arriving after 200 ms, about 300 ms remain for the rest.
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!bytes.empty()) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        PollEntry entry{socket_.get(), POLLIN, 0};
        // With no time left, poll is skipped and ready 0 reports the timeout. An interrupted poll
        // loops back and recomputes the remaining time.
        int ready = left.count() > 0 ? poll_sockets(std::span(&entry, 1), int(left.count())) : 0;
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
        // Interrupted or would-block reads return to poll instead of failing.
        if (got < 0 && (errno == EINTR || would_block)) {
            continue;
        }
        if (got < 0) {
            return std::unexpected(last_socket_error());
        }
        // Zero bytes from recv means the agent closed the connection before the buffer filled.
        if (got == 0) {
            return std::unexpected("the agent closed the connection");
        }
        bytes = bytes.subspan(static_cast<std::size_t>(got));
    }
    return {};
}

}  // namespace tidewell::platform
