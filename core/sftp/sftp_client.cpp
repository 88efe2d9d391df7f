#include "core/sftp/sftp_client.hpp"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "core/sftp/sftp_status.hpp"

namespace tidewell {
namespace {

// Largest READ we ask for: a CHUNK_SIZE buffer's worth.
constexpr std::uint64_t MAX_READ_REQUEST = 262144;
// Type byte and request id: enough of an oversized reply to tell whose it is.
constexpr std::size_t REPLY_HEAD_LENGTH = 5;
// Type byte, request id and, for DATA, the data length: what decides where a reply's bytes go.
constexpr std::size_t DATA_HEAD_LENGTH = 9;

const ErrorText CLOSED_TEXT = "SFTP session closed";
const ErrorText TIMEOUT_TEXT = "Timeout";
const ErrorText HANDLE_LIMIT_TEXT = "Limit exceeded: Handle limit reached";
const ErrorText MALFORMED_TEXT = "Bad message: malformed reply from server";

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

ErrorText oversized_reply(std::uint32_t length) {
    return "Bad message: reply of " + std::to_string(length) + " bytes from server";
}

ErrorText unexpected_reply(const Reply& reply) {
    return "Bad message: unexpected reply type " + std::to_string(reply.type());
}

// A STATUS reply as a failure text (or nothing when it says OK).
Result<void> status_of(const Reply& reply) {
    if (reply.type() != sftp::FXP_STATUS) {
        return std::unexpected(unexpected_reply(reply));
    }
    PacketReader r = reply.body();
    const std::uint32_t code = r.u32();
    if (!r.ok()) {
        return std::unexpected(MALFORMED_TEXT);
    }
    // The message is optional in practice; some servers stop after the code.
    std::string message = r.remaining() > 0 ? r.string() : std::string();
    if (code == sftp::FX_OK) {
        return {};
    }
    return std::unexpected(status_error_text(code, message));
}

}  // namespace

struct SftpClient::Core {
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

    void fail_all(const ErrorText& text) {
        std::lock_guard lock(mutex);
        if (!dead) {
            dead = text;
        }
        for (auto& [id, waiter] : pending) {
            waiter->reply = std::unexpected(*dead);
            waiter->cv.notify_one();
        }
        pending.clear();
        if (version_waiter) {
            version_waiter->reply = std::unexpected(*dead);
            version_waiter->cv.notify_one();
            version_waiter.reset();
        }
        if (filling && !filling->reply) {
            filling->reply = std::unexpected(*dead);
            filling->cv.notify_one();
        }
    }

    void deliver(std::vector<std::byte> packet) {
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
            waiter->reply = Reply{std::move(packet), std::nullopt};
            // Woken after the unlock, the caller does not block again on the mutex at once.
            lock.unlock();
            waiter->cv.notify_one();
        }
    }

    // Fails the one request an oversized reply answers; the rest of the session goes on.
    void fail_one(std::uint8_t type, std::uint32_t id, const ErrorText& text) {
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

    // Moves up to the missing part of `into` from the front of `data`; true once it is full.
    template <std::size_t N>
    static bool fill(std::array<std::byte, N>& into, std::size_t& have,
                     std::span<const std::byte>& data, std::size_t want = N) {
        const std::size_t n = std::min(data.size(), want - have);
        std::memcpy(into.data() + have, data.data(), n);
        have += n;
        data = data.subspan(n);
        return have == want;
    }

    static std::uint32_t be32(const std::byte* p) {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            v = (v << 8) | std::to_integer<std::uint32_t>(p[i]);
        }
        return v;
    }

    // With the head of a packet in hand: a DATA reply whose READ waits with a buffer large
    // enough is claimed and streamed into that buffer; anything else is collected whole.
    void route_packet() {
        const std::size_t head_length = std::min<std::size_t>(length, DATA_HEAD_LENGTH);
        if (head_length == DATA_HEAD_LENGTH &&
            std::to_integer<std::uint8_t>(head[0]) == sftp::FXP_DATA &&
            be32(&head[5]) == length - DATA_HEAD_LENGTH) {
            std::lock_guard lock(mutex);
            const auto it = pending.find(be32(&head[1]));
            if (it != pending.end() && it->second->sink.size() >= length - DATA_HEAD_LENGTH) {
                filling = std::move(it->second);
                pending.erase(it);
                sink_length = length - DATA_HEAD_LENGTH;
                sink_have = 0;
                receiving = Receiving::Sink;
                if (sink_length == 0) {
                    finish_sink();
                }
                return;
            }
        }
        body.resize(length);
        std::memcpy(body.data(), head.data(), head_length);
        body_have = head_length;
        receiving = Receiving::Body;
        if (body_have == body.size()) {
            receiving = Receiving::Header;
            deliver(std::move(body));
            body = {};
        }
    }

    // Called with the mutex held.
    void finish_sink() {
        receiving = Receiving::Header;
        auto waiter = std::move(filling);
        if (!waiter->reply && !waiter->abandoned) {
            waiter->reply = Reply{{head.begin(), head.end()}, sink_length};
            waiter->cv.notify_one();
        }
    }

    void on_data(std::span<const std::byte> data) {
        while (!data.empty() && !framing_broken) {
            switch (receiving) {
                case Receiving::Header: {
                    if (!fill(header, header_have, data)) {
                        return;
                    }
                    header_have = 0;
                    length = be32(header.data());
                    if (length == 0 || length > SftpLimits::MAX_SKIPPABLE_REPLY_LENGTH) {
                        framing_broken = true;
                        fail_all(oversized_reply(length));
                        return;
                    }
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
                    if (!fill(head, head_have, data,
                              std::min<std::size_t>(length, DATA_HEAD_LENGTH))) {
                        return;
                    }
                    route_packet();
                    break;
                }
                case Receiving::Sink: {
                    const std::size_t n = std::min(data.size(), sink_length - sink_have);
                    std::lock_guard lock(mutex);
                    // Copied under the lock: once the caller gave up its buffer (timeout or
                    // session end, both under the lock), nothing more is written into it.
                    if (!filling->reply && !filling->abandoned) {
                        std::memcpy(filling->sink.data() + sink_have, data.data(), n);
                    }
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
                    for (std::size_t i = 1; i < REPLY_HEAD_LENGTH; ++i) {
                        id = (id << 8) | std::to_integer<std::uint32_t>(oversized_head[i]);
                    }
                    fail_one(std::to_integer<std::uint8_t>(oversized_head[0]), id,
                             oversized_reply(oversized_length));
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

    void on_closed(const ErrorText& text) {
        fail_all(text.empty() ? ErrorText("Connection closed") : text);
    }

    Result<Reply> wait(const std::shared_ptr<Waiter>& waiter,
                       std::chrono::steady_clock::time_point deadline, std::uint32_t id,
                       bool is_version) {
        std::unique_lock lock(mutex);
        if (!waiter->cv.wait_until(lock, deadline, [&] { return waiter->reply.has_value(); })) {
            waiter->abandoned = true;
            if (is_version) {
                version_waiter.reset();
            } else {
                pending.erase(id);
            }
            return std::unexpected(TIMEOUT_TEXT);
        }
        return std::move(*waiter->reply);
    }
};

namespace {

// What one request sends: a packet, or a packet's head and then its bulk (a WRITE's data,
// sent from the caller's buffer without being copied into the packet first).
struct Outgoing {
    Outgoing(std::vector<std::byte> whole, std::span<const std::byte> after = {})
        : packet(std::move(whole)), bulk(after) {}

    std::vector<std::byte> packet;
    std::span<const std::byte> bulk;
};

// Sends one request and waits for its reply. A READ passes its buffer as `sink`.
Result<Reply> exchange(SftpClient::Core& core, ByteStream& stream, std::uint32_t id, Outgoing out,
                       std::chrono::milliseconds timeout, bool is_version = false,
                       std::span<std::byte> sink = {}) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    auto waiter = std::make_shared<SftpClient::Core::Waiter>();
    waiter->sink = sink;
    {
        std::lock_guard lock(core.mutex);
        if (core.dead) {
            return std::unexpected(*core.dead);
        }
        if (is_version) {
            core.version_waiter = waiter;
        } else {
            core.pending.emplace(id, waiter);
        }
    }
    auto sent =
        out.bulk.empty() ? stream.write(out.packet) : stream.write_packet(out.packet, out.bulk);
    if (!sent) {
        std::lock_guard lock(core.mutex);
        if (waiter->reply) {
            return std::move(*waiter->reply);
        }
        if (is_version) {
            core.version_waiter.reset();
        } else {
            core.pending.erase(id);
        }
        return std::unexpected(core.dead ? *core.dead : sent.error());
    }
    return core.wait(waiter, deadline, id, is_version);
}

}  // namespace

// ---- handles ------------------------------------------------------------------------------

SftpHandle::SftpHandle(SftpHandle&& other) noexcept
    : client_(std::exchange(other.client_, nullptr)), id_(std::move(other.id_)) {}

SftpHandle& SftpHandle::operator=(SftpHandle&& other) noexcept {
    if (this != &other) {
        if (client_) {
            client_->close_handle_unanswered(id_);
        }
        client_ = std::exchange(other.client_, nullptr);
        id_ = std::move(other.id_);
    }
    return *this;
}

SftpHandle::~SftpHandle() {
    if (client_) {
        std::exchange(client_, nullptr)->close_handle_unanswered(id_);
    }
}

Result<void> SftpHandle::close() {
    if (!client_) {
        return {};
    }
    return std::exchange(client_, nullptr)->close_handle(id_);
}

// ---- client -------------------------------------------------------------------------------

SftpClient::SftpClient(std::unique_ptr<ByteStream> stream, std::chrono::milliseconds timeout)
    : core_(std::make_shared<Core>()), stream_(std::move(stream)), timeout_(timeout) {
    // The callbacks hold the shared core, never the client, so a late callback is harmless.
    stream_->start([core = core_](std::span<const std::byte> data) { core->on_data(data); },
                   [core = core_](const ErrorText& text) { core->on_closed(text); });
}

SftpClient::~SftpClient() {
    close();
    stream_.reset();
}

void SftpClient::close() {
    core_->fail_all(CLOSED_TEXT);
    stream_->close();
}

Result<void> SftpClient::handshake() {
    auto reply = exchange(*core_, *stream_, 0,
                          PacketWriter(sftp::FXP_INIT).u32(sftp::VERSION).finish(), timeout_,
                          /*is_version=*/true);
    if (!reply) {
        return std::unexpected(reply.error());
    }
    PacketReader r{std::span(reply->packet).subspan(1)};
    const std::uint32_t version = r.u32();
    if (!r.ok()) {
        return std::unexpected(MALFORMED_TEXT);
    }
    if (version != sftp::VERSION) {
        return std::unexpected("Unsupported SFTP version " + std::to_string(version));
    }
    while (r.remaining() > 0) {
        std::string name = r.string();
        std::string data = r.string();
        if (!r.ok()) {
            return std::unexpected(MALFORMED_TEXT);
        }
        extensions_.emplace_back(std::move(name), std::move(data));
    }
    return {};
}

void SftpClient::query_limits() {
    const bool offered = std::ranges::any_of(
        extensions_, [](const auto& e) { return e.first == "limits@openssh.com"; });
    if (!offered) {
        return;
    }
    const std::uint32_t id = next_id();
    auto reply = exchange(
        *core_, *stream_, id,
        PacketWriter(sftp::FXP_EXTENDED).u32(id).string("limits@openssh.com").finish(), timeout_);
    if (!reply || reply->type() != sftp::FXP_EXTENDED_REPLY) {
        return;
    }
    PacketReader r = reply->body();
    SftpLimits got;
    got.max_packet_length = r.u64();
    got.max_read_length = r.u64();
    got.max_write_length = r.u64();
    got.max_open_handles = r.u64();
    if (!r.ok()) {
        return;
    }
    // Zero means "no limit stated"; our own bounds still apply.
    limits_.max_packet_length = got.max_packet_length;
    limits_.max_reply_length =
        std::clamp<std::uint64_t>(got.max_packet_length, SftpLimits::DEFAULT_MAX_REPLY_LENGTH,
                                  SftpLimits::MAX_REPLY_LENGTH_CAP);
    core_->max_reply_length.store(static_cast<std::uint32_t>(limits_.max_reply_length),
                                  std::memory_order_relaxed);
    limits_.max_open_handles = got.max_open_handles;
    if (got.max_read_length > 0) {
        limits_.max_read_length = std::min(got.max_read_length, MAX_READ_REQUEST);
    }
    if (got.max_write_length > 0) {
        limits_.max_write_length = got.max_write_length;
    }
}

Result<std::shared_ptr<SftpClient>> start_sftp(std::unique_ptr<ByteStream> stream,
                                               std::chrono::milliseconds request_timeout) {
    if (!stream) {
        return std::unexpected("No stream to start SFTP on");
    }
    std::shared_ptr<SftpClient> client(new SftpClient(std::move(stream), request_timeout));
    if (auto ok = client->handshake(); !ok) {
        return std::unexpected(ok.error());
    }
    client->query_limits();
    return client;
}

// ---- requests -----------------------------------------------------------------------------

Result<std::string> SftpClient::realpath(std::string_view path) {
    const std::uint32_t id = next_id();
    auto reply = exchange(*core_, *stream_, id,
                          PacketWriter(sftp::FXP_REALPATH).u32(id).string(path).finish(), timeout_);
    if (!reply) {
        return std::unexpected(reply.error());
    }
    if (reply->type() != sftp::FXP_NAME) {
        if (auto status = status_of(*reply); !status) {
            return std::unexpected(status.error());
        }
        return std::unexpected(unexpected_reply(*reply));
    }
    PacketReader r = reply->body();
    const std::uint32_t count = r.u32();
    if (!r.ok()) {
        return std::unexpected(MALFORMED_TEXT);
    }
    if (count == 0) {
        return std::unexpected("no file");
    }
    std::string name = r.string();
    if (!r.ok()) {
        return std::unexpected(MALFORMED_TEXT);
    }
    return name;
}

Result<SftpAttributes> SftpClient::stat(std::string_view path) {
    const std::uint32_t id = next_id();
    auto reply = exchange(*core_, *stream_, id,
                          PacketWriter(sftp::FXP_STAT).u32(id).string(path).finish(), timeout_);
    if (!reply) {
        return std::unexpected(reply.error());
    }
    if (reply->type() != sftp::FXP_ATTRS) {
        if (auto status = status_of(*reply); !status) {
            return std::unexpected(status.error());
        }
        return std::unexpected(unexpected_reply(*reply));
    }
    PacketReader r = reply->body();
    SftpAttributes attrs = r.attrs();
    if (!r.ok()) {
        return std::unexpected(MALFORMED_TEXT);
    }
    return attrs;
}

namespace {

Result<void> status_reply(Result<Reply> reply) {
    if (!reply) {
        return std::unexpected(reply.error());
    }
    return status_of(*reply);
}

}  // namespace

Result<void> SftpClient::setstat(std::string_view path, const SftpAttributes& attrs) {
    const std::uint32_t id = next_id();
    return status_reply(exchange(
        *core_, *stream_, id,
        PacketWriter(sftp::FXP_SETSTAT).u32(id).string(path).attrs(attrs).finish(), timeout_));
}

Result<void> SftpClient::mkdir(std::string_view path) {
    const std::uint32_t id = next_id();
    return status_reply(
        exchange(*core_, *stream_, id,
                 PacketWriter(sftp::FXP_MKDIR).u32(id).string(path).attrs({}).finish(), timeout_));
}

Result<void> SftpClient::remove(std::string_view path) {
    const std::uint32_t id = next_id();
    return status_reply(exchange(*core_, *stream_, id,
                                 PacketWriter(sftp::FXP_REMOVE).u32(id).string(path).finish(),
                                 timeout_));
}

Result<void> SftpClient::rmdir(std::string_view path) {
    const std::uint32_t id = next_id();
    return status_reply(exchange(*core_, *stream_, id,
                                 PacketWriter(sftp::FXP_RMDIR).u32(id).string(path).finish(),
                                 timeout_));
}

Result<void> SftpClient::rename(std::string_view from, std::string_view to) {
    const std::uint32_t id = next_id();
    return status_reply(exchange(
        *core_, *stream_, id,
        PacketWriter(sftp::FXP_RENAME).u32(id).string(from).string(to).finish(), timeout_));
}

Result<SftpHandle> SftpClient::open_handle(std::uint32_t id, std::vector<std::byte> packet) {
    const std::uint64_t limit = limits_.max_open_handles;
    if (open_handles_.fetch_add(1) >= limit && limit > 0) {
        open_handles_.fetch_sub(1);
        return std::unexpected(HANDLE_LIMIT_TEXT);
    }
    auto reply = exchange(*core_, *stream_, id, {std::move(packet)}, timeout_);
    auto fail = [&](ErrorText text) -> Result<SftpHandle> {
        open_handles_.fetch_sub(1);
        return std::unexpected(std::move(text));
    };
    if (!reply) {
        return fail(reply.error());
    }
    if (reply->type() != sftp::FXP_HANDLE) {
        if (auto status = status_of(*reply); !status) {
            return fail(status.error());
        }
        return fail(unexpected_reply(*reply));
    }
    PacketReader r = reply->body();
    std::string handle = r.string();
    // SFTP v3 handles are at most 256 bytes.
    if (!r.ok() || handle.size() > 256) {
        return fail(MALFORMED_TEXT);
    }
    return SftpHandle(this, std::move(handle));
}

Result<void> SftpClient::close_handle(const std::string& handle) {
    open_handles_.fetch_sub(1);
    const std::uint32_t id = next_id();
    return status_reply(exchange(*core_, *stream_, id,
                                 PacketWriter(sftp::FXP_CLOSE).u32(id).string(handle).finish(),
                                 timeout_));
}

// Its answer, when it comes, finds no waiter and is dropped. The server handles requests in
// order, so a later OPEN still finds the handle released.
void SftpClient::close_handle_unanswered(const std::string& handle) {
    open_handles_.fetch_sub(1);
    {
        std::lock_guard lock(core_->mutex);
        if (core_->dead) {
            return;
        }
    }
    const std::uint32_t id = next_id();
    (void)stream_->write(PacketWriter(sftp::FXP_CLOSE).u32(id).string(handle).finish());
}

Result<SftpHandle> SftpClient::open_dir(std::string_view path) {
    const std::uint32_t id = next_id();
    return open_handle(id, PacketWriter(sftp::FXP_OPENDIR).u32(id).string(path).finish());
}

Result<SftpHandle> SftpClient::open(std::string_view path, std::uint32_t flags) {
    const std::uint32_t id = next_id();
    return open_handle(
        id, PacketWriter(sftp::FXP_OPEN).u32(id).string(path).u32(flags).attrs({}).finish());
}

Result<std::optional<std::vector<SftpName>>> SftpClient::read_dir(const SftpHandle& dir) {
    const std::uint32_t id = next_id();
    auto reply =
        exchange(*core_, *stream_, id,
                 PacketWriter(sftp::FXP_READDIR).u32(id).string(dir.id()).finish(), timeout_);
    if (!reply) {
        return std::unexpected(reply.error());
    }
    if (reply->type() == sftp::FXP_STATUS) {
        PacketReader r = reply->body();
        if (r.u32() == sftp::FX_EOF && r.ok()) {
            return std::nullopt;
        }
        if (auto status = status_of(*reply); !status) {
            return std::unexpected(status.error());
        }
        return std::unexpected(unexpected_reply(*reply));
    }
    if (reply->type() != sftp::FXP_NAME) {
        return std::unexpected(unexpected_reply(*reply));
    }
    PacketReader r = reply->body();
    const std::uint32_t count = r.u32();
    std::vector<SftpName> names;
    // Every name takes at least 12 bytes (two empty strings and the attribute flags), so the
    // packet bounds what a hostile count can make us reserve.
    names.reserve(std::min<std::size_t>(count, r.remaining() / 12));
    for (std::uint32_t i = 0; i < count && r.ok(); ++i) {
        SftpName name;
        name.filename = r.string();
        name.longname = r.string();
        name.attrs = r.attrs();
        names.push_back(std::move(name));
    }
    if (!r.ok()) {
        return std::unexpected(MALFORMED_TEXT);
    }
    return names;
}

Result<std::size_t> SftpClient::read(const SftpHandle& file, std::uint64_t offset,
                                     std::span<std::byte> out) {
    const auto length =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(out.size(), limits_.max_read_length));
    const std::uint32_t id = next_id();
    auto reply = exchange(
        *core_, *stream_, id,
        {PacketWriter(sftp::FXP_READ).u32(id).string(file.id()).u64(offset).u32(length).finish()},
        timeout_, /*is_version=*/false, out.first(length));
    if (!reply) {
        return std::unexpected(reply.error());
    }
    if (reply->type() == sftp::FXP_STATUS) {
        PacketReader r = reply->body();
        if (r.u32() == sftp::FX_EOF && r.ok()) {
            return 0;
        }
        if (auto status = status_of(*reply); !status) {
            return std::unexpected(status.error());
        }
        return std::unexpected(unexpected_reply(*reply));
    }
    if (reply->type() != sftp::FXP_DATA) {
        return std::unexpected(unexpected_reply(*reply));
    }
    if (reply->delivered) {
        return *reply->delivered;
    }
    PacketReader r = reply->body();
    const auto data = r.string_view();
    if (!r.ok() || data.size() > length) {
        return std::unexpected(MALFORMED_TEXT);
    }
    std::memcpy(out.data(), data.data(), data.size());
    return data.size();
}

Result<void> SftpClient::write(const SftpHandle& file, std::uint64_t offset,
                               std::span<const std::byte> data) {
    while (!data.empty()) {
        const std::size_t n = std::min<std::uint64_t>(data.size(), limits_.max_write_length);
        const std::uint32_t id = next_id();
        auto head = PacketWriter(sftp::FXP_WRITE)
                        .u32(id)
                        .string(file.id())
                        .u64(offset)
                        .u32(static_cast<std::uint32_t>(n))
                        .finish_before(n);
        auto status = status_reply(
            exchange(*core_, *stream_, id, {std::move(head), data.first(n)}, timeout_));
        if (!status) {
            return status;
        }
        offset += n;
        data = data.subspan(n);
    }
    return {};
}

}  // namespace tidewell
