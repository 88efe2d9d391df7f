// Channel data reaches its reader whole and in order whenever the reader is ready for it: a
// stream started only after the command has written, and a tunnel whose reader lags behind.

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "core/platform/sockets.hpp"
#include "core/session/connect.hpp"
#include "tests/ssh/ssh_test_env.hpp"

namespace tidewell {
namespace {

using namespace std::chrono_literals;

std::vector<std::byte> pattern(std::size_t size) {
    std::vector<std::byte> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = std::byte(static_cast<unsigned char>(i * 131 + (i >> 12)));
    }
    return bytes;
}

using ChannelFlowTest = test::ConnectedSshTest;

TEST_F(ChannelFlowTest, OutputWrittenBeforeTheStreamStartsIsDeliveredWhole) {
    // More than the channel window, so the server is left waiting until the reader starts.
    auto stream = connection->open_exec("seq 1 200000; echo end");
    ASSERT_TRUE(stream) << stream.error();
    std::string expected;
    for (int i = 1; i <= 200000; ++i) {
        expected += std::to_string(i) + "\n";
    }
    expected += "end\n";
    std::this_thread::sleep_for(500ms);  // the command has written all the window allows

    std::mutex mutex;
    std::condition_variable changed;
    std::string received;
    bool closed = false;
    (*stream)->start(
        [&](std::span<const std::byte> data) {
            std::lock_guard lock(mutex);
            received.append(reinterpret_cast<const char*>(data.data()), data.size());
        },
        [&](const ErrorText&) {
            std::lock_guard lock(mutex);
            closed = true;
            changed.notify_all();
        });
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, 30s, [&] { return closed; }))
        << received.size() << " of " << expected.size() << " bytes";
    EXPECT_EQ(received.size(), expected.size());
    EXPECT_TRUE(received == expected);
}

// A TCP server on loopback that sends `bytes` to the first client and closes.
class Sender {
  public:
    explicit Sender(std::vector<std::byte> bytes) : bytes_(std::move(bytes)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(listener_, 1) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ADD_FAILURE() << "no listener on loopback";
            return;
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] {
            const int client = ::accept(listener_, nullptr, nullptr);
            if (client < 0) {
                return;
            }
            for (std::size_t at = 0; at < bytes_.size();) {
                const ssize_t sent = ::send(client, bytes_.data() + at, bytes_.size() - at, 0);
                if (sent <= 0) {
                    break;
                }
                at += static_cast<std::size_t>(sent);
            }
            ::close(client);
        });
    }
    ~Sender() {
        if (thread_.joinable()) {
            thread_.join();
        }
        ::close(listener_);
    }
    std::uint16_t port() const { return port_; }

  private:
    std::vector<std::byte> bytes_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::thread thread_;
};

TEST_F(ChannelFlowTest, ATunnelWhoseReaderLagsDeliversEveryByteInOrder) {
    // Several times what the tunnel buffers before it stops reading the channel.
    const auto sent = pattern(9 * 1024 * 1024 + 5);
    Sender sender(sent);
    auto tunnel = connection->open_tunnel("127.0.0.1", sender.port());
    ASSERT_TRUE(tunnel) << tunnel.error();
    const timeval wait_at_most{30, 0};  // a tunnel that never ends fails the test
    ::setsockopt(tunnel->get(), SOL_SOCKET, SO_RCVTIMEO, &wait_at_most, sizeof(wait_at_most));
    std::this_thread::sleep_for(500ms);  // the tunnel fills up while nobody reads it

    std::vector<std::byte> received;
    std::vector<std::byte> piece(50000);
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline) {
        const ssize_t got = ::recv(tunnel->get(), piece.data(), piece.size(), 0);
        if (got <= 0) {
            break;
        }
        received.insert(received.end(), piece.begin(), piece.begin() + got);
        if (received.size() < 2 * 1024 * 1024) {
            std::this_thread::sleep_for(1ms);  // a slow reader at first
        }
    }
    EXPECT_EQ(received.size(), sent.size());
    EXPECT_TRUE(received == sent);
}

}  // namespace
}  // namespace tidewell
