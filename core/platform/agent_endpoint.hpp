#pragma once

#include <chrono>
#include <cstddef>
#include <span>

#include "core/base/error_text.hpp"
#include "core/platform/sockets.hpp"

namespace tidewell::platform {

// A connection to the user's SSH agent: the Unix socket named by SSH_AUTH_SOCK, or the
// OpenSSH agent's named pipe on Windows. Blocking reads and writes of whole buffers.
class AgentEndpoint {
  public:
    // Fails with the system's text (or a short reason when SSH_AUTH_SOCK is unset).
    [[nodiscard]] static Result<AgentEndpoint> connect();

    AgentEndpoint(AgentEndpoint&&) noexcept;
    AgentEndpoint& operator=(AgentEndpoint&&) noexcept;
    AgentEndpoint(const AgentEndpoint&) = delete;
    AgentEndpoint& operator=(const AgentEndpoint&) = delete;
    ~AgentEndpoint();

    [[nodiscard]] Result<void> write_all(std::span<const std::byte> bytes);
    // Fails when the agent stays silent longer than timeout or closes the connection.
    [[nodiscard]] Result<void> read_exact(std::span<std::byte> bytes,
                                          std::chrono::milliseconds timeout);

  private:
#ifdef _WIN32
    explicit AgentEndpoint(void* pipe) : pipe_(pipe) {}
    void* pipe_ = nullptr;
#else
    explicit AgentEndpoint(Socket socket) : socket_(std::move(socket)) {}
    Socket socket_;
#endif
};

}  // namespace tidewell::platform
