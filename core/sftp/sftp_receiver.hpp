#pragma once

// The receiving half of the SFTP client, internal to core/sftp: the stream's callbacks cut its
// bytes into replies and hand each to the request waiting for it (a READ's data straight into
// its buffer); a request sends its packet and waits here for its reply.

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/base/byte_stream.hpp"
#include "core/base/error_text.hpp"
#include "core/sftp/sftp_client.hpp"
#include "core/sftp/sftp_wire.hpp"

namespace tidewell::sftp {

struct SftpClient::Core {
    // Type byte and request id: enough of an oversized reply to tell whose it is.
    static constexpr std::size_t REPLY_HEAD_LENGTH = 5;
    // Type byte, request id and, for DATA, the data length: what decides where a reply's
    // bytes go.
    static constexpr std::size_t DATA_HEAD_LENGTH = 9;

    // A received packet: the type byte, then (for every reply but VERSION) the request id.
    struct Reply {
        std::vector<std::byte> packet;
        // Set when a DATA reply's data went straight into the reader's buffer: its length. The
        // packet then holds only the head (type, id and data length).
        std::optional<std::size_t> delivered;

        std::uint8_t type() const { return std::to_integer<std::uint8_t>(packet[0]); }
        // Positioned after the type and the request id.
        PacketReader body() const {
            PacketReader r{std::span(packet).subspan(1)};
            r.u32();
            return r;
        }
    };

    // What one request sends: a packet, or a packet's head and then its bulk (a WRITE's data,
    // sent from the caller's buffer without being copied into the packet first).
    struct Outgoing {
        Outgoing(std::vector<std::byte> whole, std::span<const std::byte> after = {})
            : packet(std::move(whole)), bulk(after) {}

        std::vector<std::byte> packet;
        std::span<const std::byte> bulk;
    };

    struct Waiter {
        std::condition_variable cv;
        std::optional<Result<Reply>> reply;
        // A READ's buffer: the data of its DATA reply is copied here as it arrives, so a chunk
        // is copied once on its way in and never held in a packet of its own.
        std::span<std::byte> sink;
        bool abandoned = false;  // the caller stopped waiting (timeout); sink is off limits
    };

    std::mutex mutex;
    std::unordered_map<std::uint32_t, std::shared_ptr<Waiter>> pending;
    std::shared_ptr<Waiter> version_waiter;
    // The waiter whose DATA is being copied into its sink; no longer pending, still failed by
    // fail_all.
    std::shared_ptr<Waiter> filling;
    std::optional<ErrorText> dead;

    // Raised once the server advertises a larger packet length; read on the stream's thread.
    std::atomic<std::uint32_t> max_reply_length{SftpLimits::DEFAULT_MAX_REPLY_LENGTH};

    // Receive state; only the stream's thread touches it.
    enum class Receiving { Header, Head, Body, Sink, OversizedHead, Skipping };
    Receiving receiving = Receiving::Header;
    std::array<std::byte, 4> header{};
    std::size_t header_have = 0;
    std::uint32_t length = 0;  // of the packet being received
    std::array<std::byte, DATA_HEAD_LENGTH> head{};
    std::size_t head_have = 0;
    std::size_t sink_have = 0;
    std::size_t sink_length = 0;
    std::vector<std::byte> body;
    std::size_t body_have = 0;
    std::array<std::byte, REPLY_HEAD_LENGTH> oversized_head{};
    std::size_t oversized_have = 0;
    std::uint32_t oversized_length = 0;
    std::size_t skip_left = 0;
    bool framing_broken = false;

    // Sends one request and waits for its reply, at the longest `timeout`. A READ passes its
    // buffer as `sink`.
    Result<Reply> exchange(ByteStream& stream, std::uint32_t id, Outgoing out,
                           std::chrono::milliseconds timeout, bool is_version = false,
                           std::span<std::byte> sink = {});

    // Fails every request in flight and every later one with `text`.
    void fail_all(const ErrorText& text);

    // Hands a whole packet to the request it answers.
    void deliver(std::vector<std::byte> packet);

    // Fails the one request an oversized reply answers; the rest of the session goes on.
    void fail_one(std::uint8_t type, std::uint32_t id, const ErrorText& text);

    // With the head of a packet in hand: a DATA reply whose READ waits with a buffer large
    // enough is claimed and streamed into that buffer; anything else is collected whole.
    void route_packet();

    // Called with the mutex held.
    void finish_sink();

    // The stream's callbacks: bytes as they arrive, and the stream's end.
    void on_data(std::span<const std::byte> data);
    void on_closed(const ErrorText& text);

    // Waits for the reply of request `id` (VERSION's when `is_version`) until `deadline`.
    Result<Reply> wait(const std::shared_ptr<Waiter>& waiter,
                       std::chrono::steady_clock::time_point deadline, std::uint32_t id,
                       bool is_version);
};

}  // namespace tidewell::sftp
