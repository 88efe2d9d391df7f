// The agent's answer to an identity listing, read through a real agent socket: the input is
// every byte the agent sends. Identities that parse frame back to the bytes they came from.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/ssh/agent_client.hpp"
#include "fuzz/fuzz_check.hpp"

using namespace tidewell;
using namespace tidewell::ssh;

namespace {

// The listening end of the socket SSH_AUTH_SOCK names; made once per process.
int agent_listener() {
    static const int listener = [] {
        const auto path = std::filesystem::temp_directory_path() /
                          ("tidewell-fuzz-agent-" + std::to_string(::getpid()));
        std::filesystem::remove(path);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.native().copy(address.sun_path, sizeof(address.sun_path) - 1);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        fuzz::check(fd >= 0 &&
                        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
                        ::listen(fd, 4) == 0,
                    "the fake agent socket listens");
        ::setenv("SSH_AUTH_SOCK", path.c_str(), 1);
        return fd;
    }();
    return listener;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int listener = agent_listener();
    auto client = AgentClient::connect();
    fuzz::check(client.has_value(), "the client reaches the fake agent");
    // The whole answer goes out before the request is read: it fits in the socket buffer, and
    // the client reads only after it wrote, so no thread is needed.
    const int agent = ::accept(listener, nullptr, nullptr);
    fuzz::check(agent >= 0, "the fake agent accepts");
    for (std::size_t sent = 0; sent < size;) {
        const ssize_t n = ::send(agent, data + sent, size - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            break;
        }
        sent += static_cast<std::size_t>(n);
    }
    ::shutdown(agent, SHUT_WR);
    auto identities = client->list_identities();
    ::close(agent);
    if (identities) {
        // Bytes after the last identity are not read, so the answer's length may differ.
        const auto framed = identities_answer(*identities);
        const auto sent = fuzz::as_bytes(data, size);
        fuzz::check(
            framed.size() <= size && std::equal(framed.begin() + 4, framed.end(), sent.begin() + 4),
            "identities frame back to the bytes they came from");
        for (const auto& identity : *identities) {
            (void)identity.is_certificate();
        }
    }
    return 0;
}
