// The Windows socket pair joins its ends through a listener that any local process can
// reach: only the connection that sends the pair's token may become the other end.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/sockets.hpp"

namespace tidewell::platform {
namespace {

using namespace std::chrono_literals;

enum class Impostor { silent, wrong_token, closes_at_once };

struct Case {
    const char* name;
    std::vector<Impostor> impostors;  // in the order they reach the listener, before ours
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

// Up to `count` bytes that arrive within `timeout`; fewer when the stream ends or stays quiet.
std::string receive_within(NativeSocket fd, std::size_t count, std::chrono::milliseconds timeout) {
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (got.size() < count) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        PollEntry entry{};
        entry.fd = fd;
        entry.events = POLLIN;
        if (left.count() <= 0 || poll_sockets(std::span(&entry, 1), int(left.count())) <= 0) {
            break;
        }
        char buffer[64];
        const int n = ::recv(fd, buffer, int(std::min(sizeof buffer, count - got.size())), 0);
        if (n <= 0) {
            break;
        }
        got.append(buffer, std::size_t(n));
    }
    return got;
}

bool send_text(NativeSocket fd, std::string_view text) {
    return ::send(fd, text.data(), int(text.size()), 0) == int(text.size());
}

// The listener drops a connection that is not ours: its reads end rather than wait.
bool was_dropped(NativeSocket fd) {
    PollEntry entry{};
    entry.fd = fd;
    entry.events = POLLIN;
    if (poll_sockets(std::span(&entry, 1), 5000) <= 0) {
        return false;
    }
    char byte = 0;
    return ::recv(fd, &byte, 1, 0) <= 0;
}

class SocketPairImpostors : public ::testing::TestWithParam<Case> {};

TEST_P(SocketPairImpostors, OnlyTheConnectionWithTheTokenBecomesTheOtherEnd) {
    std::vector<Socket> impostors;
    std::vector<Impostor> kinds;
    const auto started = std::chrono::steady_clock::now();
    auto pair = socket_pair([&](int family, const sockaddr* address, int length) {
        // The hook runs once per attempted family; the impostors go to whichever is used.
        impostors.clear();
        kinds.clear();
        for (Impostor kind : GetParam().impostors) {
            Socket s(::socket(family, SOCK_STREAM, family == AF_INET ? IPPROTO_TCP : 0));
            ASSERT_TRUE(s) << last_socket_error();
            ASSERT_EQ(::connect(s.get(), address, length), 0) << last_socket_error();
            switch (kind) {
                case Impostor::silent:
                    break;
                case Impostor::wrong_token:
                    // As long as the real token, so a length check alone cannot refuse it.
                    ASSERT_TRUE(send_text(s.get(), std::string(32, 'A')));
                    break;
                case Impostor::closes_at_once:
                    s.reset();
                    break;
            }
            impostors.push_back(std::move(s));
            kinds.push_back(kind);
        }
    });
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(pair) << pair.error();
    EXPECT_LT(took, 1500ms) << "impostors must not use up the wait for our own socket";

    auto& [a, b] = *pair;
    ASSERT_TRUE(send_text(a.get(), "ping"));
    EXPECT_EQ(receive_within(b.get(), 4, 5s), "ping");
    ASSERT_TRUE(send_text(b.get(), "pong!"));
    EXPECT_EQ(receive_within(a.get(), 5, 5s), "pong!");
    // Neither end got anything else: no token, no impostor's bytes.
    EXPECT_EQ(receive_within(a.get(), 1, 200ms), "");
    EXPECT_EQ(receive_within(b.get(), 1, 200ms), "");

    ASSERT_EQ(impostors.size(), GetParam().impostors.size());
    for (std::size_t i = 0; i < impostors.size(); ++i) {
        if (kinds[i] != Impostor::closes_at_once) {
            EXPECT_TRUE(was_dropped(impostors[i].get())) << "impostor " << i;
            EXPECT_EQ(receive_within(impostors[i].get(), 1, 100ms), "")
                << "impostor " << i << " read our bytes";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, SocketPairImpostors,
                         ::testing::Values(Case{"silent", {Impostor::silent}},
                                           Case{"wrong_token", {Impostor::wrong_token}},
                                           Case{"closes_at_once", {Impostor::closes_at_once}},
                                           Case{"all_three",
                                                {Impostor::closes_at_once, Impostor::wrong_token,
                                                 Impostor::silent}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tidewell::platform
