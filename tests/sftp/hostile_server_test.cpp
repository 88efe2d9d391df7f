// A faulty or hostile server decides neither how much the client holds nor how long it waits:
// replies are bounded by the advertised limits, silence by one request timeout, listings and
// tree walks by fixed bounds.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>

#include "core/session/remote_ops.hpp"
#include "core/session/transfer_files.hpp"
#include "core/session/transfer_job.hpp"
#include "core/sftp/sftp_client.hpp"
#include "tests/sftp/scripted_server.hpp"
#include "tests/sftp/sftp_server_fixture.hpp"

namespace tidewell::sftp {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::be32;
using testing::concat;
using testing::handle_reply;
using testing::name_reply;
using testing::raw_packet;
using testing::Request;
using testing::start_fake;
using testing::status_reply;

const std::vector<std::pair<std::string, std::string>> LIMITS_OFFERED = {
    {"limits@openssh.com", "1"}};

std::vector<std::byte> limits_reply(std::uint32_t id, std::uint64_t packet_length) {
    return PacketWriter(sftp::FXP_EXTENDED_REPLY)
        .u32(id)
        .u64(packet_length)
        .u64(0)
        .u64(0)
        .u64(0)
        .finish();
}

// An ATTRS reply saying size 7 whose length field is `length`, the rest padding.
std::vector<std::byte> padded_attrs(std::uint32_t id, std::uint32_t length) {
    auto body = concat({{105}, be32(id), be32(1), be32(0), be32(7)});
    body.resize(length, 0);
    return raw_packet(length, std::move(body));
}

std::size_t count_of(const std::vector<Request>& requests, std::uint8_t type) {
    return static_cast<std::size_t>(
        std::ranges::count_if(requests, [&](const Request& r) { return r.type == type; }));
}

struct ReplyLimitCase {
    const char* what;
    std::optional<std::uint64_t> advertised;  // nullopt: no limits extension
    std::uint32_t accepted;
};

// Up to the limit a reply is taken whole; one byte more fails only its own request, and the
// next request on the same session is answered as usual.
TEST(HostileServerReplies, ReplyLengthFollowsTheAdvertisedPacketLengthWithinACap) {
    const std::vector<ReplyLimitCase> cases = {
        {"no limits extension", std::nullopt, 263168},
        {"smaller than our default", 1000, 263168},
        {"1 MiB", 1024 * 1024, 1024 * 1024},
        {"past the cap", 64 * 1024 * 1024, 4 * 1024 * 1024},
    };
    for (const auto& c : cases) {
        auto fake = start_fake(
            [&](const Request& r) -> std::vector<std::byte> {
                if (r.type == sftp::FXP_EXTENDED) {
                    return limits_reply(r.id, c.advertised.value_or(0));
                }
                const std::string path = r.reader().string();
                if (path == "/exact") {
                    return padded_attrs(r.id, c.accepted);
                }
                if (path == "/over") {
                    return padded_attrs(r.id, c.accepted + 1);
                }
                return padded_attrs(r.id, 100);
            },
            c.advertised ? LIMITS_OFFERED : decltype(LIMITS_OFFERED){}, 10s);
        ASSERT_TRUE(fake.client) << c.what;
        // Replies cut anywhere, also inside a length or a request id.
        fake.server->deliver_in_pieces(7);
        EXPECT_EQ(fake.client->limits().max_reply_length, c.accepted) << c.what;

        auto exact = fake.client->stat("/exact");
        ASSERT_TRUE(exact) << c.what << ": " << exact.error();
        EXPECT_EQ(exact->size, 7u) << c.what;

        auto over = fake.client->stat("/over");
        ASSERT_FALSE(over) << c.what;
        EXPECT_EQ(over.error(),
                  "Bad message: reply of " + std::to_string(c.accepted + 1) + " bytes from server")
            << c.what;

        auto next = fake.client->stat("/small");
        ASSERT_TRUE(next) << c.what << ": " << next.error();
        EXPECT_EQ(next->size, 7u) << c.what;
    }
}

// The case that used to end the whole session: a listing batch longer than 256 KiB from a
// server that said it sends packets that long.
TEST(HostileServerReplies, ALongListingBatchArrivesWhenTheServerAdvertisedIt) {
    std::vector<std::pair<std::string, std::uint32_t>> names;
    for (int i = 0; i < 2000; ++i) {
        names.emplace_back(std::to_string(100000 + i) + std::string(194, 'n'), 0100644);
    }
    bool listed = false;
    auto fake = start_fake(
        [&](const Request& r) -> std::vector<std::byte> {
            switch (r.type) {
                case sftp::FXP_EXTENDED:
                    return limits_reply(r.id, 1024 * 1024);
                case sftp::FXP_OPENDIR:
                    return handle_reply(r.id, "d");
                case sftp::FXP_READDIR:
                    if (std::exchange(listed, true)) {
                        return status_reply(r.id, sftp::FX_EOF, "");
                    }
                    return name_reply(r.id, names);
                default:
                    return status_reply(r.id, sftp::FX_OK, "");
            }
        },
        LIMITS_OFFERED);
    ASSERT_TRUE(fake.client);
    ASSERT_GT(name_reply(1, names).size(), 263168u + 4);
    auto listing = session::list_dir(*fake.session, "/big");
    ASSERT_TRUE(listing) << listing.error();
    EXPECT_EQ(listing->size(), 2000u);
}

struct StallCase {
    const char* what;
    std::uint8_t stalled_request;
    std::function<std::string(const session::SessionPtr&, const testing::TempDir&)> run;
};

// ctest lists each row by what it stalls, not by its bytes.
void PrintTo(const StallCase& c, std::ostream* out) {
    *out << c.what;
}

std::string job_outcome(const session::SessionPtr& session, session::TransferItem item,
                        session::TransferKind kind) {
    std::string outcome = "no final event";
    session::run_transfer_job(
        session, {std::move(item)}, kind, 1, [&](session::TransferEvent event) {
            if (auto* failed = std::get_if<session::TransferEvent::Failed>(&event.value)) {
                outcome = "Failed: " + failed->error;
            } else if (std::holds_alternative<session::TransferEvent::Done>(event.value)) {
                outcome = "Done";
            }
        });
    return outcome;
}

// A server that stops answering mid-way: the request fails after one timeout and the work
// ends there. Releasing the handle does not wait a second timeout for the CLOSE's answer, but
// the CLOSE is still sent. The timeout is long enough that "less than two of them" leaves
// seconds for a loaded machine; the rows run as tests of their own, side by side.
class HostileServerStalls : public ::testing::TestWithParam<StallCase> {
  protected:
    static constexpr std::chrono::milliseconds timeout = testing::STALL_TIMEOUT;
};

TEST_P(HostileServerStalls, AStalledRequestEndsTheWorkAfterOneTimeout) {
    const StallCase& c = GetParam();
    testing::TempDir dir;
    auto fake = start_fake(
        [&](const Request& r) -> std::vector<std::byte> {
            if (r.type == c.stalled_request || r.type == sftp::FXP_CLOSE) {
                return {};
            }
            if (r.type == sftp::FXP_OPEN || r.type == sftp::FXP_OPENDIR) {
                return handle_reply(r.id, "h");
            }
            if (r.type == sftp::FXP_STAT) {
                return padded_attrs(r.id, 100);
            }
            return status_reply(r.id, sftp::FX_OK, "");
        },
        {}, timeout);
    ASSERT_TRUE(fake.client);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(c.run(fake.session, dir), "Failed: Timeout");
    const auto took = std::chrono::steady_clock::now() - started;
    // Two full waits take at least 2 x timeout, however fast the machine.
    EXPECT_GE(took, timeout);
    EXPECT_LT(took, 2 * timeout);
    EXPECT_EQ(count_of(fake.server->requests(), sftp::FXP_CLOSE), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, HostileServerStalls,
    ::testing::Values(
        StallCase{"upload", sftp::FXP_WRITE,
                  [](const session::SessionPtr& session, const testing::TempDir& dir) {
                      testing::write_file(dir / "up", "some bytes");
                      return job_outcome(session, {dir / "up", "/up", false},
                                         session::TransferKind::Upload);
                  }},
        StallCase{"download", sftp::FXP_READ,
                  [](const session::SessionPtr& session, const testing::TempDir& dir) {
                      return job_outcome(session, {dir / "down", "/down", false},
                                         session::TransferKind::Download);
                  }},
        StallCase{"listing", sftp::FXP_READDIR,
                  [](const session::SessionPtr& session, const testing::TempDir&) {
                      auto listing = list_dir(*session, "/d");
                      return listing ? std::string("listed") : "Failed: " + listing.error();
                  }}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(HostileServerListings, EndlessEmptyBatchesStopAtTheBound) {
    auto fake = start_fake([](const Request& r) -> std::vector<std::byte> {
        switch (r.type) {
            case sftp::FXP_OPENDIR:
                return handle_reply(r.id, "d");
            case sftp::FXP_READDIR:
                return name_reply(r.id, {});
            default:
                return status_reply(r.id, sftp::FX_OK, "");
        }
    });
    ASSERT_TRUE(fake.client);
    auto listing = session::list_dir(*fake.session, "/d");
    ASSERT_FALSE(listing);
    EXPECT_EQ(listing.error(), "Bad message: 100 empty directory batches in a row");
    EXPECT_EQ(count_of(fake.server->requests(), sftp::FXP_READDIR), 100u);
    EXPECT_EQ(count_of(fake.server->requests(), sftp::FXP_CLOSE), 1u);
}

// "." and ".." never reach the listing, but they count: a server repeating them forever is
// stopped as well as one inventing new names.
TEST(HostileServerListings, EndlessNamesStopAtTheEntryBound) {
    std::vector<std::pair<std::string, std::uint32_t>> dots;
    for (int i = 0; i < 2500; ++i) {
        dots.emplace_back(".", 040755);
        dots.emplace_back("..", 040755);
    }
    auto fake = start_fake([&](const Request& r) -> std::vector<std::byte> {
        switch (r.type) {
            case sftp::FXP_OPENDIR:
                return handle_reply(r.id, "d");
            case sftp::FXP_READDIR:
                return name_reply(r.id, dots);
            default:
                return status_reply(r.id, sftp::FX_OK, "");
        }
    });
    ASSERT_TRUE(fake.client);
    auto listing = session::list_dir(*fake.session, "/d");
    ASSERT_FALSE(listing);
    EXPECT_EQ(listing.error(), "Listing too long: more than 1000000 entries");
    // 200 batches reach the bound exactly; the 201st passes it.
    EXPECT_EQ(count_of(fake.server->requests(), sftp::FXP_READDIR), 201u);
}

// Names of a quarter megabyte each (their long form; "." is never kept, so only the bound
// holds the memory down) stop the listing at its size bound long before the entry bound.
TEST(HostileServerListings, HugeNamesStopAtTheSizeBound) {
    const std::string long_form(255 * 1024, 'x');
    auto fake = start_fake([&](const Request& r) -> std::vector<std::byte> {
        switch (r.type) {
            case sftp::FXP_OPENDIR:
                return handle_reply(r.id, "d");
            case sftp::FXP_READDIR: {
                SftpAttributes attrs;
                attrs.permissions = 040755;
                return PacketWriter(sftp::FXP_NAME)
                    .u32(r.id)
                    .u32(1)
                    .string(".")
                    .string(long_form)
                    .attrs(attrs)
                    .finish();
            }
            default:
                return status_reply(r.id, sftp::FX_OK, "");
        }
    });
    ASSERT_TRUE(fake.client);
    auto listing = session::list_dir(*fake.session, "/d");
    ASSERT_FALSE(listing);
    EXPECT_EQ(listing.error(), "Listing too long: more than 268435456 bytes of names");
    // Each batch counts 1 + 261120 + 32 bytes: 1027 stay within 256 MiB, the 1028th passes.
    const std::size_t per_batch = 1 + long_form.size() + session::LISTING_ATTRS_SIZE;
    EXPECT_EQ(session::MAX_LISTING_BYTES / per_batch, 1027u);
    EXPECT_EQ(count_of(fake.server->requests(), sftp::FXP_READDIR), 1028u);
    EXPECT_EQ(count_of(fake.server->requests(), sftp::FXP_CLOSE), 1u);
}

// Every directory holds one directory "d", down to `depth` levels below /top (or forever).
struct DeepTree {
    explicit DeepTree(std::optional<std::size_t> levels) : depth(levels) {}

    std::optional<std::size_t> depth;
    std::mutex mutex;
    std::map<std::string, std::string> open;  // handle -> path
    std::map<std::string, bool> listed;
    int next_handle = 0;

    std::vector<std::byte> answer(const Request& r) {
        std::lock_guard lock(mutex);
        switch (r.type) {
            case sftp::FXP_OPENDIR: {
                const std::string handle = std::to_string(next_handle++);
                open[handle] = r.reader().string();
                return handle_reply(r.id, handle);
            }
            case sftp::FXP_READDIR: {
                const std::string handle = r.reader().string();
                const std::string& path = open[handle];
                const auto level = static_cast<std::size_t>(std::ranges::count(path, '/')) - 1;
                if (std::exchange(listed[handle], true) || (depth && level >= *depth)) {
                    return status_reply(r.id, sftp::FX_EOF, "");
                }
                return name_reply(r.id, {{"d", 040755}});
            }
            default:
                return status_reply(r.id, sftp::FX_OK, "");
        }
    }
};

std::string nested(std::size_t levels) {
    std::string path = "/top";
    for (std::size_t i = 0; i < levels; ++i) {
        path += "/d";
    }
    return path;
}

TEST(HostileServerTrees, DeleteStopsBelowTheDepthBound) {
    for (const std::optional<std::size_t> depth : {std::optional<std::size_t>(256), {}}) {
        DeepTree tree(depth);
        auto fake = start_fake([&](const Request& r) { return tree.answer(r); });
        ASSERT_TRUE(fake.client);
        auto removed = session::remove_dir_all(*fake.session, "/top");
        const auto requests = fake.server->requests();
        if (depth) {
            ASSERT_TRUE(removed) << removed.error();
            EXPECT_EQ(count_of(requests, sftp::FXP_RMDIR), 257u);
        } else {
            ASSERT_FALSE(removed);
            EXPECT_EQ(removed.error(), "Directory tree deeper than 256 levels: " + nested(257));
            EXPECT_EQ(count_of(requests, sftp::FXP_OPENDIR), 257u);
            EXPECT_EQ(count_of(requests, sftp::FXP_RMDIR), 0u);
        }
    }
}

TEST(HostileServerTrees, DownloadStopsBelowTheDepthBound) {
    for (const std::optional<std::size_t> depth : {std::optional<std::size_t>(256), {}}) {
        testing::TempDir dir;
        DeepTree tree(depth);
        auto fake = start_fake([&](const Request& r) { return tree.answer(r); });
        ASSERT_TRUE(fake.client);
        auto copied = session::download_dir(*fake.session, "/top", dir / "top", [](auto&) {});
        const fs::path deepest = dir.path() / nested(256).substr(1);
        EXPECT_TRUE(fs::is_directory(deepest));
        EXPECT_FALSE(fs::exists(deepest / "d"));
        if (depth) {
            EXPECT_TRUE(copied) << copied.error();
        } else {
            ASSERT_FALSE(copied);
            EXPECT_EQ(copied.error(), "Directory tree deeper than 256 levels: " + nested(257));
        }
    }
}

}  // namespace
}  // namespace tidewell::sftp
