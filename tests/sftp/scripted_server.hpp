#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "core/base/byte_stream.hpp"
#include "core/session/remote_session.hpp"
#include "core/sftp/sftp_client.hpp"
#include "core/sftp/sftp_wire.hpp"

namespace tidewell::testing {

// One request as the scripted server sees it: the type, the request id (for INIT: the
// version) and a reader over the rest.
struct Request {
    std::uint8_t type = 0;
    std::uint32_t id = 0;
    std::vector<std::byte> rest;

    sftp::PacketReader reader() const { return sftp::PacketReader(rest); }
};

// A ByteStream whose "server" is a function from each request to the raw bytes sent back
// (nothing for no reply). Replies go out on the stream's own delivery thread, in order.
class ScriptedServer final : public ByteStream {
  public:
    using Script = std::function<std::vector<std::byte>(const Request&)>;

    explicit ScriptedServer(Script script) : script_(std::move(script)) {}

    ~ScriptedServer() override {
        close();
        if (thread_.joinable()) {
            thread_.join();
        }
    }

    void start(DataHandler on_data, ClosedHandler on_closed) override {
        thread_ =
            std::thread([this, on_data = std::move(on_data), on_closed = std::move(on_closed)] {
                std::unique_lock lock(mutex_);
                while (true) {
                    cv_.wait(lock, [&] { return closed_ || !outbox_.empty(); });
                    if (outbox_.empty()) {
                        break;
                    }
                    auto bytes = std::move(outbox_.front());
                    outbox_.pop_front();
                    const std::size_t piece = piece_size_ > 0 ? piece_size_ : bytes.size();
                    delivering_ = true;
                    lock.unlock();
                    for (std::size_t at = 0; at < bytes.size(); at += piece) {
                        on_data(std::span(bytes).subspan(at, std::min(piece, bytes.size() - at)));
                    }
                    lock.lock();
                    delivering_ = false;
                    delivered_.notify_all();
                }
                lock.unlock();
                on_closed(close_text_);
            });
    }

    Result<void> write(std::span<const std::byte> bytes) override {
        sftp::PacketReader r(bytes);
        r.u32();  // the client writes whole packets
        Request request;
        request.type = r.u8();
        request.id = r.u32();
        request.rest.assign(bytes.end() - static_cast<std::ptrdiff_t>(r.remaining()), bytes.end());
        std::lock_guard lock(mutex_);
        if (closed_) {
            return std::unexpected("Connection closed");
        }
        requests_.push_back(request);
        auto reply = script_(request);
        if (!reply.empty()) {
            outbox_.push_back(std::move(reply));
            cv_.notify_one();
        }
        return {};
    }

    void close() override { close_with("Connection closed"); }

    // The server goes away: pending replies are still delivered, then on_closed(text).
    void close_with(const ErrorText& text) {
        std::lock_guard lock(mutex_);
        if (!closed_) {
            closed_ = true;
            close_text_ = text;
        }
        cv_.notify_one();
    }

    // Sends bytes unprompted (e.g. a reply held back).
    void push(std::vector<std::byte> bytes) {
        std::lock_guard lock(mutex_);
        outbox_.push_back(std::move(bytes));
        cv_.notify_one();
    }

    // From now on every reply arrives in pieces of at most `size` bytes, the way a channel
    // may cut them anywhere.
    void deliver_in_pieces(std::size_t size) {
        std::lock_guard lock(mutex_);
        piece_size_ = size;
    }

    // Returns once everything queued so far has been handed to the client.
    void wait_until_delivered() {
        std::unique_lock lock(mutex_);
        delivered_.wait(lock, [&] { return (outbox_.empty() && !delivering_) || closed_; });
    }

    std::vector<Request> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

  private:
    Script script_;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::condition_variable delivered_;
    bool delivering_ = false;
    std::deque<std::vector<std::byte>> outbox_;
    std::vector<Request> requests_;
    bool closed_ = false;
    std::size_t piece_size_ = 0;  // 0: each reply in one piece
    ErrorText close_text_;
    std::thread thread_;
};

// Reply builders.
inline std::vector<std::byte> version_reply(
    std::uint32_t version, std::vector<std::pair<std::string, std::string>> extensions = {}) {
    sftp::PacketWriter w(sftp::FXP_VERSION);
    w.u32(version);
    for (const auto& [name, data] : extensions) {
        w.string(name).string(data);
    }
    return w.finish();
}

inline std::vector<std::byte> status_reply(std::uint32_t id, std::uint32_t code,
                                           std::string_view message) {
    return sftp::PacketWriter(sftp::FXP_STATUS)
        .u32(id)
        .u32(code)
        .string(message)
        .string("")
        .finish();
}

inline std::vector<std::byte> handle_reply(std::uint32_t id, std::string_view handle) {
    return sftp::PacketWriter(sftp::FXP_HANDLE).u32(id).string(handle).finish();
}

inline std::vector<std::byte> name_reply(
    std::uint32_t id, const std::vector<std::pair<std::string, std::uint32_t>>& names) {
    sftp::PacketWriter w(sftp::FXP_NAME);
    w.u32(id).u32(static_cast<std::uint32_t>(names.size()));
    for (const auto& [name, mode] : names) {
        sftp::SftpAttributes a;
        a.permissions = mode;
        a.size = 1;
        w.string(name).string(name).attrs(a);
    }
    return w.finish();
}

inline std::vector<std::byte> data_reply(std::uint32_t id, std::string_view data) {
    return sftp::PacketWriter(sftp::FXP_DATA).u32(id).string(data).finish();
}

// Raw bytes: a length header of `length` followed by `body` (which may be shorter).
inline std::vector<std::byte> raw_packet(std::uint32_t length, std::vector<std::uint8_t> body) {
    std::vector<std::byte> out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(std::byte(static_cast<std::uint8_t>(length >> shift)));
    }
    for (auto b : body) {
        out.push_back(std::byte{b});
    }
    return out;
}

// How long a scripted client waits for a reply: long enough that a loaded machine never turns
// a slow answer into "Timeout". Only rows that expect "Timeout" wait the short one.
inline constexpr std::chrono::milliseconds REPLY_TIMEOUT{10000};
inline constexpr std::chrono::milliseconds SHORT_TIMEOUT{200};
// For scripts where one request is left to time out and the others must be answered in time:
// seconds for those answers on a loaded machine.
inline constexpr std::chrono::milliseconds STALL_TIMEOUT{5000};

inline std::vector<std::uint8_t> be32(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
            static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}

inline std::vector<std::uint8_t> concat(std::vector<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> out;
    for (auto& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

inline void wait_for_requests(const ScriptedServer& server, std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (server.requests().size() < count) {
        if (std::chrono::steady_clock::now() > deadline) {
            FAIL() << "the server saw " << server.requests().size() << " requests in 10 s, not "
                   << count;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// A version-3 server with the given extensions whose other replies come from `rest`, and the
// client and session started over it.
struct Fake {
    ScriptedServer* server = nullptr;  // owned by the client
    std::shared_ptr<sftp::SftpClient> client;
    session::SessionPtr session;
};

inline Fake start_fake(ScriptedServer::Script rest,
                       std::vector<std::pair<std::string, std::string>> extensions = {},
                       std::chrono::milliseconds timeout = REPLY_TIMEOUT) {
    auto stream = std::make_unique<ScriptedServer>([rest, extensions](const Request& r) {
        return r.type == sftp::FXP_INIT ? version_reply(3, extensions) : rest(r);
    });
    Fake fake;
    fake.server = stream.get();
    auto client = sftp::start_sftp(std::move(stream), timeout);
    EXPECT_TRUE(client) << client.error();
    if (client) {
        fake.client = *client;
        fake.session = std::make_shared<const session::RemoteSession>(
            session::RemoteSession{*client, nullptr});
    }
    return fake;
}

}  // namespace tidewell::testing
