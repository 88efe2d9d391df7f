#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/byte_stream.hpp"
#include "core/base/error_text.hpp"
#include "core/sftp/sftp_wire.hpp"

namespace tidewell::sftp {

// Request sizes and handle count the server accepts (the limits@openssh.com extension).
struct SftpLimits {
    // Used when the server does not advertise its own: OpenSSH's 256 KiB packet less 1 KiB of
    // header room, the figure most servers take.
    static constexpr std::uint64_t DEFAULT_TRANSFER_LENGTH = 261120;
    // Longest reply taken whole while the server advertises no larger packet length: a
    // 256 KiB READ's data plus header room.
    static constexpr std::uint32_t DEFAULT_MAX_REPLY_LENGTH = 262144 + 1024;
    // However large a packet length the server advertises, no longer reply is taken: each
    // reply is held in memory whole.
    static constexpr std::uint32_t MAX_REPLY_LENGTH_CAP = 4 * 1024 * 1024;
    // A longer reply up to this length is skipped and fails only its own request. Past it
    // the stream is taken to be out of step (text on the channel reads as a length of at
    // least 512 MiB) and the session ends.
    static constexpr std::uint32_t MAX_SKIPPABLE_REPLY_LENGTH = 64 * 1024 * 1024;

    std::uint64_t max_packet_length = 0;  // 0: not advertised
    // The longest reply accepted: the advertised packet length within the bounds above.
    std::uint64_t max_reply_length = DEFAULT_MAX_REPLY_LENGTH;
    std::uint64_t max_read_length = DEFAULT_TRANSFER_LENGTH;
    std::uint64_t max_write_length = DEFAULT_TRANSFER_LENGTH;
    std::uint64_t max_open_handles = 0;  // 0: no limit advertised
};

inline constexpr std::chrono::milliseconds DEFAULT_REQUEST_TIMEOUT = std::chrono::seconds(10);

class SftpClient;

// An open file or directory on the server. Closing happens at the latest when the handle goes
// out of scope: the CLOSE is then sent without waiting for its answer, so a failure path never
// waits a second timeout on a server that stopped answering. Call close() to see the result.
class SftpHandle {
  public:
    SftpHandle() = default;
    SftpHandle(SftpHandle&& other) noexcept;
    SftpHandle& operator=(SftpHandle&& other) noexcept;
    SftpHandle(const SftpHandle&) = delete;
    SftpHandle& operator=(const SftpHandle&) = delete;
    ~SftpHandle();

    [[nodiscard]] Result<void> close();
    bool is_open() const { return client_ != nullptr; }
    const std::string& id() const { return id_; }

  private:
    friend class SftpClient;
    SftpHandle(SftpClient* client, std::string id) : client_(client), id_(std::move(id)) {}

    SftpClient* client_ = nullptr;  // the client outlives its handles
    std::string id_;
};

// An SFTP version 3 client over a ByteStream. Thread-safe: any number of threads may have
// requests in flight at once; each blocks on its own reply, which the stream's data callback
// hands over by request id. Every request fails with "Timeout" when no reply arrives in time.
//
// Failure texts: a server status as status_error_text() ("No such file: No such file");
// "Timeout"; "Limit exceeded: Handle limit reached" when an open would pass the server's
// advertised handle limit; "SFTP session closed" after close(); the stream's own text (else
// "Connection closed") when the peer goes away; "Bad message: ..." for replies that break the
// protocol ("Bad message: reply of N bytes from server" for one longer than the limits allow).
class SftpClient {
  public:
    ~SftpClient();
    SftpClient(const SftpClient&) = delete;
    SftpClient& operator=(const SftpClient&) = delete;

    const SftpLimits& limits() const { return limits_; }
    // Name and data of each extension the server announced in its VERSION reply.
    const std::vector<std::pair<std::string, std::string>>& extensions() const {
        return extensions_;
    }

    // The first name of the server's REALPATH reply; "no file" when it holds none.
    [[nodiscard]] Result<std::string> realpath(std::string_view path);
    [[nodiscard]] Result<SftpAttributes> stat(std::string_view path);
    [[nodiscard]] Result<void> setstat(std::string_view path, const SftpAttributes& attrs);
    [[nodiscard]] Result<void> mkdir(
        std::string_view path);  // no attributes: the server's default mode
    [[nodiscard]] Result<void> remove(std::string_view path);
    [[nodiscard]] Result<void> rmdir(std::string_view path);
    [[nodiscard]] Result<void> rename(std::string_view from, std::string_view to);

    [[nodiscard]] Result<SftpHandle> open_dir(std::string_view path);
    // One READDIR: the next batch of names, or nullopt at the end of the directory.
    [[nodiscard]] Result<std::optional<std::vector<SftpName>>> read_dir(const SftpHandle& dir);

    // OPEN with the given flags (sftp::OPEN_*) and no attributes.
    [[nodiscard]] Result<SftpHandle> open(std::string_view path, std::uint32_t flags);
    // One READ of at most min(out.size(), max read length) bytes; 0 at end of file.
    [[nodiscard]] Result<std::size_t> read(const SftpHandle& file, std::uint64_t offset,
                                           std::span<std::byte> out);
    // Writes all of data (nothing when empty) as WRITE requests of at most the max write length,
    // one after another, each waiting for its status.
    [[nodiscard]] Result<void> write(const SftpHandle& file, std::uint64_t offset,
                                     std::span<const std::byte> data);

    // Ends the session: requests in flight and every later one fail with
    // "SFTP session closed". Safe to call more than once.
    void close();

    struct Core;  // state shared with the stream's callbacks

  private:
    friend class SftpHandle;
    friend Result<std::shared_ptr<SftpClient>> start_sftp(std::unique_ptr<ByteStream>,
                                                          std::chrono::milliseconds);

    SftpClient(std::unique_ptr<ByteStream> stream, std::chrono::milliseconds timeout);

    [[nodiscard]] Result<void> handshake();
    void query_limits();
    [[nodiscard]] Result<void> close_handle(const std::string& id);
    void close_handle_unanswered(const std::string& id);
    [[nodiscard]] Result<SftpHandle> open_handle(std::uint32_t id, std::vector<std::byte> packet);
    std::uint32_t next_id() { return next_id_.fetch_add(1, std::memory_order_relaxed); }

    std::shared_ptr<Core> core_;
    std::unique_ptr<ByteStream> stream_;
    std::chrono::milliseconds timeout_;
    std::atomic<std::uint32_t> next_id_{1};
    std::atomic<std::uint64_t> open_handles_{0};
    SftpLimits limits_;
    std::vector<std::pair<std::string, std::string>> extensions_;
};

// Starts an SFTP client over an opened stream (for SSH: a channel on which the "sftp"
// subsystem was accepted): sends INIT, waits for VERSION 3 and reads the server's limits when
// it offers limits@openssh.com. On failure the stream is closed and the text says why.
[[nodiscard]] Result<std::shared_ptr<SftpClient>> start_sftp(
    std::unique_ptr<ByteStream> stream,
    std::chrono::milliseconds request_timeout = DEFAULT_REQUEST_TIMEOUT);

}  // namespace tidewell::sftp
