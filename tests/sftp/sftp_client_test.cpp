/*
 * Drives the SFTP client against the scripted in-process server to check its handshake, its
 * handling of malformed, oversized, late and interleaved replies, the limits it takes from the
 * server, and how downloads treat missing sizes and unsafe names. Most tests build a Fake with
 * start_fake, whose script answers INIT with version 3 and each other request with bytes chosen by
 * request type, then call the client and compare the error text or the data. Tests that need a
 * request left open run the call on a second thread, use wait_for_requests to know it reached the
 * server, then push bytes or close by hand and join before reading the shared result.
 */
#include "core/sftp/sftp_client.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "core/session/remote_ops.hpp"
#include "core/session/transfer_files.hpp"
#include "tests/sftp/scripted_server.hpp"
#include "tests/sftp/sftp_server_fixture.hpp"

namespace tidewell::sftp {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::be32;
using testing::concat;
using testing::data_reply;
using testing::Fake;
using testing::handle_reply;
using testing::name_reply;
using testing::raw_packet;
using testing::Request;
using testing::ScriptedServer;
using testing::SHORT_TIMEOUT;
using testing::start_fake;
using testing::status_reply;
using testing::version_reply;
using testing::wait_for_requests;

// One handshake row: a label for failure messages, the bytes sent back to INIT (none for a row
// that expects a timeout), and the exact error start_sftp must return.
struct HandshakeCase {
    const char* what;
    std::function<std::vector<std::byte>()> reply;
    const char* error;
};

TEST(SftpClientHandshake, BadVersionRepliesFailTheStart) {
    const std::vector<HandshakeCase> cases = {
        {"older version", [] { return version_reply(2); }, "Unsupported SFTP version 2"},
        {"no reply", [] { return std::vector<std::byte>{}; }, "Timeout"},
        {"version cut short",
         [] {
             // Length 3 covers the type byte and two more, but the version after the type takes
             // four bytes, so the reader runs out inside the packet.
             return raw_packet(3, {2, 0, 0});
         },
         "Bad message: malformed reply from server"},
        {"extension cut short",
         [] {
             // 13 = 1 type byte + 4 version + 4 string length + 4 bytes, while that string length
             // claims 100 bytes, so the extension name overruns the packet.
             return raw_packet(13, concat({{2}, be32(3), be32(100), {'a', 'b', 'c', 'd'}}));
         },
         "Bad message: malformed reply from server"},
    };
    for (const auto& c : cases) {
        // Only the row expecting "Timeout" uses SHORT_TIMEOUT, so the loop does not sit through
        // REPLY_TIMEOUT; every other row must fail with its own text before any timeout.
        const bool times_out = std::string_view(c.error) == "Timeout";
        auto stream = std::make_unique<ScriptedServer>([&](const Request&) { return c.reply(); });
        auto client =
            start_sftp(std::move(stream), times_out ? SHORT_TIMEOUT : testing::REPLY_TIMEOUT);
        ASSERT_FALSE(client) << c.what;
        EXPECT_EQ(client.error(), c.error) << c.what;
    }
}

TEST(SftpClientHandshake, KeepsTheServersExtensionsAndDefaultLimits) {
    auto fake = start_fake([](const Request&) { return std::vector<std::byte>{}; },
                           {{"posix-rename@openssh.com", "1"}, {"statvfs@openssh.com", "2"}});
    ASSERT_TRUE(fake.client);
    ASSERT_EQ(fake.client->extensions().size(), 2u);
    // Extensions are kept in the order the VERSION packet listed them, so index 1 is the second
    // pair given to start_fake.
    EXPECT_EQ(fake.client->extensions()[1].first, "statvfs@openssh.com");
    EXPECT_EQ(fake.client->limits().max_read_length, 261120u);
    EXPECT_EQ(fake.client->limits().max_write_length, 261120u);
    EXPECT_EQ(fake.client->limits().max_open_handles, 0u);
}

// Like HandshakeCase, but the builder takes the STAT's request id so that well-formed rows answer
// the request actually sent.
struct BadReplyCase {
    const char* what;
    std::function<std::vector<std::byte>(std::uint32_t id)> reply;
    const char* error;
};

// Whatever a broken or hostile server answers to a STAT, the caller gets a text back.
TEST(SftpClientBadReplies, EveryBrokenReplyBecomesAnErrorText) {
    // The length-header rows must fail on the header alone: each error quotes the claimed length
    // in decimal, e.g. 0x10000000 = 268435456, and is expected instead of "Timeout" even though
    // far fewer body bytes than claimed ever arrive.
    const std::vector<BadReplyCase> cases = {
        {"length far past the limit", [](auto) { return raw_packet(0x10000000, {}); },
         "Bad message: reply of 268435456 bytes from server"},
        {"length just past the limit",
         [](auto id) {
             // 262144 + 1025 = 263169; only the type byte and id follow, so a client that waited
             // for the whole packet would end in Timeout rather than this text.
             return raw_packet(262144 + 1025, concat({{105}, be32(id)}));
         },
         "Bad message: reply of 263169 bytes from server"},
        {"length past what can be skipped",
         [](auto id) {
             // 64 * 1024 * 1024 + 1 = 67108865, likewise refused from the header alone.
             return raw_packet(64 * 1024 * 1024 + 1, concat({{105}, be32(id)}));
         },
         "Bad message: reply of 67108865 bytes from server"},
        {"zero length", [](auto) { return raw_packet(0, {}); },
         "Bad message: reply of 0 bytes from server"},
        {"attributes cut short",
         [](auto id) {
             // 11 = 1 type + 4 id + 4 attribute flags + 2 bytes; the flags word is nonzero yet
             // only two bytes follow it, so decoding the attributes runs off the end.
             return raw_packet(11, concat({{105}, be32(id), be32(1), {0, 0}}));
         },
         "Bad message: malformed reply from server"},
        {"status without code",
         [](auto id) {
             // Length 5 holds only the type byte and id, so no status code can be read.
             return raw_packet(5, concat({{101}, be32(id)}));
         },
         "Bad message: malformed reply from server"},
        {"wrong reply type", [](auto id) { return data_reply(id, "x"); },
         "Bad message: unexpected reply type 103"},
        {"unknown status", [](auto id) { return status_reply(id, 99, "boom"); },
         "Unknown status 99: boom"},
        {"status without message",
         [](auto id) {
             // Length 9 ends right after code 3: with no message string the client supplies its
             // own text for the code instead of failing.
             return raw_packet(9, concat({{101}, be32(id), be32(3)}));
         },
         "Permission denied"},
        {"packet cut short, then silence",
         [](auto id) {
             // The header claims 100 bytes but only 5 arrive; a length under the limit makes the
             // client wait for the rest, so this ends in Timeout, not a parse error.
             return raw_packet(100, concat({{105}, be32(id)}));
         },
         "Timeout"},
        {"no reply", [](auto) { return std::vector<std::byte>{}; }, "Timeout"},
    };
    for (const auto& c : cases) {
        const bool times_out = std::string_view(c.error) == "Timeout";
        // A fresh fake per row, since a broken reply can leave the stream out of step for any
        // later request on the same client.
        auto fake = start_fake([&](const Request& r) { return c.reply(r.id); }, {},
                               times_out ? SHORT_TIMEOUT : testing::REPLY_TIMEOUT);
        ASSERT_TRUE(fake.client) << c.what;
        auto attrs = fake.client->stat("/x");
        ASSERT_FALSE(attrs) << c.what;
        EXPECT_EQ(attrs.error(), c.error) << c.what;
    }
}

TEST(SftpClientBadReplies, BrokenFramingFailsEveryLaterRequestAtOnce) {
    // Every non-INIT request gets a header claiming 0x7fffffff = 2147483647 bytes and no body; the
    // 10 s timeout makes a second wait visible as "Timeout".
    auto fake = start_fake([](const Request&) { return raw_packet(0x7fffffff, {}); }, {}, 10s);
    ASSERT_TRUE(fake.client);
    EXPECT_EQ(fake.client->stat("/x").error(),
              "Bad message: reply of 2147483647 bytes from server");
    // No second wait for a reply that cannot come: the same text, not "Timeout" after 10 s.
    EXPECT_EQ(fake.client->remove("/y").error(),
              "Bad message: reply of 2147483647 bytes from server");
}

TEST(SftpClientBadReplies, HostileNameCountsAndOversizedDataAreRefused) {
    auto fake = start_fake([](const Request& r) -> std::vector<std::byte> {
        switch (r.type) {
            case sftp::FXP_OPENDIR:
            case sftp::FXP_OPEN:
                return handle_reply(r.id, "h");
            case sftp::FXP_READDIR:  // claims four billion names in a few bytes
                return raw_packet(13, concat({{104}, be32(r.id), be32(0xffffffff), be32(0)}));
            case sftp::FXP_READ:  // more data than was asked for
                return data_reply(r.id, std::string(5000, 'x'));
            default:
                return status_reply(r.id, sftp::FX_OK, "");
        }
    });
    ASSERT_TRUE(fake.client);
    // list_dir opens the directory and reads it; the impossible name count must come back as the
    // malformed-reply text.
    auto listing = session::list_dir(*fake.session, "/d");
    ASSERT_FALSE(listing);
    EXPECT_EQ(listing.error(), "Bad message: malformed reply from server");

    auto file = fake.client->open("/f", sftp::OPEN_READ);
    ASSERT_TRUE(file);
    std::vector<std::byte> buffer(4096);
    // The buffer holds 4096 bytes, fewer than the 5000 the reply carries, and the read fails with
    // the malformed-reply text rather than copying or cutting the data.
    auto n = fake.client->read(*file, 0, buffer);
    ASSERT_FALSE(n);
    EXPECT_EQ(n.error(), "Bad message: malformed reply from server");
}

// A READ's data is copied into the caller's buffer as it arrives, however the stream cuts it.
TEST(SftpClientReads, DataCutAnywhereLandsWholeInTheCallersBuffer) {
    const std::string content = "the quick brown fox jumps over the lazy dog";
    auto fake = start_fake([&](const Request& r) -> std::vector<std::byte> {
        if (r.type == sftp::FXP_OPEN) {
            return handle_reply(r.id, "h");
        }
        // A READ body is the handle string, a u64 offset and a u32 length; the reply is the slice
        // of content at that offset, cut to the requested length.
        auto in = r.reader();
        in.string();
        const auto offset = in.u64();
        return data_reply(r.id, std::string_view(content).substr(offset, in.u32()));
    });
    ASSERT_TRUE(fake.client);
    auto file = fake.client->open("/f", sftp::OPEN_READ);
    ASSERT_TRUE(file);
    // Piece size 1 splits even the four-byte length header; 4096 exceeds the whole reply, so that
    // pass gets it in one piece. deliver_in_pieces affects only replies queued after it.
    for (const std::size_t piece : {1u, 3u, 7u, 4096u}) {
        fake.server->deliver_in_pieces(piece);
        std::vector<std::byte> buffer(64, std::byte{'#'});
        // Offset 4 of the 43-character text leaves 39 bytes, which fit the 64-byte buffer, so
        // buffer[39] must keep its '#'.
        auto n = fake.client->read(*file, 4, buffer);
        ASSERT_TRUE(n) << n.error();
        ASSERT_EQ(*n, content.size() - 4) << "pieces of " << piece;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data()), *n), content.substr(4));
        EXPECT_EQ(buffer[*n], std::byte{'#'}) << "written past the data";
    }
}

// The head and the first bytes of a READ's data arrive, then the server stalls past the
// timeout: the caller gets "Timeout" and its buffer is its own again, so the rest of the
// reply, arriving later, must go nowhere. The stream stays in step for the next request.
TEST(SftpClientReads, DataArrivingAfterATimeoutNeverTouchesTheBuffer) {
    auto fake = start_fake(
        [](const Request& r) -> std::vector<std::byte> {
            if (r.type == sftp::FXP_OPEN) {
                return handle_reply(r.id, "h");
            }
            if (r.type == sftp::FXP_READ) {
                return {};  // answered by hand below
            }
            return status_reply(r.id, sftp::FX_OK, "");
        },
        {}, testing::STALL_TIMEOUT);
    ASSERT_TRUE(fake.client);
    auto file = fake.client->open("/f", sftp::OPEN_READ);
    ASSERT_TRUE(file);
    std::vector<std::byte> buffer(100, std::byte{'#'});
    std::optional<Result<std::size_t>> read;
    // The read runs on its own thread because the test feeds its reply while it waits; read is
    // only inspected after join.
    std::thread reader([&] { read = fake.client->read(*file, 0, buffer); });
    wait_for_requests(*fake.server, 3);  // INIT, OPEN, READ
    // back() is the READ, the last request recorded.
    const auto reply = data_reply(fake.server->requests().back().id, std::string(100, 'x'));
    const std::size_t first = 4 + 9 + 10;  // length, head and ten bytes of data
    fake.server->push({reply.begin(), reply.begin() + first});
    // Ensures those 23 bytes reached the client before the join, so the timeout strikes in the
    // middle of the data rather than before the head.
    fake.server->wait_until_delivered();
    reader.join();
    ASSERT_TRUE(read && !*read);
    EXPECT_EQ(read->error(), "Timeout");
    // The remaining 113 − 23 = 90 bytes (4 + 9 + 100 in all) are queued first, so mkdir's status
    // reply comes after them and parses only if the client skips exactly those bytes.
    fake.server->push({reply.begin() + first, reply.end()});
    EXPECT_TRUE(fake.client->mkdir("/after"));  // answered only once the rest went by
    // Bytes 0 to 9 may hold the ten data bytes that came before the timeout; from 10 on, only
    // bytes pushed after it could have landed.
    for (std::size_t i = 10; i < buffer.size(); ++i) {
        ASSERT_EQ(buffer[i], std::byte{'#'}) << "byte " << i << " written after the timeout";
    }
}

// Closing the session while a READ's data is halfway in fails that READ at once.
TEST(SftpClientReads, CloseDuringAReadsDataFailsItAtOnce) {
    auto fake = start_fake(
        [](const Request& r) -> std::vector<std::byte> {
            if (r.type == sftp::FXP_OPEN) {
                return handle_reply(r.id, "h");
            }
            // Every request but OPEN goes unanswered, so the READ's data comes only from the push
            // below.
            return {};
        },
        {}, 30s);
    ASSERT_TRUE(fake.client);
    auto file = fake.client->open("/f", sftp::OPEN_READ);
    ASSERT_TRUE(file);
    std::vector<std::byte> buffer(100);
    std::optional<Result<std::size_t>> read;
    std::thread reader([&] { read = fake.client->read(*file, 0, buffer); });
    wait_for_requests(*fake.server, 3);
    const auto reply = data_reply(fake.server->requests().back().id, std::string(100, 'x'));
    // 30 bytes = 4 length + 9 head + 17 of the 100 data bytes, leaving the READ mid-data when the
    // client is closed.
    fake.server->push({reply.begin(), reply.begin() + 30});
    fake.server->wait_until_delivered();
    fake.client->close();
    reader.join();
    // A READ left waiting would end in "Timeout" after 30 s instead.
    ASSERT_TRUE(read && !*read);
    EXPECT_EQ(read->error(), "SFTP session closed");
}

TEST(SftpClientRequests, EmptyRealpathReplyIsNoFile) {
    // A NAME reply with zero entries gives realpath no path to return, which the client reports as
    // "no file".
    auto fake = start_fake([](const Request& r) { return name_reply(r.id, {}); });
    ASSERT_TRUE(fake.client);
    auto path = fake.client->realpath(".");
    ASSERT_FALSE(path);
    EXPECT_EQ(path.error(), "no file");
}

// Replies come back in the opposite order of the requests; each caller gets its own.
TEST(SftpClientRequests, RepliesAreMatchedToCallersById) {
    std::mutex m;
    // Id of the first non-INIT request, guarded by m; start_fake answers INIT itself, so this is
    // the STAT for /first.
    std::optional<std::uint32_t> held;
    auto attrs_for = [](std::uint32_t id, std::uint64_t size) {
        SftpAttributes a;
        a.size = size;
        return PacketWriter(sftp::FXP_ATTRS).u32(id).attrs(a).finish();
    };
    auto fake = start_fake(
        [&](const Request& r) -> std::vector<std::byte> {
            std::lock_guard lock(m);
            // The first field of a STAT body is the path, which picks the size for the request
            // answered here.
            const std::uint64_t size = r.reader().string() == "/first" ? 111 : 222;
            if (!held) {
                held = r.id;  // hold the first request's answer until the second arrives
                return {};
            }
            // Both answers in one piece, the later request's first.
            auto both = attrs_for(r.id, size);
            // The held reply carries 111 and comes second, so a client handing replies out in
            // arrival order would give /first 222 and /second 111.
            auto first = attrs_for(*held, 111);
            both.insert(both.end(), first.begin(), first.end());
            return both;
        },
        {}, 10s);
    ASSERT_TRUE(fake.client);
    std::optional<Result<SftpAttributes>> first;
    std::thread t([&] { first = fake.client->stat("/first"); });
    wait_for_requests(*fake.server, 2);  // INIT and the other thread's request
    // Sent only after /first is held, so this is the request that releases both replies.
    auto second = fake.client->stat("/second");
    t.join();
    ASSERT_TRUE(first && *first);
    ASSERT_TRUE(second);
    EXPECT_EQ((*first)->size, 111u);
    EXPECT_EQ(second->size, 222u);
}

TEST(SftpClientRequests, CloseFailsRequestsInFlight) {
    // No request is ever answered, so the STAT stays pending until close.
    auto fake = start_fake([](const Request&) { return std::vector<std::byte>{}; }, {}, 10s);
    ASSERT_TRUE(fake.client);
    std::optional<Result<SftpAttributes>> pending;
    std::thread t([&] { pending = fake.client->stat("/x"); });
    wait_for_requests(*fake.server, 2);  // INIT and the other thread's request
    // The pending STAT must end with the client's own text at once, well before its 10 s timeout.
    fake.client->close();
    t.join();
    ASSERT_TRUE(pending && !*pending);
    EXPECT_EQ(pending->error(), "SFTP session closed");
}

TEST(SftpClientRequests, PeerGoingAwayFailsRequestsWithTheStreamsText) {
    auto fake = start_fake([](const Request&) { return std::vector<std::byte>{}; }, {}, 10s);
    ASSERT_TRUE(fake.client);
    std::optional<Result<void>> pending;
    std::thread t([&] { pending = fake.client->mkdir("/x"); });
    wait_for_requests(*fake.server, 2);  // INIT and the other thread's request
    // close_with makes the delivery thread call on_closed with this text after any queued replies,
    // of which there are none here.
    fake.server->close_with("Channel closed by server");
    t.join();
    ASSERT_TRUE(pending && !*pending);
    EXPECT_EQ(pending->error(), "Channel closed by server");
    // A request made after the peer left fails with the same text, not the "Connection closed"
    // that the stream's write returns once closed.
    EXPECT_EQ(fake.client->rmdir("/x").error(), "Channel closed by server");
}

// limits@openssh.com: reads and writes are cut to the advertised lengths and opens beyond
// the handle limit are refused without asking the server.
TEST(SftpClientRequests, AdvertisedLimitsShapeRequests) {
    auto fake = start_fake(
        [](const Request& r) -> std::vector<std::byte> {
            if (r.type == sftp::FXP_EXTENDED) {
                // Four u64 fields; the assertions below show the second as the read length, the
                // third as the write length and the fourth as the open-handle limit.
                return PacketWriter(sftp::FXP_EXTENDED_REPLY)
                    .u32(r.id)
                    .u64(4096)
                    .u64(1000)
                    .u64(500)
                    .u64(1)
                    .finish();
            }
            if (r.type == sftp::FXP_OPEN) {
                return handle_reply(r.id, "h");
            }
            if (r.type == sftp::FXP_READ) {
                return data_reply(r.id, "abc");
            }
            return status_reply(r.id, sftp::FX_OK, "");
        },
        {{"limits@openssh.com", "1"}});
    ASSERT_TRUE(fake.client);
    // limits() already holds the advertised value right after start_fake, so the client fetches
    // the limits during its start.
    EXPECT_EQ(fake.client->limits().max_read_length, 1000u);

    auto file = fake.client->open("/f", sftp::OPEN_READ | sftp::OPEN_WRITE);
    ASSERT_TRUE(file);
    // With one handle open and a limit of 1, this second open fails.
    auto second = fake.client->open("/g", sftp::OPEN_READ);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), "Limit exceeded: Handle limit reached");

    std::vector<std::byte> buffer(4096);
    // Though the buffer holds 4096 bytes the READ asks for 1000, and the three bytes the server
    // sends are returned as they are.
    ASSERT_EQ(fake.client->read(*file, 0, buffer).value_or(0), 3u);
    // 1200 bytes at offset 10 must go out as 500 at 10, 500 at 510 and 200 at 1010.
    ASSERT_TRUE(fake.client->write(*file, 10, std::vector<std::byte>(1200)));
    // Closing the handle frees its slot, so /g opens afterwards.
    ASSERT_TRUE(file->close());
    EXPECT_TRUE(fake.client->open("/g", sftp::OPEN_READ));

    std::vector<std::pair<std::uint64_t, std::uint32_t>> writes;  // offset, length
    std::uint32_t read_length = 0;
    // read_length keeps the last READ's length field; writes collects each WRITE's offset and data
    // length in request order.
    for (const auto& r : fake.server->requests()) {
        auto in = r.reader();
        if (r.type == sftp::FXP_READ) {
            in.string();
            in.u64();
            read_length = in.u32();
        } else if (r.type == sftp::FXP_WRITE) {
            in.string();
            const auto offset = in.u64();
            writes.emplace_back(offset, static_cast<std::uint32_t>(in.string_view().size()));
        }
    }
    EXPECT_EQ(read_length, 1000u);
    EXPECT_EQ(writes, (std::vector<std::pair<std::uint64_t, std::uint32_t>>{
                          {10, 500}, {510, 500}, {1010, 200}}));
}

// A server that sends no size: the file still arrives whole, every update with total 0.
TEST(SftpClientTransfers, DownloadWithoutSizeCopiesEverything) {
    testing::TempDir dir;
    auto fake = start_fake([](const Request& r) -> std::vector<std::byte> {
        switch (r.type) {
            // Default attributes, so the client learns no size.
            case sftp::FXP_STAT:
                return PacketWriter(sftp::FXP_ATTRS).u32(r.id).attrs({}).finish();
            case sftp::FXP_OPEN:
                return handle_reply(r.id, "h");
            case sftp::FXP_READ: {
                auto in = r.reader();
                in.string();
                const auto offset = in.u64();
                const std::string content = "hello world";
                if (offset >= content.size()) {
                    return status_reply(r.id, sftp::FX_EOF, "EOF");
                }
                // Six bytes per reply: "hello " at 0, "world" at 6, then EOF at 11.
                return data_reply(r.id, content.substr(offset, 6));
            }
            default:
                return status_reply(r.id, sftp::FX_OK, "");
        }
    });
    ASSERT_TRUE(fake.client);
    std::vector<session::ProgressUpdate> updates;
    ASSERT_TRUE(
        session::download_file(*fake.session, "/f", dir / "f",
                               [&](const session::ProgressUpdate& u) { updates.push_back(u); }));
    EXPECT_EQ(testing::read_file(dir / "f"), "hello world");
    // Total stays 0 in every update; the last repeats 11 with its flag set once EOF ends the copy.
    EXPECT_EQ(updates,
              (std::vector<session::ProgressUpdate>{{6, 0, false}, {11, 0, false}, {11, 0, true}}));
}

// Names a server sends never become local paths that leave the chosen folder.
TEST(SftpClientTransfers, DownloadRefusesNamesThatAreNotPlainFileNames) {
    // The NUL case needs the explicit length 3, since a C string would stop at the NUL; the empty
    // name is refused as well.
    for (const std::string& hostile :
         std::vector<std::string>{"../x", "a/b", "/etc/x", std::string("a\0b", 3), ""}) {
        testing::TempDir dir;
        bool listed = false;
        auto fake = start_fake([&](const Request& r) -> std::vector<std::byte> {
            switch (r.type) {
                case sftp::FXP_OPENDIR:
                case sftp::FXP_OPEN:
                    return handle_reply(r.id, "h");
                case sftp::FXP_READDIR:
                    // std::exchange returns the old value, so only the first READDIR lists names
                    // and every later one gets EOF.
                    if (std::exchange(listed, true)) {
                        return status_reply(r.id, sftp::FX_EOF, "");
                    }
                    // The plain name "fine" is listed before the unsafe one.
                    return name_reply(r.id, {{"fine", 0100644}, {hostile, 0100644}});
                case sftp::FXP_STAT:
                    return PacketWriter(sftp::FXP_ATTRS).u32(r.id).attrs({}).finish();
                case sftp::FXP_READ:
                    return status_reply(r.id, sftp::FX_EOF, "");
                default:
                    return status_reply(r.id, sftp::FX_OK, "");
            }
        });
        ASSERT_TRUE(fake.client);
        // Downloading into in/out lets the test see whether anything lands beside the target, as
        // "../x" would.
        const fs::path target = dir.path() / "in" / "out";
        auto result =
            session::download_dir(*fake.session, "/remote", target.string(), [](auto&) {});
        ASSERT_FALSE(result) << hostile;
        EXPECT_EQ(result.error(), "Refusing unsafe file name from server: \"" + hostile + "\"");
        // Even "fine", listed first, must not be left in the target.
        EXPECT_TRUE(fs::is_empty(target)) << hostile;
        // in must hold exactly one entry, the out folder, so nothing was written outside the
        // target.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path() / "in"), {}), 1) << hostile;
    }
}

}  // namespace
}  // namespace tidewell::sftp
