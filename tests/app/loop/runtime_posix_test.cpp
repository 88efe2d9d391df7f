#include "ui/app/loop/runtime.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/base/byte_stream.hpp"
#include "core/sftp/process_stream.hpp"
#include "core/sftp/sftp_client.hpp"
#include "tests/sftp/scripted_server.hpp"
#include "tests/sftp/sftp_server_fixture.hpp"

namespace tidewell::app {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using tidewell::testing::open_server_session;
using tidewell::testing::pattern_bytes;
using tidewell::testing::read_file;
using tidewell::testing::TempDir;
using tidewell::testing::write_file;

// Generous: only a broken runtime ever waits this long.
constexpr auto WAIT_LIMIT = std::chrono::seconds(20);

// The loop's side of `post`: every message in arrival order. `on_post` runs on the posting
// worker after the message is recorded, so a test can hold a worker inside post.
class Inbox {
  public:
    std::function<void(Message)> poster() {
        return [this](Message message) {
            std::optional<Message> seen;
            if (on_post) {
                seen = message;
            }
            {
                std::lock_guard lock(mutex_);
                messages_.push_back(std::move(message));
            }
            changed_.notify_all();
            if (seen) {
                on_post(*seen);
            }
        };
    }

    std::vector<Message> messages_snapshot() const {
        std::lock_guard lock(mutex_);
        return messages_;
    }

    // Waits until `done` holds for the messages so far; false when the wait limit passed.
    bool wait_until(const std::function<bool(const std::vector<Message>&)>& done) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, WAIT_LIMIT, [&] { return done(messages_); });
    }

    template <typename T>
    std::optional<T> wait_for() {
        std::optional<T> found;
        wait_until([&](const std::vector<Message>& messages) {
            for (const auto& m : messages) {
                if (const auto* hit = std::get_if<T>(&m)) {
                    found = *hit;
                    return true;
                }
            }
            return false;
        });
        return found;
    }

    std::function<void(const Message&)> on_post;

  private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Message> messages_;
};

template <typename T>
std::ptrdiff_t index_of(const std::vector<Message>& messages) {
    auto it = std::ranges::find_if(messages,
                                   [](const Message& m) { return std::holds_alternative<T>(m); });
    return it == messages.end() ? -1 : it - messages.begin();
}

std::vector<std::string> names_of(const RemoteListing& entries) {
    std::vector<std::string> names;
    for (const auto& e : entries) {
        names.push_back(e.name);
    }
    return names;
}

// Message kinds that end a transfer.
bool ends_transfer(const Message& m) {
    return std::holds_alternative<msg::TransferFinished>(m) ||
           std::holds_alternative<msg::TransferFailed>(m);
}

constexpr std::uint64_t TAB = 7;

class RuntimeTest : public ::testing::Test {
  protected:
    std::string remote(const std::string& name) const { return server_dir_ / name; }
    std::string local(const std::string& name) const { return local_dir_ / name; }

    TempDir server_dir_;
    TempDir local_dir_;
    session::SessionPtr session_ = open_server_session(server_dir_.path());
    Inbox inbox_;
    // Declared last: its destructor waits for the workers before the rest goes away.
    Runtime runtime_{inbox_.poster(), std::chrono::seconds(10)};
};

TEST_F(RuntimeTest, ListingArrivesSortedForItsTab) {
    for (const char* name : {"b", "A", "a"}) {
        write_file(server_dir_.path() / name, "x");
    }
    std::filesystem::create_directory(server_dir_.path() / "dir2");
    std::filesystem::create_directory(server_dir_.path() / "Dir1");

    runtime_.spawn(task::ListRemote{TAB, session_, server_dir_.path().string()});

    auto listed = inbox_.wait_for<msg::RemoteListed>();
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->tab_id, TAB);
    EXPECT_EQ(listed->path, server_dir_.path().string());
    EXPECT_THAT(names_of(listed->entries), ElementsAre("Dir1", "dir2", "A", "a", "b"));
}

TEST_F(RuntimeTest, HomeListsTheServersStartDirectory) {
    write_file(server_dir_.path() / "here", "x");
    runtime_.spawn(task::RemoteHome{TAB, session_});

    auto listed = inbox_.wait_for<msg::RemoteListed>();
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->tab_id, TAB);
    EXPECT_EQ(listed->path, std::filesystem::canonical(server_dir_.path()).string());
    EXPECT_THAT(names_of(listed->entries), ElementsAre("here"));
}

TEST_F(RuntimeTest, FailedListingEndsInListFailed) {
    runtime_.spawn(task::ListRemote{TAB, session_, remote("missing")});

    ASSERT_TRUE(inbox_.wait_until([](const auto& m) { return !m.empty(); }));
    const auto messages = inbox_.messages_snapshot();
    ASSERT_EQ(messages.size(), 1u);
    const auto* failed = std::get_if<msg::ListFailed>(&messages[0]);
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->tab_id, TAB);
    EXPECT_THAT(failed->error, HasSubstr("No such file"));
}

TEST_F(RuntimeTest, NewDirectoryListsThePaneDirectoryOrFailsAsAnOperation) {
    std::filesystem::create_directory(server_dir_.path() / "pane");
    const std::string pane = remote("pane");

    runtime_.spawn(task::MakeRemoteDir{TAB, session_, pane + "/new", pane});
    auto listed = inbox_.wait_for<msg::RemoteListed>();
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->tab_id, TAB);
    EXPECT_EQ(listed->path, pane);
    ASSERT_EQ(listed->entries.size(), 1u);
    EXPECT_EQ(listed->entries[0].name, "new");
    EXPECT_TRUE(listed->entries[0].is_dir);

    // The same directory again: the server refuses, and the failure is an operation's.
    runtime_.spawn(task::MakeRemoteDir{TAB, session_, pane + "/new", pane});
    auto failed = inbox_.wait_for<msg::OperationFailed>();
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->tab_id, TAB);
    EXPECT_FALSE(failed->error.empty());
}

TEST_F(RuntimeTest, UploadStreamsProgressInOrderThenOneFinished) {
    // Three 256 KiB chunks and a bit, so several progress messages must keep their order.
    const std::string content = pattern_bytes(3 * 262144 + 1000);
    write_file(local_dir_.path() / "big.bin", content);

    runtime_.spawn(
        task::Transfer{TAB,
                       session_,
                       {session::TransferItem{local("big.bin"), remote("big.bin"), false}},
                       session::TransferKind::Upload,
                       1});

    ASSERT_TRUE(
        inbox_.wait_until([](const auto& m) { return !m.empty() && ends_transfer(m.back()); }));
    const auto messages = inbox_.messages_snapshot();
    const auto* finished = std::get_if<msg::TransferFinished>(&messages.back());
    ASSERT_NE(finished, nullptr);
    EXPECT_EQ(finished->tab_id, TAB);
    EXPECT_EQ(finished->summary, "Uploaded 1 item(s)");

    // One message per chunk, then the file's finish, in the order they happened.
    std::vector<std::uint64_t> done;
    for (std::size_t i = 0; i + 1 < messages.size(); ++i) {
        const auto* progress = std::get_if<msg::TransferProgress>(&messages[i]);
        ASSERT_NE(progress, nullptr) << "message " << i;
        EXPECT_EQ(progress->tab_id, TAB);
        EXPECT_EQ(progress->total, 787432u);
        done.push_back(progress->done);
    }
    EXPECT_EQ(done, (std::vector<std::uint64_t>{262144, 524288, 786432, 787432, 787432}));
    EXPECT_EQ(read_file(server_dir_.path() / "big.bin"), content);
}

TEST_F(RuntimeTest, FailedTransferEndsInOneTransferFailed) {
    runtime_.spawn(task::Transfer{TAB,
                                  session_,
                                  {session::TransferItem{local("got"), remote("missing"), false}},
                                  session::TransferKind::Download,
                                  1});

    auto failed = inbox_.wait_for<msg::TransferFailed>();
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->tab_id, TAB);
    EXPECT_THAT(failed->error, HasSubstr("No such file"));
    const auto messages = inbox_.messages_snapshot();
    EXPECT_EQ(std::ranges::count_if(messages, ends_transfer), 1);
    EXPECT_EQ(index_of<msg::TransferFinished>(messages), -1);
}

TEST_F(RuntimeTest, ListingDoesNotWaitBehindARunningTransfer) {
    write_file(local_dir_.path() / "big.bin", pattern_bytes(4 * session::CHUNK_SIZE));
    write_file(server_dir_.path() / "listed", "x");

    // The transfer's worker is held inside its first progress post until the listing has
    // arrived; a runtime that ran the listing after the transfer would give up the hold only
    // when the wait limit passed, and the listing would come last.
    bool held = false;
    inbox_.on_post = [this, &held](const Message& m) {
        if (std::holds_alternative<msg::TransferProgress>(m) && !held) {
            held = true;
            inbox_.wait_for<msg::RemoteListed>();
        }
    };

    runtime_.spawn(
        task::Transfer{TAB,
                       session_,
                       {session::TransferItem{local("big.bin"), remote("big.bin"), false}},
                       session::TransferKind::Upload,
                       1});
    ASSERT_TRUE(inbox_.wait_for<msg::TransferProgress>());
    runtime_.spawn(task::ListRemote{TAB, session_, server_dir_.path().string()});

    ASSERT_TRUE(
        inbox_.wait_until([](const auto& m) { return !m.empty() && ends_transfer(m.back()); }));
    const auto messages = inbox_.messages_snapshot();
    const auto listed = index_of<msg::RemoteListed>(messages);
    ASSERT_GE(listed, 0);
    EXPECT_LT(listed, index_of<msg::TransferFinished>(messages));
}

TEST_F(RuntimeTest, ConcurrentTasksEachEndInExactlyOneMessage) {
    constexpr std::uint64_t TASKS = 24;
    Inbox inbox;
    {
        Runtime runtime(inbox.poster(), std::chrono::seconds(10));
        for (std::uint64_t tab = 0; tab < TASKS; ++tab) {
            runtime.spawn(task::ListRemote{tab, session_, server_dir_.path().string()});
        }
    }

    std::vector<std::uint64_t> tabs;
    for (const auto& m : inbox.messages_snapshot()) {
        const auto* listed = std::get_if<msg::RemoteListed>(&m);
        ASSERT_NE(listed, nullptr);
        tabs.push_back(listed->tab_id);
    }
    std::ranges::sort(tabs);
    std::vector<std::uint64_t> expected(TASKS);
    for (std::uint64_t i = 0; i < TASKS; ++i) {
        expected[i] = i;
    }
    EXPECT_EQ(tabs, expected);
}

TEST_F(RuntimeTest, CloseSessionWithReportPostsDisconnectFinished) {
    runtime_.spawn(task::CloseSession{session_, TAB, 7});

    auto finished = inbox_.wait_for<msg::DisconnectFinished>();
    ASSERT_TRUE(finished);
    EXPECT_EQ(finished->tab_id, TAB);
    EXPECT_EQ(finished->attempt, 7u);
    EXPECT_FALSE(session_->sftp->realpath("."));
}

TEST_F(RuntimeTest, CloseSessionWithoutReportClosesSilently) {
    Inbox quiet;
    {
        Runtime runtime(quiet.poster(), std::chrono::seconds(10));
        runtime.spawn(task::CloseSession{session_, std::nullopt});
    }
    EXPECT_TRUE(quiet.messages_snapshot().empty());
    EXPECT_FALSE(session_->sftp->realpath("."));
}

TEST(RuntimeWithoutSession, EachTaskEndsInItsOwnFailureMessage) {
    Inbox inbox;
    {
        Runtime runtime(inbox.poster(), std::chrono::seconds(10));
        runtime.spawn(task::ListRemote{1, nullptr, "/"});
        runtime.spawn(task::RemoteHome{2, nullptr});
        runtime.spawn(task::RenameRemote{3, nullptr, "/a", "/b", "/"});
        runtime.spawn(task::Transfer{4, nullptr, {}, session::TransferKind::Upload, 0});
        runtime.spawn(task::RunCommand{5, nullptr, "true"});
        runtime.spawn(task::CloseSession{nullptr, 6});
    }
    auto messages = inbox.messages_snapshot();
    ASSERT_EQ(messages.size(), 6u);
    std::ranges::sort(messages, {}, [](const Message& m) {
        return std::visit(
            [](const auto& v) -> std::uint64_t {
                if constexpr (requires { v.tab_id; }) {
                    return v.tab_id;
                } else {
                    return 0;
                }
            },
            m);
    });
    EXPECT_TRUE(std::holds_alternative<msg::ListFailed>(messages[0]));
    EXPECT_TRUE(std::holds_alternative<msg::ListFailed>(messages[1]));
    EXPECT_TRUE(std::holds_alternative<msg::OperationFailed>(messages[2]));
    EXPECT_TRUE(std::holds_alternative<msg::TransferFailed>(messages[3]));
    EXPECT_TRUE(std::holds_alternative<msg::CommandFailed>(messages[4]));
    EXPECT_EQ(messages[5], Message(msg::DisconnectFinished{6}));
}

TEST(RuntimeDesktopIntegration, InstallAndUninstallReportTheirTexts) {
    TempDir data;
    std::optional<std::string> saved;
    if (const char* old = std::getenv("XDG_DATA_HOME")) {
        saved = old;
    }
    ::setenv("XDG_DATA_HOME", data.path().c_str(), 1);

    Inbox inbox;
    {
        Runtime runtime(inbox.poster(), std::chrono::seconds(10));
        runtime.spawn(task::Install{});
        auto installed = inbox.wait_for<msg::InstallFinished>();
        ASSERT_TRUE(installed);
        EXPECT_EQ(
            installed->result,
            Result<std::string>("Added to Start Menu. You can find Tidewell in your Start Menu."));

        runtime.spawn(task::Uninstall{});
        auto removed = inbox.wait_for<msg::UninstallFinished>();
        ASSERT_TRUE(removed);
        EXPECT_EQ(removed->result, Result<std::string>("Removed from Start Menu."));
    }
    EXPECT_FALSE(std::filesystem::exists(data.path() / "applications" / "tidewell.desktop"));

    if (saved) {
        ::setenv("XDG_DATA_HOME", saved->c_str(), 1);
    } else {
        ::unsetenv("XDG_DATA_HOME");
    }
}

// An SFTP peer that completes the version exchange and then never answers again: a stuck
// server.
class SilentServer : public ByteStream {
  public:
    ~SilentServer() override {
        if (replier_.joinable()) {
            replier_.join();
        }
    }

    void start(DataHandler on_data, ClosedHandler on_closed) override {
        on_data_ = std::move(on_data);
        on_closed_ = std::move(on_closed);
    }

    Result<void> write(std::span<const std::byte>) override {
        std::call_once(answered_, [this] {
            replier_ = std::thread([this] {
                // VERSION 3, no extensions.
                static constexpr std::array<std::byte, 9> version = {
                    std::byte{0}, std::byte{0}, std::byte{0}, std::byte{5}, std::byte{2},
                    std::byte{0}, std::byte{0}, std::byte{0}, std::byte{3}};
                on_data_(version);
            });
        });
        return {};
    }

    void close() override {
        std::call_once(closed_, [this] {
            if (replier_.joinable()) {
                replier_.join();
            }
            on_closed_("Connection closed");
        });
    }

  private:
    DataHandler on_data_;
    ClosedHandler on_closed_;
    std::once_flag answered_;
    std::once_flag closed_;
    std::thread replier_;
};

TEST(RuntimeShutdown, DoesNotWaitForAStuckServerAndDropsItsLateResult) {
    // Seconds, so the runtime's short grace certainly ends first.
    auto client = sftp::start_sftp(std::make_unique<SilentServer>(), testing::STALL_TIMEOUT);
    ASSERT_TRUE(client) << client.error();
    auto session = std::make_shared<const session::RemoteSession>(
        session::RemoteSession{std::move(*client), nullptr});

    // The worker holds the runtime's shared part, and with it `post`, until its very end.
    Inbox inbox;
    auto token = std::make_shared<int>(0);
    std::weak_ptr<int> worker_alive = token;
    {
        Runtime runtime([post = inbox.poster(), token](Message m) { post(std::move(m)); },
                        std::chrono::milliseconds(50));
        token.reset();
        runtime.spawn(task::ListRemote{TAB, std::move(session), "/"});
    }
    EXPECT_FALSE(worker_alive.expired()) << "the runtime waited for the stuck request";

    // The worker runs on detached until its request times out; its ListFailed must not
    // reach the post of the runtime that is gone.
    const auto deadline = std::chrono::steady_clock::now() + WAIT_LIMIT;
    while (!worker_alive.expired() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(worker_alive.expired());
    EXPECT_TRUE(inbox.messages_snapshot().empty());
}

// A download held up by a server that stops answering its reads outlives the runtime's grace;
// the end of the runtime (the program quitting) still removes its temporary file, and the
// download then fails without touching the file it was to replace.
TEST(RuntimeShutdown, RemovesTheTemporaryFileOfADownloadThatDidNotStop) {
    // Seconds, so the download is still held up when the runtime ends.
    auto fake = testing::start_fake(
        [](const testing::Request& r) -> std::vector<std::byte> {
            switch (r.type) {
                case sftp::FXP_STAT: {
                    sftp::SftpAttributes attrs;
                    attrs.size = 1000;
                    attrs.permissions = 0100644;
                    return sftp::PacketWriter(sftp::FXP_ATTRS).u32(r.id).attrs(attrs).finish();
                }
                case sftp::FXP_OPEN:
                    return testing::handle_reply(r.id, "h");
                case sftp::FXP_READ:
                    return {};  // silence
                default:
                    return testing::status_reply(r.id, sftp::FX_OK, "");
            }
        },
        {}, testing::STALL_TIMEOUT);
    ASSERT_TRUE(fake.session);
    TempDir local;
    write_file(local.path() / "target", "old");
    const auto names = [&] {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(local.path())) {
            out.push_back(e.path().filename().string());
        }
        std::ranges::sort(out);
        return out;
    };

    // The worker holds the runtime's shared part, and with it `post`, until its very end.
    Inbox inbox;
    auto token = std::make_shared<int>(0);
    std::weak_ptr<int> worker_alive = token;
    {
        Runtime runtime([post = inbox.poster(), token](Message m) { post(std::move(m)); },
                        std::chrono::milliseconds(50));
        token.reset();
        runtime.spawn(
            task::Transfer{TAB,
                           fake.session,
                           {session::TransferItem{local / "target", "/remote/target", false}},
                           session::TransferKind::Download,
                           1});
        const auto deadline = std::chrono::steady_clock::now() + WAIT_LIMIT;
        while (names().size() < 2 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_EQ(names().size(), 2u) << "the download never started its temporary file";
    }
    EXPECT_FALSE(worker_alive.expired()) << "the download ended before the runtime";
    EXPECT_EQ(names(), std::vector<std::string>{"target"});

    // The download, stopped by the end of the runtime, fails and changes nothing: wait for its
    // worker to end, after which nothing can change the folder any more.
    const auto deadline = std::chrono::steady_clock::now() + WAIT_LIMIT;
    while (!worker_alive.expired() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(worker_alive.expired()) << "the download never ended";
    EXPECT_EQ(names(), std::vector<std::string>{"target"});
    EXPECT_EQ(read_file(local.path() / "target"), "old");
}

// The link to OpenSSH's sftp-server carries the server's replies until `carried` bytes have
// gone through, then drops the rest: the server stalls in the middle of a download, however
// fast the machine. Requests still reach the server, and closing the link closes the server's.
class StallingLink : public ByteStream {
  public:
    StallingLink(std::unique_ptr<ByteStream> server, std::size_t carried)
        : left_(carried), server_(std::move(server)) {}

    void start(DataHandler on_data, ClosedHandler on_closed) override {
        // Only the server's reader thread counts, so the count needs no lock.
        server_->start(
            [this, on_data = std::move(on_data)](std::span<const std::byte> bytes) {
                const std::size_t n = std::min(left_, bytes.size());
                left_ -= n;
                if (n > 0) {
                    on_data(bytes.first(n));
                }
            },
            std::move(on_closed));
    }

    Result<void> write(std::span<const std::byte> bytes) override { return server_->write(bytes); }

    Result<void> write_packet(std::span<const std::byte> head,
                              std::span<const std::byte> bulk) override {
        return server_->write_packet(head, bulk);
    }

    void close() override { server_->close(); }

  private:
    std::size_t left_;                    // declared first: the server's reader stops before
    std::unique_ptr<ByteStream> server_;  // it goes
};

std::vector<std::string> names_in(const std::filesystem::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        out.push_back(e.path().filename().string());
    }
    std::ranges::sort(out);
    return out;
}

// Closing the tab, disconnecting and quitting while a download runs each remove its temporary
// file, and the file it was to replace stays as it was. The ends are the tasks the update logic
// starts for them: a closed tab's session closes without a report, a disconnect's reports
// DisconnectFinished; quitting ends the runtime. The download is held up halfway through its
// file, so it is still running whatever the machine's speed.
TEST(RuntimeDownloadEnd, ClosingDisconnectingOrQuittingRemovesTheTemporaryFile) {
    enum class End { TabClosed, Disconnect, Quit };
    const std::pair<const char*, End> ends[] = {
        {"tab closed", End::TabClosed}, {"disconnect", End::Disconnect}, {"quit", End::Quit}};
    // Longer than the test waits: whatever ends the download here is the end itself.
    constexpr auto REQUEST_TIMEOUT = std::chrono::seconds(60);
    for (const auto& [what, end] : ends) {
        SCOPED_TRACE(what);
        TempDir server_dir;
        TempDir local;
        write_file(server_dir.path() / "big.bin", pattern_bytes(4 * session::CHUNK_SIZE));
        write_file(local.path() / "target", "old");
        auto server = sftp::spawn_process_stream(testing::SFTP_SERVER, {"-d", server_dir.path()});
        ASSERT_TRUE(server) << server.error();
        auto client = sftp::start_sftp(
            std::make_unique<StallingLink>(std::move(*server), 2 * session::CHUNK_SIZE),
            REQUEST_TIMEOUT);
        ASSERT_TRUE(client) << client.error();
        auto session = std::make_shared<const session::RemoteSession>(
            session::RemoteSession{*client, nullptr});

        // The runtime's workers hold `post`, and with it the token, until their very end.
        Inbox inbox;
        auto token = std::make_shared<int>(0);
        const std::weak_ptr<int> workers_alive = token;
        auto runtime = std::make_unique<Runtime>(
            [post = inbox.poster(), token](Message m) { post(std::move(m)); },
            std::chrono::milliseconds(50));
        token.reset();
        runtime->spawn(
            task::Transfer{TAB,
                           session,
                           {session::TransferItem{local / "target", server_dir / "big.bin", false}},
                           session::TransferKind::Download,
                           1});
        ASSERT_TRUE(inbox.wait_for<msg::TransferProgress>()) << "the download wrote nothing";
        ASSERT_THAT(names_in(local.path()), ElementsAre(StartsWith(".tidewell-"), "target"));

        switch (end) {
            case End::TabClosed:
                runtime->spawn(task::CloseSession{session, std::nullopt});
                break;
            case End::Disconnect:
                runtime->spawn(task::CloseSession{session, TAB, 1});
                EXPECT_EQ(inbox.wait_for<msg::DisconnectFinished>(),
                          (msg::DisconnectFinished{TAB, 1}));
                break;
            case End::Quit:
                // Gone once the runtime has ended, whenever the stopped download gets to it:
                // the process may end right after.
                runtime.reset();
                EXPECT_EQ(names_in(local.path()), std::vector<std::string>{"target"});
                break;
        }
        if (end != End::Quit) {
            // Ended by the close, not by the request timeout, and cleaned up by the download
            // itself: the end of the runtime would remove the file too.
            const auto failed = inbox.wait_for<msg::TransferFailed>();
            ASSERT_TRUE(failed);
            EXPECT_EQ(failed->error, "SFTP session closed");
            EXPECT_EQ(names_in(local.path()), std::vector<std::string>{"target"});
            runtime.reset();
        }
        // Every download ends: also at quit, where nothing reports it, it runs on no further
        // (a folder's download would start its next file).
        const auto deadline = std::chrono::steady_clock::now() + WAIT_LIMIT;
        while (!workers_alive.expired() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_TRUE(workers_alive.expired()) << "the download ran on after the end";
        EXPECT_EQ(names_in(local.path()), std::vector<std::string>{"target"});
        EXPECT_EQ(read_file(local.path() / "target"), "old");
    }
}

// The end of the runtime closes the sessions of transfers still running only: the session of
// one that has ended stays open (its tab closes it when it is done with it).
TEST(RuntimeDownloadEnd, TheSessionOfAFinishedTransferStaysOpen) {
    TempDir server_dir;
    TempDir local;
    write_file(server_dir.path() / "a.txt", "alpha");
    session::SessionPtr session = open_server_session(server_dir.path());
    ASSERT_TRUE(session);
    Inbox inbox;
    {
        Runtime runtime(inbox.poster(), std::chrono::seconds(10));
        runtime.spawn(
            task::Transfer{TAB,
                           session,
                           {session::TransferItem{local / "a.txt", server_dir / "a.txt", false}},
                           session::TransferKind::Download,
                           1});
        ASSERT_TRUE(inbox.wait_for<msg::TransferFinished>());
    }
    EXPECT_EQ(read_file(local.path() / "a.txt"), "alpha");
    EXPECT_TRUE(session->sftp->realpath(".")) << "the end of the runtime closed it";
}

// A keyring stand-in that holds every call until the test opens its gate, and records the
// order of the calls.
class HeldKeyring {
  public:
    Keyring access() {
        return {.load =
                    [this](const std::vector<platform::SecretLogin>& logins) {
                        enter("load");
                        return std::vector<StoredPassword>{{logins.at(0), "from the keyring"}};
                    },
                .store =
                    [this](const std::vector<ConnectionProfile>&) {
                        enter("store");
                        return ProfilesSaved{.password_not_kept = false};
                    }};
    }

    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

    bool wait_for_calls(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, WAIT_LIMIT, [&] { return calls_.size() >= count; });
    }

    std::vector<std::string> calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }

  private:
    void enter(const char* what) {
        std::unique_lock lock(mutex_);
        calls_.push_back(what);
        changed_.notify_all();
        changed_.wait(lock, [&] { return open_; });
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> calls_;
    bool open_ = false;
};

// A hung keyring holds up only the keyring's own tasks: spawning returns at once, other work
// goes on and reports, and the keyring tasks then run one at a time in the order spawned.
TEST_F(RuntimeTest, AHungKeyringHoldsUpOnlyTheKeyringTasks) {
    HeldKeyring keyring;
    Inbox inbox;
    Runtime runtime(inbox.poster(), std::chrono::seconds(10), keyring.access());
    const platform::SecretLogin login{"h", 22, "u", platform::SecretRole::Main};

    runtime.spawn(task::SavePasswords{TAB, 1, {}});
    runtime.spawn(task::LoadPasswords{TAB, 2, {login}});
    ASSERT_TRUE(keyring.wait_for_calls(1));

    // The save hangs in the keyring; a listing spawned now still runs and reports.
    runtime.spawn(task::ListRemote{TAB, session_, server_dir_.path().string(), 3});
    const auto listed = inbox.wait_for<msg::RemoteListed>();
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->attempt, 3u);
    // The read waits behind the save: it must see what the save stored.
    EXPECT_EQ(keyring.calls(), std::vector<std::string>{"store"});
    EXPECT_EQ(index_of<msg::PasswordsSaved>(inbox.messages_snapshot()), -1);

    keyring.open();
    ASSERT_TRUE(inbox.wait_until([](const std::vector<Message>& messages) {
        return index_of<msg::PasswordsLoaded>(messages) >= 0;
    }));
    EXPECT_EQ(keyring.calls(), (std::vector<std::string>{"store", "load"}));
    const auto messages = inbox.messages_snapshot();
    EXPECT_LT(index_of<msg::PasswordsSaved>(messages), index_of<msg::PasswordsLoaded>(messages));
    EXPECT_EQ(std::get<msg::PasswordsSaved>(messages[index_of<msg::PasswordsSaved>(messages)]),
              (msg::PasswordsSaved{TAB, 1, {}}));
    EXPECT_EQ(std::get<msg::PasswordsLoaded>(messages[index_of<msg::PasswordsLoaded>(messages)]),
              (msg::PasswordsLoaded{TAB, 2, {{login, "from the keyring"}}}));
}

// A keyring that throws ends its task in the usual message, saying nothing was read or kept.
TEST(RuntimeKeyring, AFailingKeyringEndsInEmptyResults) {
    Inbox inbox;
    {
        Runtime runtime(
            inbox.poster(), std::chrono::seconds(10),
            Keyring{.load = [](const std::vector<platform::SecretLogin>&)
                        -> std::vector<StoredPassword> { throw std::runtime_error("bus gone"); },
                    .store = [](const std::vector<ConnectionProfile>&) -> ProfilesSaved {
                        throw std::runtime_error("bus gone");
                    }});
        runtime.spawn(task::LoadPasswords{1, 4, {{"h", 22, "u", platform::SecretRole::Main}}});
        runtime.spawn(task::SavePasswords{2, 5, {}});
    }
    EXPECT_THAT(inbox.messages_snapshot(),
                ElementsAre(Message(msg::PasswordsLoaded{1, 4, {}}),
                            Message(msg::PasswordsSaved{2, 5, {.password_not_kept = true}})));
}

}  // namespace
}  // namespace tidewell::app
