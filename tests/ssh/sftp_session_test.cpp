#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

#include "core/session/connect.hpp"
#include "core/session/remote_ops.hpp"
#include "core/session/remote_tasks.hpp"
#include "core/session/transfer_job.hpp"
#include "core/ssh/command_runner.hpp"
#include "tests/ssh/ssh_test_env.hpp"

namespace tidewell::ssh {
namespace {

using test::read_file;
using test::write_file;

class SftpSessionTest : public test::SshTest {
  protected:
    void SetUp() override {
        SshTest::SetUp();
        remote = home.path() / "remote";
        std::filesystem::create_directories(remote / "sub");
        write_file(remote / "b.txt", "bee");
        write_file(remote / "a.txt", "a");
        if (local_user) {
            test::run_process({"chown", "-R", login_user, remote.string()});
        }
    }

    // A file big enough that a transfer of it is still running when the test acts.
    std::filesystem::path big_file(std::size_t bytes) {
        auto path = home.path() / "big.bin";
        std::string block(1 << 20, '\0');
        for (std::size_t i = 0; i < block.size(); ++i) {
            block[i] = static_cast<char>((i * 2654435761u) >> 24);
        }
        std::ofstream out(path, std::ios::binary);
        for (std::size_t written = 0; written < bytes; written += block.size()) {
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
        return path;
    }

    std::filesystem::path remote;
};

TEST_F(SftpSessionTest, ConnectTaskListsTheStartingDirectoryOrFallsBackToHome) {
    auto params = params_for(authorised_key());
    auto opened = session::connect_task(params, remote.string());
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_EQ(opened->directory, remote.string());
    ASSERT_EQ(opened->entries.size(), 3u);
    EXPECT_EQ(opened->entries[0].name, "sub");
    EXPECT_TRUE(opened->entries[0].is_dir);
    EXPECT_EQ(opened->entries[1].name, "a.txt");
    EXPECT_EQ(opened->entries[2].size, 3u);

    auto fallback = session::connect_task(params, (remote / "gone").string());
    ASSERT_TRUE(fallback) << fallback.error();
    auto home_dir = run_command(*fallback->session, "pwd");
    ASSERT_TRUE(home_dir);
    EXPECT_EQ(fallback->directory + "\n", *home_dir);
}

TEST_F(SftpSessionTest, FailedLoginLeavesNoSession) {
    auto params = params_for(Credentials{Credentials::Password{"not the password"}});
    auto opened = session::connect_task(params, std::nullopt);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), "Authentication failed");
}

// The barrier: at its third progress report the transfer waits until the listing and the
// command have come back. Were they queued behind the transfer, the wait would run out.
TEST_F(SftpSessionTest, ListingAndCommandRunWhileATransferRuns) {
    auto opened = session::connect_task(params_for(authorised_key()), remote.string());
    ASSERT_TRUE(opened) << opened.error();
    auto session = opened->session;
    auto source = big_file(64 << 20);

    std::mutex mutex;
    std::condition_variable changed;
    bool others_done = false;
    bool held_until_others_done = false;
    std::promise<session::TransferEvent> finished;
    std::atomic<int> progress_events{0};
    std::thread transfer([&] {
        session::run_transfer_job(
            session, {{source.string(), (remote / "big.bin").string(), false}},
            session::TransferKind::Upload, 1, [&](session::TransferEvent event) {
                if (!std::holds_alternative<session::TransferEvent::Progress>(event.value)) {
                    finished.set_value(std::move(event));
                } else if (++progress_events == 3) {
                    std::unique_lock lock(mutex);
                    held_until_others_done = changed.wait_for(lock, std::chrono::seconds(30),
                                                              [&] { return others_done; });
                }
            });
    });
    const bool transfer_reported = test::wait_until([&] { return progress_events >= 3; });
    auto listing = transfer_reported ? session::list_dir(*session, remote.string())
                                     : Result<RemoteListing>(std::unexpected("not asked"));
    auto command = transfer_reported ? run_command(*session, "echo still here")
                                     : Result<std::string>(std::unexpected("not asked"));
    {
        std::lock_guard lock(mutex);
        others_done = true;
    }
    changed.notify_all();
    transfer.join();
    ASSERT_TRUE(transfer_reported) << "the transfer reported no progress";
    ASSERT_TRUE(listing) << listing.error();
    EXPECT_GE(listing->size(), 3u);
    ASSERT_TRUE(command) << command.error();
    EXPECT_EQ(*command, "still here\n");
    EXPECT_TRUE(held_until_others_done) << "the listing or the command waited for the transfer";
    auto result = finished.get_future();
    ASSERT_EQ(result.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    EXPECT_TRUE(std::holds_alternative<session::TransferEvent::Done>(result.get().value));
    EXPECT_EQ(read_file(remote / "big.bin"), read_file(source));
}

TEST_F(SftpSessionTest, ServerKilledMidTransferFailsTheJob) {
    auto opened = session::connect_task(params_for(authorised_key()), remote.string());
    ASSERT_TRUE(opened) << opened.error();
    auto source = big_file(64 << 20);

    std::promise<session::TransferEvent> finished;
    auto result = finished.get_future();
    std::atomic<int> progress_events{0};
    std::thread transfer([&, session = opened->session] {
        session::run_transfer_job(
            session, {{source.string(), (remote / "big.bin").string(), false}},
            session::TransferKind::Upload, 1, [&](session::TransferEvent event) {
                if (std::holds_alternative<session::TransferEvent::Progress>(event.value)) {
                    ++progress_events;
                } else {
                    finished.set_value(std::move(event));
                }
            });
    });
    ASSERT_TRUE(test::wait_until([&] { return progress_events > 2; }));
    sshd->kill_sessions();
    ASSERT_EQ(result.wait_for(std::chrono::seconds(15)), std::future_status::ready);
    transfer.join();
    auto event = result.get();
    ASSERT_TRUE(std::holds_alternative<session::TransferEvent::Failed>(event.value));
    EXPECT_FALSE(std::get<session::TransferEvent::Failed>(event.value).error.empty());

    // The session is dead for everything else too, and says so instead of hanging.
    auto listing = session::list_dir(*opened->session, remote.string());
    EXPECT_FALSE(listing);
    auto command = run_command(*opened->session, "true");
    EXPECT_FALSE(command);
}

std::size_t thread_count() {
    return static_cast<std::size_t>(
        std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                      std::filesystem::directory_iterator()));
}

TEST_F(SftpSessionTest, LastHolderLettingGoEndsTheConnection) {
    auto before = thread_count();
    {
        auto opened = session::connect_task(params_for(authorised_key()), remote.string());
        ASSERT_TRUE(opened) << opened.error();
        EXPECT_GT(thread_count(), before);
        auto copy = opened->session;
        opened->session.reset();
        EXPECT_TRUE(session::list_dir(*copy, remote.string()));
    }
    EXPECT_EQ(thread_count(), before);
    // An orderly SSH disconnect, not a dropped connection.
    EXPECT_TRUE(test::wait_until([&] { return sshd->log_count("Received disconnect") > 0; }))
        << sshd->log();
    EXPECT_EQ(sshd->log_count("Connection closed"), 0u) << sshd->log();
}

TEST_F(SftpSessionTest, DisconnectFailsLaterRequests) {
    auto opened = session::connect_task(params_for(authorised_key()), remote.string());
    ASSERT_TRUE(opened) << opened.error();
    session::disconnect(*opened->session);
    EXPECT_FALSE(session::list_dir(*opened->session, remote.string()));
    EXPECT_FALSE(run_command(*opened->session, "true"));
    EXPECT_FALSE(opened->session->connection->is_open());
}

}  // namespace
}  // namespace tidewell::ssh
