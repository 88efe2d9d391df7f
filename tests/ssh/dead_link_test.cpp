// A link that stops carrying packets decides nothing: transfers fail after the request
// timeout, and disconnecting returns, because no I/O thread ever waits on the network.

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "core/platform/sockets.hpp"
#include "core/session/connect.hpp"
#include "core/session/transfer_job.hpp"
#include "core/sftp/sftp_client.hpp"
#include "tests/ssh/ssh_test_env.hpp"

namespace tidewell::ssh {
namespace {

using namespace std::chrono_literals;

// Runs `work` on a thread of its own and waits at most `limit` for it. The thread is let go
// when it overruns, so a hang fails the test instead of stopping the run.
bool finishes_within(std::chrono::milliseconds limit, std::function<void()> work) {
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    std::thread([done, work = std::move(work)] {
        work();
        done->set_value();
    }).detach();
    return finished.wait_for(limit) == std::future_status::ready;
}

// A 1 GiB file that takes no disk space.
std::filesystem::path sparse_source(const std::filesystem::path& dir) {
    auto path = dir / "big.bin";
    { std::ofstream(path) << ""; }
    std::filesystem::resize_file(path, 1ull << 30);
    return path;
}

struct RunningUploads {
    std::vector<std::future<void>> started;       // each job's first progress
    std::vector<std::future<std::string>> ended;  // "Failed: <text>" or "Done"
};

// Several uploads at once keep a connection's send side full, as a busy session's is. Each
// job runs on a thread of its own that is let go, so a hang fails the test instead of
// stopping the run; a job's session reference goes before its outcome is told.
RunningUploads start_uploads(const session::SessionPtr& session,
                             const std::filesystem::path& source, int count) {
    RunningUploads uploads;
    for (int i = 0; i < count; ++i) {
        auto first_progress = std::make_shared<std::promise<void>>();
        auto outcome = std::make_shared<std::promise<std::string>>();
        uploads.started.push_back(first_progress->get_future());
        uploads.ended.push_back(outcome->get_future());
        session::TransferItem item{source.string(), "big" + std::to_string(i) + ".bin", false};
        std::thread([session, item, first_progress, outcome]() mutable {
            bool progressed = false;
            std::string text = "no final event";
            session::run_transfer_job(
                std::move(session), {item}, session::TransferKind::Upload, 1,
                [&](session::TransferEvent event) {
                    if (std::holds_alternative<session::TransferEvent::Progress>(event.value)) {
                        if (!std::exchange(progressed, true)) {
                            first_progress->set_value();
                        }
                    } else if (auto* failed =
                                   std::get_if<session::TransferEvent::Failed>(&event.value)) {
                        text = "Failed: " + failed->error;
                    } else {
                        text = "Done";
                    }
                });
            outcome->set_value(text);
        }).detach();
    }
    return uploads;
}

// Disconnects and lets go of the last reference, which ends the connection and joins its
// I/O thread.
bool session_lets_go_within(std::chrono::milliseconds limit, session::SessionPtr session) {
    return finishes_within(limit, [session = std::move(session)]() mutable {
        session::disconnect(*session);
        session.reset();
    });
}

// An SFTP session over `connection` whose requests wait `request_timeout` for their answer.
session::SessionPtr sftp_session(std::shared_ptr<SshConnection> connection,
                                 std::chrono::milliseconds request_timeout) {
    auto stream = connection->open_subsystem("sftp");
    EXPECT_TRUE(stream) << stream.error();
    if (!stream) {
        return nullptr;
    }
    auto sftp = sftp::start_sftp(std::move(*stream), request_timeout);
    EXPECT_TRUE(sftp) << sftp.error();
    if (!sftp) {
        return nullptr;
    }
    return std::make_shared<const session::RemoteSession>(
        session::RemoteSession{*sftp, std::move(connection)});
}

// The server sits in a network namespace of its own, reached over a veth pair; the
// namespace's firewall can then make the link go silent in the middle of transfers.
class DeadLinkTest : public test::SshTest {
  protected:
    // Long enough that no request times out while the link still works, slow as it is and
    // however loaded the machine.
    static constexpr std::chrono::milliseconds request_timeout = 10s;
    // Time for the jobs to see their timeout and report it on a loaded machine: seconds, but
    // less than a second request timeout, so work that waits twice fails the test.
    static constexpr std::chrono::milliseconds report_slack = request_timeout / 2;

    void SetUp() override {
        if (!test::running_as_root()) {
            GTEST_SKIP() << "the dead link test builds a network namespace; run as root";
        }
        auto ns = test::NetworkNamespace::create();
        ASSERT_TRUE(ns) << ns.error();
        netns = std::move(*ns);
        SshTest::SetUp();
    }

    test::SshdOptions sshd_options() override {
        return {netns->ns_address(), 2222, {}, netns->name()};
    }

    // Once packets stop, every request in flight fails after the request timeout and each
    // transfer ends there; disconnecting and releasing the session then return at once.
    void uploads_end_and_the_session_lets_go(const ConnectParams& params) {
        const auto source = sparse_source(keys.path());
        // A slow link, as real ones are next to loopback: the kernel then keeps the socket's
        // send buffer smaller than the data a session may have under way.
        auto slowed = netns->limit_rate("8mbit");
        ASSERT_TRUE(slowed) << slowed.error();
        auto connection = session::connect_ssh(params);
        ASSERT_TRUE(connection) << connection.error();
        auto session = sftp_session(std::move(*connection), request_timeout);
        ASSERT_TRUE(session);

        auto uploads = start_uploads(session, source, 4);
        for (auto& started : uploads.started) {
            ASSERT_EQ(started.wait_for(60s), std::future_status::ready);
        }
        auto dropped = netns->drop_all_traffic();
        ASSERT_TRUE(dropped) << dropped.error();

        // Every request in flight was sent before the drop, so each job's timeout ends within
        // one request timeout from here.
        const auto deadline = std::chrono::steady_clock::now() + request_timeout + report_slack;
        for (auto& ended : uploads.ended) {
            ASSERT_EQ(ended.wait_until(deadline), std::future_status::ready);
            EXPECT_EQ(ended.get(), "Failed: Timeout");
        }
        EXPECT_TRUE(session_lets_go_within(5s, std::move(session)));
    }

    std::unique_ptr<test::NetworkNamespace> netns;
};

TEST_F(DeadLinkTest, Direct) {
    uploads_end_and_the_session_lets_go(params_for(authorised_key()));
}

// The target's transport is then a local socket pair pumped by the jump connection's I/O
// thread.
TEST_F(DeadLinkTest, ThroughAJumpHost) {
    auto key = authorised_key();
    auto params = params_for(key);
    params.jump = JumpParams{sshd->address(), sshd->port(), login_user, key};
    uploads_end_and_the_session_lets_go(params);
}

// Carries a connection's bytes between one end of a socket pair and sshd's TCP port, and
// freezes (moves nothing more, closes nothing) once `freeze_after` bytes went to the server:
// a link that dies in the middle of a write. The connection's end gets the smallest send
// buffer, so nearly every write of the connection waits for the relay to drain it.
class FreezingRelay {
  public:
    FreezingRelay(platform::Socket relay_end, platform::Socket server, std::size_t freeze_after)
        : relay_end_(std::move(relay_end)),
          server_(std::move(server)),
          freeze_after_(freeze_after),
          thread_([this] { pump(); }) {}
    ~FreezingRelay() {
        stop_ = true;
        thread_.join();
    }

    bool frozen() const { return frozen_; }

  private:
    void pump() {
        std::byte buffer[16384];
        std::size_t to_server = 0;
        while (!stop_) {
            if (frozen_) {
                std::this_thread::sleep_for(10ms);
                continue;
            }
            pollfd fds[2] = {{relay_end_.get(), POLLIN, 0}, {server_.get(), POLLIN, 0}};
            if (::poll(fds, 2, 50) <= 0) {
                continue;
            }
            for (int i = 0; i < 2 && !frozen_; ++i) {
                if (fds[i].revents == 0) {
                    continue;
                }
                const int from = i == 0 ? relay_end_.get() : server_.get();
                const int to = i == 0 ? server_.get() : relay_end_.get();
                std::size_t room = sizeof(buffer);
                if (i == 0) {
                    room = std::min(room, freeze_after_ - to_server);
                }
                const long got = ::recv(from, buffer, room, 0);
                if (got <= 0) {
                    return;
                }
                for (long sent = 0; sent < got;) {
                    const long n = ::send(to, buffer + sent, got - sent, MSG_NOSIGNAL);
                    if (n <= 0) {
                        return;
                    }
                    sent += n;
                }
                if (i == 0 && (to_server += got) >= freeze_after_) {
                    frozen_ = true;
                }
            }
        }
    }

    platform::Socket relay_end_;
    platform::Socket server_;
    std::size_t freeze_after_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> frozen_{false};
    std::thread thread_;
};

class StalledTransportTest : public test::SshTest {
  protected:
    // The transfers must end by the disconnect, not by a timeout: no request times out while
    // the test waits for the relay and the socket, however loaded the machine.
    static constexpr std::chrono::milliseconds request_timeout = 60s;
};

// The link dies while the I/O thread hands libssh's output to the socket. Disconnecting ends
// the transfers in flight at once ("SFTP session closed"), and letting go of the session
// returns: the I/O thread was not left inside a send() that can never finish.
TEST_F(StalledTransportTest, DisconnectReturnsWhenTheLinkDiesMidWrite) {
    const auto source = sparse_source(keys.path());
    auto pair = platform::socket_pair();
    ASSERT_TRUE(pair) << pair.error();
    const int smallest = 1;  // the kernel rounds it up to its minimum
    ASSERT_EQ(::setsockopt((*pair)[0].get(), SOL_SOCKET, SO_SNDBUF, &smallest, sizeof(smallest)),
              0);
    auto server = platform::tcp_connect(sshd->address(), sshd->port(), 10s);
    ASSERT_TRUE(server) << server.error();
    FreezingRelay relay(std::move((*pair)[1]), std::move(*server), 4 * 1024 * 1024 + 12345);
    const int connection_end = (*pair)[0].get();

    auto connection = session::open_connection(std::move((*pair)[0]), sshd->address(), sshd->port(),
                                               login_user, authorised_key());
    ASSERT_TRUE(connection) << connection.error();
    auto session = sftp_session(std::move(*connection), request_timeout);
    ASSERT_TRUE(session);

    auto uploads = start_uploads(session, source, 16);
    ASSERT_TRUE(test::wait_until([&] { return relay.frozen(); }, 60s));
    // The I/O thread runs into the full socket: the connection's end takes nothing more. The
    // requests stuck behind the relay all wait longer than this.
    ASSERT_TRUE(test::wait_until(
        [&] {
            pollfd end{connection_end, POLLOUT, 0};
            return ::poll(&end, 1, 0) == 0;
        },
        request_timeout / 2));

    session::disconnect(*session);
    for (auto& ended : uploads.ended) {
        ASSERT_EQ(ended.wait_for(5s), std::future_status::ready);
        EXPECT_EQ(ended.get(), "Failed: SFTP session closed");
    }
    EXPECT_TRUE(session_lets_go_within(5s, std::move(session)));
}

}  // namespace
}  // namespace tidewell::ssh
