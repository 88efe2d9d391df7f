/*
 * Speaks the SSH agent protocol over the platform's agent connection. Each message is a 4-byte
 * big-endian length, then a body whose first byte is the message type. exchange writes one framed
 * request and reads one framed answer under a size bound and a per-read timeout. list_identities
 * builds on it, and parse_identities decodes key blobs and comments. identities_answer builds the
 * same answer format in the other direction, for serving a chosen list of keys.
 */
#include "core/ssh/agent_client.hpp"

#include "core/base/ssh_wire.hpp"

namespace tidewell::ssh {

namespace {

// A confirmation prompt on the agent's side (ssh-add -c) waits for the user.
constexpr auto AGENT_ANSWER_TIMEOUT = std::chrono::seconds(60);
// OpenSSH's agent refuses messages above 256 KiB; anything larger is not an answer.
constexpr std::uint32_t MAX_AGENT_MESSAGE = 256 * 1024;

// An SSH string is the body prefixed with its length, which is exactly agent framing.
std::vector<std::byte> frame(std::span<const std::byte> body) {
    WireWriter writer;
    writer.string(body);
    return writer.take();
}

}  // namespace

std::string AgentIdentity::key_type() const {
    // A key blob starts with its algorithm name as an SSH string; a blob too short to hold one
    // gives an empty type.
    WireReader reader(key_blob);
    return reader.text().value_or(std::string());
}

bool AgentIdentity::is_certificate() const {
    // An empty or unreadable type never matches, so such keys count as plain keys.
    return key_type().ends_with("-cert-v01@openssh.com");
}

Result<AgentClient> AgentClient::connect() {
    auto endpoint = platform::AgentEndpoint::connect();
    if (!endpoint) {
        return std::unexpected("Failed to connect to SSH agent: " + endpoint.error());
    }
    return AgentClient(std::move(*endpoint));
}

Result<std::vector<std::byte>> AgentClient::exchange(std::span<const std::byte> framed_message) {
    if (auto sent = endpoint_.write_all(framed_message); !sent) {
        return std::unexpected(sent.error());
    }
    std::byte header[4];
    if (auto got = endpoint_.read_exact(header, AGENT_ANSWER_TIMEOUT); !got) {
        return std::unexpected(got.error());
    }
    auto length = WireReader(header).uint32().value_or(0);
    // Zero is rejected because a body needs at least its type byte.
    if (length == 0 || length > MAX_AGENT_MESSAGE) {
        return std::unexpected("the agent sent a malformed answer");
    }
    // The header is kept, so callers get a framed message they can pass on unchanged, as the relay
    // does.
    std::vector<std::byte> answer(4 + length);
    std::copy(std::begin(header), std::end(header), answer.begin());
    if (auto got = endpoint_.read_exact(std::span(answer).subspan(4), AGENT_ANSWER_TIMEOUT); !got) {
        return std::unexpected(got.error());
    }
    return answer;
}

Result<std::vector<AgentIdentity>> AgentClient::list_identities() {
    const std::byte request[] = {std::byte{AGENTC_REQUEST_IDENTITIES}};
    auto answer = exchange(frame(request));
    if (!answer) {
        return std::unexpected("Failed to list agent keys: " + answer.error());
    }
    // exchange ensures a body of at least one byte, so body[0] is in range.
    auto body = std::span<const std::byte>(*answer).subspan(4);
    if (std::to_integer<std::uint8_t>(body[0]) != AGENT_IDENTITIES_ANSWER) {
        return std::unexpected("Failed to list agent keys: the agent refused the request");
    }
    auto identities = parse_identities(body.subspan(1));
    if (!identities) {
        return std::unexpected("Failed to list agent keys: " + identities.error());
    }
    return identities;
}

Result<std::vector<AgentIdentity>> parse_identities(std::span<const std::byte> body) {
    WireReader reader(body);
    auto count = reader.uint32();
    if (!count) {
        return std::unexpected("the agent sent a malformed answer");
    }
    std::vector<AgentIdentity> identities;
    // Each identity must read fully or the whole answer fails, so an inflated count ends at the
    // first missing blob.
    for (std::uint32_t i = 0; i < *count; ++i) {
        auto blob = reader.string();
        auto comment = reader.text();
        if (!blob || !comment) {
            return std::unexpected("the agent sent a malformed answer");
        }
        identities.push_back({std::vector<std::byte>(blob->begin(), blob->end()), *comment});
    }
    return identities;
}

std::vector<std::byte> identities_answer(std::span<const AgentIdentity> identities) {
    WireWriter body;
    body.byte(AGENT_IDENTITIES_ANSWER);
    body.uint32(static_cast<std::uint32_t>(identities.size()));
    for (const auto& identity : identities) {
        body.string(identity.key_blob);
        body.string(identity.comment);
    }
    return frame(body.bytes());
}

}  // namespace tidewell::ssh
