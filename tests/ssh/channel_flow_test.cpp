// Channel data reaches its reader whole and in order whenever the reader is ready for it: a
// stream started only after the command has written, and a tunnel whose reader lags behind.

#include <gtest/gtest.h>

#include <linux/sockios.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "core/platform/sockets.hpp"
#include "core/session/connect.hpp"
#include "tests/ssh/ssh_test_env.hpp"

namespace tidewell::ssh {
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

// How long data that has stopped must stay put before the test counts it as held up, rather
// than as a sender the machine did not get round to.
constexpr auto quiet = 500ms;

TEST_F(ChannelFlowTest, OutputWrittenBeforeTheStreamStartsIsDeliveredWhole) {
    // More than the channel window, so the server is left waiting until the reader starts.
    auto stream = connection->open_exec("seq 1 200000; echo end");
    ASSERT_TRUE(stream) << stream.error();
    std::string expected;
    for (int i = 1; i <= 200000; ++i) {
        expected += std::to_string(i) + "\n";
    }
    expected += "end\n";
    // The command writes until the window is used up; the server's output then stalls.
    const auto server_sent = [&] {
        std::uint64_t bytes = 0;
        for (const auto& [peer, sent] : test::tcp_sent_from(sshd->port())) {
            bytes += sent.bytes;
        }
        return bytes;
    };
    ASSERT_TRUE(test::wait_until_still(server_sent, quiet, 30s))
        << "the server's output never stalled";
    ASSERT_GT(server_sent(), 0u) << "no connection of the server to watch";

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
            {
                std::lock_guard lock(closing_);
                if (stopping_) {
                    ::close(client);
                    return;
                }
                socket_ = client;
            }
            for (std::size_t at = 0; at < bytes_.size();) {
                // In pieces, so the count shows how far the sender got.
                const std::size_t piece = std::min<std::size_t>(bytes_.size() - at, 65536);
                const ssize_t sent = ::send(client, bytes_.data() + at, piece, MSG_NOSIGNAL);
                if (sent <= 0) {
                    break;
                }
                at += static_cast<std::size_t>(sent);
                sent_ = at;
            }
            std::lock_guard lock(closing_);
            socket_ = -1;
            ::close(client);
        });
    }
    ~Sender() {
        {
            // A tunnel that stopped for good would leave the sender waiting without end; the
            // test then fails instead of hanging.
            std::lock_guard lock(closing_);
            stopping_ = true;
            ::shutdown(listener_, SHUT_RDWR);
            if (socket_ >= 0) {
                ::shutdown(socket_, SHUT_RDWR);
            }
        }
        if (thread_.joinable()) {
            thread_.join();
        }
        ::close(listener_);
    }
    std::uint16_t port() const { return port_; }

    // Where the bytes are: handed to the kernel so far, and of those still in the socket's
    // send queue (not yet taken by the other side).
    std::pair<std::size_t, int> progress() {
        std::lock_guard lock(closing_);
        int queued = 0;
        if (socket_ >= 0) {
            ::ioctl(socket_, SIOCOUTQ, &queued);
        }
        return {sent_, queued};
    }

  private:
    std::vector<std::byte> bytes_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<std::size_t> sent_ = 0;
    std::mutex closing_;  // guards socket_ and stopping_
    int socket_ = -1;
    bool stopping_ = false;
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
    // The tunnel fills up while nobody reads it: the data stops moving at both its ends.
    const auto waiting_for_the_reader = [&] {
        int unread = 0;
        ::ioctl(tunnel->get(), FIONREAD, &unread);
        return std::pair{sender.progress(), unread};
    };
    ASSERT_TRUE(test::wait_until_still(waiting_for_the_reader, quiet, 30s))
        << "the tunnel never filled up";
    ASSERT_GT(waiting_for_the_reader().second, 0) << "nothing reached the tunnel";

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
}  // namespace tidewell::ssh
