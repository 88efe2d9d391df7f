/*
 * Implements an SFTP version 3 client over a ByteStream, with a shared Core that matches replies
 * to requests by id. Each request method builds a packet with PacketWriter, sends it through
 * core_->exchange and blocks for the reply, a timeout or a failure. It then checks the reply type
 * with expect_reply or status_reply and parses the body with PacketReader. start_sftp runs
 * handshake and then query_limits before handing the client out, because the limits shape later
 * reads, writes and handle opens. SftpHandle ties a server handle to its client and sends CLOSE
 * when released, keeping open_handles_ in step.
 */
#include "core/sftp/sftp_client.hpp"

#include <algorithm>
#include <cstring>

#include "core/sftp/sftp_receiver.hpp"
#include "core/sftp/sftp_status.hpp"

namespace tidewell::sftp {
namespace {

using Reply = SftpClient::Core::Reply;

// Largest READ we ask for: a CHUNK_SIZE buffer's worth.
constexpr std::uint64_t MAX_READ_REQUEST = 262144;
const ErrorText CLOSED_TEXT = "SFTP session closed";
const ErrorText HANDLE_LIMIT_TEXT = "Limit exceeded: Handle limit reached";
const ErrorText MALFORMED_TEXT = "Bad message: malformed reply from server";

// The type byte prints as a number, e.g. a type 42 reply gives "Bad message: unexpected reply type
// 42".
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

// The reply when it is of type `expected`. Any other reply fails the request: a STATUS with the
// server's text (or, when it says OK, as the wrong type), anything else as the wrong type.
Result<Reply> expect_reply(Result<Reply> reply, std::uint8_t expected) {
    // A transport failure such as a timeout passes through unchanged, as does a reply of the
    // wanted type.
    if (!reply || reply->type() == expected) {
        return reply;
    }
    const Result<void> status = status_of(*reply);
    // A STATUS saying OK where data was expected is still a protocol error, so it reports the
    // wrong type rather than succeeding.
    return std::unexpected(status ? unexpected_reply(*reply) : status.error());
}

// A STATUS reply saying end of file: READ at or past the end, READDIR after the last name.
bool is_eof(const Result<Reply>& reply) {
    if (!reply || reply->type() != sftp::FXP_STATUS) {
        return false;
    }
    PacketReader r = reply->body();
    // u32 runs before ok(), so ok() tells whether the code could be read; a body too short for it
    // counts as not EOF.
    return r.u32() == sftp::FX_EOF && r.ok();
}

// A reply that must be a STATUS saying OK.
Result<void> status_reply(Result<Reply> reply) {
    if (!reply) {
        return std::unexpected(reply.error());
    }
    return status_of(*reply);
}

}  // namespace

// ---- handles ------------------------------------------------------------------------------

SftpHandle::SftpHandle(SftpHandle&& other) noexcept
    : client_(std::exchange(other.client_, nullptr)), id_(std::move(other.id_)) {}

// The handle being overwritten sends its own CLOSE first, unanswered; self-assignment is skipped
// because that would close the handle being kept.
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
    // client_ is cleared before waiting, so the handle reads as closed even if the CLOSE fails or
    // times out, and the destructor sends no second one.
    return std::exchange(client_, nullptr)->close_handle(id_);
}

// ---- client -------------------------------------------------------------------------------

SftpClient::SftpClient(std::unique_ptr<ByteStream> stream, std::chrono::milliseconds timeout)
    : core_(std::make_shared<Core>()), stream_(std::move(stream)), timeout_(timeout) {
    // The callbacks hold the shared core, never the client, so a late callback is harmless.
    stream_->start([core = core_](std::span<const std::byte> data) { core->on_data(data); },
                   [core = core_](const ErrorText& text) { core->on_closed(text); });
}

// close first, so requests still waiting fail with the session-closed text before the stream they
// wait on is destroyed.
SftpClient::~SftpClient() {
    close();
    stream_.reset();
}

void SftpClient::close() {
    core_->fail_all(CLOSED_TEXT);
    stream_->close();
}

Result<void> SftpClient::handshake() {
    // INIT carries no request id, so 0 serves as the key and is_version marks the id-less VERSION
    // reply; next_id_ starts at 1, so no request ever uses 0.
    auto reply = core_->exchange(*stream_, 0,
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
    // The rest of VERSION is name/data pairs up to the end of the packet; a pair cut short fails
    // the whole handshake.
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
    auto reply = core_->exchange(
        *stream_, id,
        PacketWriter(sftp::FXP_EXTENDED).u32(id).string("limits@openssh.com").finish(), timeout_);
    // A server that refuses keeps our defaults.
    reply = expect_reply(std::move(reply), sftp::FXP_EXTENDED_REPLY);
    // Any failure, a timeout included, leaves limits_ at its defaults and reports nothing.
    if (!reply) {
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
    // The advertised length is kept within the two bounds: 0 or 32768 become 263168, 8 MiB becomes
    // 4194304, and 1048576 stays.
    limits_.max_reply_length =
        std::clamp<std::uint64_t>(got.max_packet_length, SftpLimits::DEFAULT_MAX_REPLY_LENGTH,
                                  SftpLimits::MAX_REPLY_LENGTH_CAP);
    // The clamp keeps the value at or under 4 MiB, so the narrowing cast loses nothing.
    core_->max_reply_length.store(static_cast<std::uint32_t>(limits_.max_reply_length),
                                  std::memory_order_relaxed);
    limits_.max_open_handles = got.max_open_handles;
    if (got.max_read_length > 0) {
        // Reads are capped at 262144 whatever the server allows: an advertised 1048576 gives
        // 262144, while 65536 stays 65536. Write lengths are taken as advertised.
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
    // Built with new because the constructor is private, out of reach of make_shared.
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
    auto reply = expect_reply(
        core_->exchange(*stream_, id,
                        PacketWriter(sftp::FXP_REALPATH).u32(id).string(path).finish(), timeout_),
        sftp::FXP_NAME);
    if (!reply) {
        return std::unexpected(reply.error());
    }
    PacketReader r = reply->body();
    const std::uint32_t count = r.u32();
    if (!r.ok()) {
        return std::unexpected(MALFORMED_TEXT);
    }
    // A NAME with zero entries parses fine but holds no path, so it fails with its own text.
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
    auto reply = expect_reply(
        core_->exchange(*stream_, id, PacketWriter(sftp::FXP_STAT).u32(id).string(path).finish(),
                        timeout_),
        sftp::FXP_ATTRS);
    if (!reply) {
        return std::unexpected(reply.error());
    }
    PacketReader r = reply->body();
    SftpAttributes attrs = r.attrs();
    if (!r.ok()) {
        return std::unexpected(MALFORMED_TEXT);
    }
    return attrs;
}

Result<void> SftpClient::setstat(std::string_view path, const SftpAttributes& attrs) {
    const std::uint32_t id = next_id();
    return status_reply(core_->exchange(
        *stream_, id, PacketWriter(sftp::FXP_SETSTAT).u32(id).string(path).attrs(attrs).finish(),
        timeout_));
}

Result<void> SftpClient::mkdir(std::string_view path) {
    const std::uint32_t id = next_id();
    return status_reply(core_->exchange(
        *stream_, id, PacketWriter(sftp::FXP_MKDIR).u32(id).string(path).attrs({}).finish(),
        timeout_));
}

Result<void> SftpClient::remove(std::string_view path) {
    const std::uint32_t id = next_id();
    return status_reply(core_->exchange(
        *stream_, id, PacketWriter(sftp::FXP_REMOVE).u32(id).string(path).finish(), timeout_));
}

Result<void> SftpClient::rmdir(std::string_view path) {
    const std::uint32_t id = next_id();
    return status_reply(core_->exchange(
        *stream_, id, PacketWriter(sftp::FXP_RMDIR).u32(id).string(path).finish(), timeout_));
}

Result<void> SftpClient::rename(std::string_view from, std::string_view to) {
    const std::uint32_t id = next_id();
    return status_reply(core_->exchange(
        *stream_, id, PacketWriter(sftp::FXP_RENAME).u32(id).string(from).string(to).finish(),
        timeout_));
}

Result<SftpHandle> SftpClient::open_handle(std::uint32_t id, std::vector<std::byte> packet) {
    const std::uint64_t limit = limits_.max_open_handles;
    // fetch_add reserves a slot before sending, so concurrent opens cannot all pass one check.
    // With a limit of 3 and 3 open, it returns 3, and the open fails without contacting the
    // server. A limit of 0 never refuses. Every failure below gives the slot back.
    if (open_handles_.fetch_add(1) >= limit && limit > 0) {
        open_handles_.fetch_sub(1);
        return std::unexpected(HANDLE_LIMIT_TEXT);
    }
    auto reply = expect_reply(core_->exchange(*stream_, id, {std::move(packet)}, timeout_),
                              sftp::FXP_HANDLE);
    auto fail = [&](ErrorText text) -> Result<SftpHandle> {
        open_handles_.fetch_sub(1);
        return std::unexpected(std::move(text));
    };
    if (!reply) {
        return fail(reply.error());
    }
    PacketReader r = reply->body();
    std::string handle = r.string();
    // SFTP v3 handles are at most 256 bytes.
    if (!r.ok() || handle.size() > 256) {
        return fail(MALFORMED_TEXT);
    }
    // The reserved slot now belongs to the handle and is released by close_handle or
    // close_handle_unanswered.
    return SftpHandle(this, std::move(handle));
}

Result<void> SftpClient::close_handle(const std::string& handle) {
    // The count drops before the request, so a CLOSE that fails or times out still frees the slot.
    open_handles_.fetch_sub(1);
    const std::uint32_t id = next_id();
    return status_reply(core_->exchange(
        *stream_, id, PacketWriter(sftp::FXP_CLOSE).u32(id).string(handle).finish(), timeout_));
}

// Its answer, when it comes, finds no waiter and is dropped. The server handles requests in
// order, so a later OPEN still finds the handle released.
void SftpClient::close_handle_unanswered(const std::string& handle) {
    open_handles_.fetch_sub(1);
    {
        std::lock_guard lock(core_->mutex);
        // With the core dead, no CLOSE is written, but the slot was still released above.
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
    auto reply = core_->exchange(
        *stream_, id, PacketWriter(sftp::FXP_READDIR).u32(id).string(dir.id()).finish(), timeout_);
    // EOF is tested before expect_reply, which would otherwise turn the EOF status into a failure.
    if (is_eof(reply)) {
        return std::nullopt;
    }
    reply = expect_reply(std::move(reply), sftp::FXP_NAME);
    if (!reply) {
        return std::unexpected(reply.error());
    }
    PacketReader r = reply->body();
    const std::uint32_t count = r.u32();
    std::vector<SftpName> names;
    // Every name takes at least 12 bytes (two empty strings and the attribute flags), so the
    // packet bounds what a hostile count can make us reserve.
    names.reserve(std::min<std::size_t>(count, r.remaining() / 12));
    // The loop stops at the first parse failure instead of reading count garbage entries; the
    // check after it then fails the whole batch.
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
    // The length is bounded by both the buffer and the server limit: a 1 MiB buffer at the 261120
    // default asks for 261120 bytes, and only out.first(length) goes to the core.
    const auto length =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(out.size(), limits_.max_read_length));
    const std::uint32_t id = next_id();
    auto reply = core_->exchange(
        *stream_, id,
        {PacketWriter(sftp::FXP_READ).u32(id).string(file.id()).u64(offset).u32(length).finish()},
        timeout_, /*is_version=*/false, out.first(length));
    if (is_eof(reply)) {
        return 0;
    }
    reply = expect_reply(std::move(reply), sftp::FXP_DATA);
    if (!reply) {
        return std::unexpected(reply.error());
    }
    // When the core already placed the data into out, delivered holds its size and the body is not
    // parsed again.
    if (reply->delivered) {
        return *reply->delivered;
    }
    PacketReader r = reply->body();
    const auto data = r.string_view();
    // More data than requested is refused, since copying it would overrun out.
    if (!r.ok() || data.size() > length) {
        return std::unexpected(MALFORMED_TEXT);
    }
    std::memcpy(out.data(), data.data(), data.size());
    return data.size();
}

Result<void> SftpClient::write(const SftpHandle& file, std::uint64_t offset,
                               std::span<const std::byte> data) {
    while (!data.empty()) {
        // At the 261120 default, 600000 bytes go as 261120, 261120 and 77760, at offset, offset +
        // 261120 and offset + 522240.
        const std::size_t n = std::min<std::uint64_t>(data.size(), limits_.max_write_length);
        const std::uint32_t id = next_id();
        auto head = PacketWriter(sftp::FXP_WRITE)
                        .u32(id)
                        .string(file.id())
                        .u64(offset)
                        .u32(static_cast<std::uint32_t>(n))
                        .finish_before(n);
        // Head and data slice go to the core as two parts, so the payload is sent from the
        // caller's buffer rather than copied into one packet.
        auto status =
            status_reply(core_->exchange(*stream_, id, {std::move(head), data.first(n)}, timeout_));
        // A failed chunk stops the loop, and earlier chunks are already written on the server.
        if (!status) {
            return status;
        }
        offset += n;
        data = data.subspan(n);
    }
    return {};
}

}  // namespace tidewell::sftp
