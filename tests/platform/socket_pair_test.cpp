#include "core/platform/sockets.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace tidewell::platform {
namespace {

std::span<const std::byte> bytes_of(std::string_view text) {
    return std::as_bytes(std::span(text.data(), text.size()));
}

std::string receive(NativeSocket fd, std::size_t count) {
    std::string got(count, '\0');
    std::size_t have = 0;
    while (have < count) {
        bool would_block = false;
        const long n =
            recv_some(fd, std::as_writable_bytes(std::span(got)).subspan(have), would_block);
        if (n <= 0) {
            break;
        }
        have += static_cast<std::size_t>(n);
    }
    got.resize(have);
    return got;
}

// The two ends reach each other and nothing else: what one sends, the other reads first
// (on Windows no joining token or other bytes show up), in both directions, and a
// half-close reads as end of stream.
TEST(SocketPair, EndsTalkOnlyToEachOther) {
    auto pair = socket_pair();
    ASSERT_TRUE(pair) << pair.error();
    auto& [a, b] = *pair;
    bool would_block = false;
    ASSERT_EQ(send_some(a.get(), bytes_of("ping"), would_block), 4);
    EXPECT_EQ(receive(b.get(), 4), "ping");
    ASSERT_EQ(send_some(b.get(), bytes_of("pong!"), would_block), 5);
    EXPECT_EQ(receive(a.get(), 5), "pong!");

    shutdown_send(a.get());
    std::byte rest[8];
    EXPECT_EQ(recv_some(b.get(), rest, would_block), 0);
}

TEST(SocketPair, EveryPairIsItsOwn) {
    auto first = socket_pair();
    auto second = socket_pair();
    ASSERT_TRUE(first && second);
    bool would_block = false;
    ASSERT_EQ(send_some((*first)[0].get(), bytes_of("one"), would_block), 3);
    ASSERT_EQ(send_some((*second)[0].get(), bytes_of("two"), would_block), 3);
    EXPECT_EQ(receive((*second)[1].get(), 3), "two");
    EXPECT_EQ(receive((*first)[1].get(), 3), "one");
}

}  // namespace
}  // namespace tidewell::platform
