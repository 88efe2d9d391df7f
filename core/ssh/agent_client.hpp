#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "core/base/error_text.hpp"
#include "core/platform/agent_endpoint.hpp"

namespace tidewell::ssh {

// Agent protocol message numbers (draft-miller-ssh-agent).
inline constexpr std::uint8_t AGENT_FAILURE = 5;
inline constexpr std::uint8_t AGENTC_REQUEST_IDENTITIES = 11;
inline constexpr std::uint8_t AGENT_IDENTITIES_ANSWER = 12;
inline constexpr std::uint8_t AGENTC_SIGN_REQUEST = 13;

struct AgentIdentity {
    std::vector<std::byte> key_blob;
    std::string comment;

    // The algorithm name at the start of the blob, e.g. "ssh-ed25519".
    std::string key_type() const;
    bool is_certificate() const;
};

// Talks to the user's running SSH agent.
class AgentClient {
  public:
    // Fails with "Failed to connect to SSH agent: " and the reason.
    [[nodiscard]] static Result<AgentClient> connect();

    // Identities in the agent's order. Fails with "Failed to list agent keys: " and the reason.
    [[nodiscard]] Result<std::vector<AgentIdentity>> list_identities();

    // Sends one framed message (length included) and returns the framed answer.
    [[nodiscard]] Result<std::vector<std::byte>> exchange(
        std::span<const std::byte> framed_message);

  private:
    explicit AgentClient(platform::AgentEndpoint endpoint) : endpoint_(std::move(endpoint)) {}
    platform::AgentEndpoint endpoint_;
};

// The answer to REQUEST_IDENTITIES holding exactly these identities, framed.
std::vector<std::byte> identities_answer(std::span<const AgentIdentity> identities);

// Parses the body of an IDENTITIES_ANSWER (after the type byte).
[[nodiscard]] Result<std::vector<AgentIdentity>> parse_identities(std::span<const std::byte> body);

}  // namespace tidewell::ssh
