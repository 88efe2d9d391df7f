/*
 * Matches SFTP replies arriving on the stream's thread to the requests waiting for them. A
 * caller's exchange registers a Waiter under the mutex, writes its packet, then sleeps in wait
 * until it gets a reply, an error or its deadline. on_data runs a state machine over the incoming
 * bytes: first the 4-byte length, then up to 9 head bytes. After that, route_packet either streams
 * a DATA payload straight into the waiting READ's sink or collects the whole packet for deliver.
 * Replies over the current limit are read only far enough to fail their request and are then
 * skipped. fail_all marks the session dead, so every current and later request ends with the same
 * text.
 */
#include "core/sftp/sftp_receiver.hpp"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

namespace tidewell::sftp {
namespace {

// Returned by wait when the deadline passes before any reply has arrived.
const ErrorText TIMEOUT_TEXT = "Timeout";

// Used both for lengths that break framing and for lengths over the negotiated limit, e.g. 300000
// gives "Bad message: reply of 300000 bytes from server".
ErrorText oversized_reply(std::uint32_t length) {
    return "Bad message: reply of " + std::to_string(length) + " bytes from server";
}

// Moves up to the missing part of `into` from the front of `data`; true once it is full.
template <std::size_t N>
bool fill(std::array<std::byte, N>& into, std::size_t& have, std::span<const std::byte>& data,
          std::size_t want = N) {
    // `want` may be below N for a short packet's head, and n is clamped so a chunk never spills
    // past it: with want 9, have 4 and 20 bytes given, 5 are copied and 15 stay in `data`.
    const std::size_t n = std::min(data.size(), want - have);
    std::memcpy(into.data() + have, data.data(), n);
    have += n;
    data = data.subspan(n);
    return have == want;
}

// Big-endian, the wire order of SFTP lengths and ids: bytes 00 00 01 02 give 258.
std::uint32_t be32(const std::byte* p) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        v = (v << 8) | std::to_integer<std::uint32_t>(p[i]);
    }
    return v;
}

}  // namespace

Result<SftpClient::Core::Reply> SftpClient::Core::exchange(ByteStream& stream, std::uint32_t id,
                                                           Outgoing out,
                                                           std::chrono::milliseconds timeout,
                                                           bool is_version,
                                                           std::span<std::byte> sink) {
    // The deadline is taken before the write, so time spent sending counts against `timeout`.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Shared so the receiving side can keep the waiter after removing it from `pending` (as
    // `filling`), while the caller's reference stays valid.
    auto waiter = std::make_shared<Waiter>();
    waiter->sink = sink;
    {
        // Registration comes before the write, so a reply that arrives before write returns still
        // finds its waiter.
        std::lock_guard lock(mutex);
        // Once fail_all has run, nothing is sent; the request fails with the stored text.
        if (dead) {
            return std::unexpected(*dead);
        }
        if (is_version) {
            // VERSION replies carry no request id, so they are matched through this single slot
            // instead of `pending`.
            version_waiter = waiter;
        } else {
            pending.emplace(id, waiter);
        }
    }
    // With a bulk span, the head and the caller's span go to write_packet separately; the head's
    // length field must already count the bulk (see finish_before).
    auto sent =
        out.bulk.empty() ? stream.write(out.packet) : stream.write_packet(out.packet, out.bulk);
    if (!sent) {
        std::lock_guard lock(mutex);
        // A reply or a fail_all may have landed while the write was failing, and that outcome is
        // returned instead of the write error.
        if (waiter->reply) {
            return std::move(*waiter->reply);
        }
        if (is_version) {
            version_waiter.reset();
        } else {
            pending.erase(id);
        }
        // A dead session's text is preferred, so this caller sees the same reason as every other
        // failed request.
        return std::unexpected(dead ? *dead : sent.error());
    }
    return wait(waiter, deadline, id, is_version);
}

void SftpClient::Core::fail_all(const ErrorText& text) {
    std::lock_guard lock(mutex);
    // Only the first reason is kept; a later on_closed after a framing error reuses it.
    if (!dead) {
        dead = text;
    }
    for (auto& [id, waiter] : pending) {
        waiter->reply = std::unexpected(*dead);
        waiter->cv.notify_one();
    }
    // Cleared so that replies arriving later find no waiter and are dropped.
    pending.clear();
    if (version_waiter) {
        version_waiter->reply = std::unexpected(*dead);
        version_waiter->cv.notify_one();
        version_waiter.reset();
    }
    // `filling` is outside `pending`, so it is failed separately. It stays set because the
    // stream's thread still owns the transfer and finish_sink clears it; the reply check keeps a
    // finished outcome.
    if (filling && !filling->reply) {
        filling->reply = std::unexpected(*dead);
        filling->cv.notify_one();
    }
}

void SftpClient::Core::deliver(std::vector<std::byte> packet) {
    // The packet is never empty here: both callers deliver only lengths of at least 1, so the type
    // byte is in range.
    const auto type = std::to_integer<std::uint8_t>(packet[0]);
    std::unique_lock lock(mutex);
    std::shared_ptr<Waiter> waiter;
    if (type == sftp::FXP_VERSION) {
        waiter = std::move(version_waiter);
    } else if (packet.size() >= 5) {
        PacketReader r{std::span(packet).subspan(1)};
        const auto it = pending.find(r.u32());
        if (it != pending.end()) {
            waiter = std::move(it->second);
            pending.erase(it);
        }
    }
    // A reply nobody waits for (its request timed out) is dropped.
    if (waiter) {
        // `delivered` stays empty because the whole packet, payload included, is in `packet`.
        waiter->reply = Reply{std::move(packet), std::nullopt};
        // Woken after the unlock, the caller does not block again on the mutex at once.
        lock.unlock();
        waiter->cv.notify_one();
    }
}

// Same lookup as deliver, but with type and id taken from an oversized head; a missing waiter
// makes it a no-op.
void SftpClient::Core::fail_one(std::uint8_t type, std::uint32_t id, const ErrorText& text) {
    std::unique_lock lock(mutex);
    std::shared_ptr<Waiter> waiter;
    if (type == sftp::FXP_VERSION) {
        waiter = std::move(version_waiter);
    } else if (const auto it = pending.find(id); it != pending.end()) {
        waiter = std::move(it->second);
        pending.erase(it);
    }
    if (waiter) {
        waiter->reply = std::unexpected(text);
        lock.unlock();
        waiter->cv.notify_one();
    }
}

void SftpClient::Core::route_packet() {
    // For a packet shorter than 9 bytes, only `length` bytes of `head` were filled.
    const std::size_t head_length = std::min<std::size_t>(length, DATA_HEAD_LENGTH);
    // The direct path needs a full DATA head whose data-length field equals the rest of the packet
    // exactly, e.g. length 32777 with a data length of 32768 (32777 - 9). Anything else is
    // collected whole and parsed by the reader.
    if (head_length == DATA_HEAD_LENGTH &&
        std::to_integer<std::uint8_t>(head[0]) == sftp::FXP_DATA &&
        be32(&head[5]) == length - DATA_HEAD_LENGTH) {
        std::lock_guard lock(mutex);
        const auto it = pending.find(be32(&head[1]));
        // The READ's buffer must hold the whole payload; with a smaller sink, the packet is
        // delivered as an ordinary DATA reply.
        if (it != pending.end() && it->second->sink.size() >= length - DATA_HEAD_LENGTH) {
            filling = std::move(it->second);
            pending.erase(it);
            sink_length = length - DATA_HEAD_LENGTH;
            sink_have = 0;
            receiving = Receiving::Sink;
            // An empty payload completes at once, since no further bytes would drive the Sink
            // state.
            if (sink_length == 0) {
                finish_sink();
            }
            return;
        }
    }
    // The head bytes already read start the body, so `body` ends as the full packet after the
    // length field.
    body.resize(length);
    std::memcpy(body.data(), head.data(), head_length);
    body_have = head_length;
    receiving = Receiving::Body;
    // A packet of 9 bytes or fewer is complete with its head and skips the Body state.
    if (body_have == body.size()) {
        receiving = Receiving::Header;
        deliver(std::move(body));
        body = {};
    }
}

void SftpClient::Core::finish_sink() {
    receiving = Receiving::Header;
    auto waiter = std::move(filling);
    if (!waiter->reply && !waiter->abandoned) {
        // The reply holds only the 9-byte head and the payload length; the payload itself is
        // already in the caller's sink.
        waiter->reply = Reply{{head.begin(), head.end()}, sink_length};
        waiter->cv.notify_one();
    }
}

void SftpClient::Core::on_data(std::span<const std::byte> data) {
    // Each pass handles one state and consumes part of `data`. Chunk boundaries fall anywhere, so
    // each state keeps its fill count across calls. After framing breaks, all further bytes are
    // ignored.
    while (!data.empty() && !framing_broken) {
        switch (receiving) {
            case Receiving::Header: {
                if (!fill(header, header_have, data)) {
                    return;
                }
                // Reset so the next packet's header fills from zero.
                header_have = 0;
                length = be32(header.data());
                // Zero cannot hold a type byte, and past the skippable maximum the stream is
                // treated as unframeable, failing the whole session.
                if (length == 0 || length > SftpLimits::MAX_SKIPPABLE_REPLY_LENGTH) {
                    framing_broken = true;
                    fail_all(oversized_reply(length));
                    return;
                }
                // Between the allowed length and the skippable maximum, a reply costs only a
                // 5-byte head and a skip, failing one request instead of the session.
                if (length > max_reply_length.load(std::memory_order_relaxed)) {
                    // Never allocated: its head names the request, the rest is dropped.
                    oversized_length = length;
                    oversized_have = 0;
                    receiving = Receiving::OversizedHead;
                    break;
                }
                head_have = 0;
                receiving = Receiving::Head;
                break;
            }
            case Receiving::Head: {
                // Short packets have fewer than 9 bytes, so only `length` bytes are awaited.
                if (!fill(head, head_have, data, std::min<std::size_t>(length, DATA_HEAD_LENGTH))) {
                    return;
                }
                route_packet();
                break;
            }
            case Receiving::Sink: {
                // The bound leaves any bytes of the next packet in `data`.
                const std::size_t n = std::min(data.size(), sink_length - sink_have);
                std::lock_guard lock(mutex);
                // Copied under the lock: once the caller gave up its buffer (timeout or
                // session end, both under the lock), nothing more is written into it.
                if (!filling->reply && !filling->abandoned) {
                    std::memcpy(filling->sink.data() + sink_have, data.data(), n);
                }
                // Counting continues when nothing is copied, keeping the stream in step with
                // packet boundaries.
                sink_have += n;
                data = data.subspan(n);
                if (sink_have == sink_length) {
                    finish_sink();
                }
                break;
            }
            case Receiving::Body: {
                const std::size_t n = std::min(data.size(), body.size() - body_have);
                std::memcpy(body.data() + body_have, data.data(), n);
                body_have += n;
                data = data.subspan(n);
                if (body_have == body.size()) {
                    receiving = Receiving::Header;
                    // deliver takes the mutex itself, so it is called with no lock held.
                    deliver(std::move(body));
                    body = {};
                }
                break;
            }
            case Receiving::OversizedHead: {
                if (!fill(oversized_head, oversized_have, data)) {
                    return;
                }
                std::uint32_t id = 0;
                // Bytes 1 to 4 of the head are the big-endian request id.
                for (std::size_t i = 1; i < REPLY_HEAD_LENGTH; ++i) {
                    id = (id << 8) | std::to_integer<std::uint32_t>(oversized_head[i]);
                }
                fail_one(std::to_integer<std::uint8_t>(oversized_head[0]), id,
                         oversized_reply(oversized_length));
                // The five head bytes are already consumed; the rest of the packet is counted off
                // in Skipping.
                skip_left = oversized_length - REPLY_HEAD_LENGTH;
                receiving = skip_left > 0 ? Receiving::Skipping : Receiving::Header;
                break;
            }
            case Receiving::Skipping: {
                const std::size_t n = std::min(data.size(), skip_left);
                data = data.subspan(n);
                skip_left -= n;
                if (skip_left == 0) {
                    receiving = Receiving::Header;
                }
                break;
            }
        }
    }
}

void SftpClient::Core::on_closed(const ErrorText& text) {
    // An empty reason is replaced so waiters never get an empty error.
    fail_all(text.empty() ? ErrorText("Connection closed") : text);
}

Result<SftpClient::Core::Reply> SftpClient::Core::wait(
    const std::shared_ptr<Waiter>& waiter, std::chrono::steady_clock::time_point deadline,
    std::uint32_t id, bool is_version) {
    std::unique_lock lock(mutex);
    // The predicate covers spurious wake-ups and returns at once when the reply came before the
    // caller started waiting.
    if (!waiter->cv.wait_until(lock, deadline, [&] { return waiter->reply.has_value(); })) {
        // Set under the lock, so the Sink state stops copying and finish_sink does not set a reply
        // for this waiter.
        waiter->abandoned = true;
        if (is_version) {
            version_waiter.reset();
        } else {
            // With the entry gone, a late reply finds no waiter and deliver drops it.
            pending.erase(id);
        }
        return std::unexpected(TIMEOUT_TEXT);
    }
    return std::move(*waiter->reply);
}

}  // namespace tidewell::sftp
