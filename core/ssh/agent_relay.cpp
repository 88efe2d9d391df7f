/*
 * Gives a libssh session an agent that shows only one chosen identity. attach hands one end of a
 * socket pair to libssh as its agent socket and keeps the other end, served by a thread started in
 * the constructor. The thread answers identity listings from `offered_`, forwards signing requests
 * to the real agent and refuses everything else; offer may change the identity at any time under
 * the mutex. The destructor shuts the socket down to end the blocking read, then joins the thread.
 */
#include "core/ssh/agent_relay.hpp"

#include "core/base/ssh_wire.hpp"
#include "core/ssh/ssh_handles.hpp"

namespace tidewell::ssh {

namespace {

constexpr std::uint32_t MAX_REQUEST = 256 * 1024;

// Zero (peer closed) or an error ends the loop; partial receives continue where they stopped.
bool read_exact(platform::NativeSocket fd, std::span<std::byte> bytes) {
    while (!bytes.empty()) {
        bool would_block = false;
        long got = platform::recv_some(fd, bytes, would_block);
        if (got <= 0) {
            return false;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(got));
    }
    return true;
}

bool write_all(platform::NativeSocket fd, std::span<const std::byte> bytes) {
    while (!bytes.empty()) {
        bool would_block = false;
        long sent = platform::send_some(fd, bytes, would_block);
        if (sent <= 0) {
            return false;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(sent));
    }
    return true;
}

std::vector<std::byte> failure_answer() {
    WireWriter writer;
    const std::byte body[] = {std::byte{AGENT_FAILURE}};
    writer.string(body);
    return writer.take();
}

}  // namespace

Result<std::unique_ptr<AgentRelay>> AgentRelay::attach(ssh_session session, AgentClient agent) {
    auto pair = platform::socket_pair();
    if (!pair) {
        return std::unexpected("Failed to connect to SSH agent: " + pair.error());
    }
    if (ssh_set_agent_socket(session, (*pair)[0].get()) != SSH_OK) {
        return std::unexpected("Failed to connect to SSH agent: " + libssh_error_text(session));
    }
    (*pair)[0].release();
    return std::unique_ptr<AgentRelay>(new AgentRelay(std::move((*pair)[1]), std::move(agent)));
}

AgentRelay::AgentRelay(platform::Socket own_end, AgentClient agent)
    : own_end_(std::move(own_end)), agent_(std::move(agent)) {
    // The thread starts last, once both members it uses are in place.
    thread_ = std::thread([this] { serve(); });
}

AgentRelay::~AgentRelay() {
    // Ending our side wakes the blocked read; libssh's end stays with the session.
    platform::shutdown_both(own_end_.get());
    thread_.join();
}

void AgentRelay::offer(const AgentIdentity& identity) {
    std::lock_guard lock(mutex_);
    offered_ = identity;
}

void AgentRelay::serve() {
    const auto fd = own_end_.get();
    for (;;) {
        std::byte header[4];
        if (!read_exact(fd, header)) {
            return;
        }
        auto length = WireReader(header).uint32().value_or(0);
        // A bad length ends the relay, since the stream's message boundaries can no longer be
        // found.
        if (length == 0 || length > MAX_REQUEST) {
            return;
        }
        // The header is kept so a signing request can go to the real agent byte for byte.
        std::vector<std::byte> message(4 + length);
        std::copy(std::begin(header), std::end(header), message.begin());
        if (!read_exact(fd, std::span(message).subspan(4))) {
            return;
        }
        std::vector<std::byte> answer;
        switch (std::to_integer<std::uint8_t>(message[4])) {
            case AGENTC_REQUEST_IDENTITIES: {
                std::lock_guard lock(mutex_);
                answer =
                    offered_ ? identities_answer(std::span(&*offered_, 1)) : identities_answer({});
                break;
            }
            case AGENTC_SIGN_REQUEST: {
                auto signed_answer = agent_.exchange(message);
                // Any error from the real agent becomes a plain FAILURE answer, so libssh gets a
                // reply either way.
                answer = signed_answer ? std::move(*signed_answer) : failure_answer();
                break;
            }
            default:
                answer = failure_answer();
        }
        // A failed write ends the thread, and the destructor's join then returns at once.
        if (!write_all(fd, answer)) {
            return;
        }
    }
}

}  // namespace tidewell::ssh
