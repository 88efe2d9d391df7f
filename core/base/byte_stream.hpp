#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <vector>

#include "core/base/error_text.hpp"

namespace tidewell {

// A duplex byte stream the SFTP client speaks over: an SSH "sftp" channel in the program, a
// pipe to a local sftp-server in tests. Received bytes are pushed to the reader; the stream's
// own thread (e.g. the connection's I/O thread) does the pushing.
class ByteStream {
  public:
    using DataHandler = std::function<void(std::span<const std::byte>)>;
    using ClosedHandler = std::function<void(const ErrorText&)>;

    virtual ~ByteStream() = default;

    // Begins delivery. on_data may be called many times, on_closed exactly once at the end
    // (peer closed, error, or close()); neither after on_closed. Called once.
    virtual void start(DataHandler on_data, ClosedHandler on_closed) = 0;

    // Queues bytes for sending; thread-safe, never blocks on the peer for long. Fails once the
    // stream is closed.
    [[nodiscard]] virtual Result<void> write(std::span<const std::byte> bytes) = 0;

    // Queues `head` and then `bulk` as one piece that no other write comes between. A stream
    // that can send the two from where they are saves joining them; by default they are
    // joined and written.
    [[nodiscard]] virtual Result<void> write_packet(std::span<const std::byte> head,
                                                    std::span<const std::byte> bulk) {
        std::vector<std::byte> joined;
        joined.reserve(head.size() + bulk.size());
        joined.insert(joined.end(), head.begin(), head.end());
        joined.insert(joined.end(), bulk.begin(), bulk.end());
        return write(joined);
    }

    // Ends the stream; on_closed follows. Safe to call more than once and from any thread
    // other than the one running the handlers.
    virtual void close() = 0;
};

}  // namespace tidewell
