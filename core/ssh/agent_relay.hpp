#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <libssh/libssh.h>

#include "core/platform/sockets.hpp"
#include "core/ssh/agent_client.hpp"

namespace tidewell::ssh {

// Stands between libssh and the real agent so that libssh sees one chosen identity at a time:
// libssh 0.10 cannot skip certificates and gives up on the first key the agent fails to sign
// with. The relay answers identity requests with the offered identity only and forwards sign
// requests unchanged. libssh does blocking I/O on the agent socket, hence a thread.
class AgentRelay {
  public:
    // Gives libssh its end of a socket pair (libssh owns and closes it).
    [[nodiscard]] static Result<std::unique_ptr<AgentRelay>> attach(ssh_session session,
                                                                    AgentClient agent);
    ~AgentRelay();

    AgentRelay(const AgentRelay&) = delete;
    AgentRelay& operator=(const AgentRelay&) = delete;

    // The identity libssh will see on its next identity request.
    void offer(const AgentIdentity& identity);

  private:
    AgentRelay(platform::Socket own_end, AgentClient agent);
    void serve();

    platform::Socket own_end_;
    AgentClient agent_;
    std::mutex mutex_;
    std::optional<AgentIdentity> offered_;
    std::thread thread_;
};

}  // namespace tidewell::ssh
