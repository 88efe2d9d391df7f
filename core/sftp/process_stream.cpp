/*
 * Wraps a child process as a ByteStream: writes go to the child's standard input, and a reader
 * thread launched by start passes its output to the data handler chunk by chunk. A mutex
 * serialises writers so packets from different threads never interleave. The atomic closing_ flag,
 * set once by close, turns later writes into failures and stops the reader loop. The destructor
 * closes, joins the reader and then reaps the child, so the handlers given to start must stay
 * valid until destruction.
 */
#include "core/sftp/process_stream.hpp"

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "core/platform/child_process.hpp"

namespace tidewell::sftp {
namespace {

const ErrorText CLOSED_TEXT = "Connection closed";
// One read delivers at most this many bytes, so larger output reaches on_data over several calls.
constexpr std::size_t READ_BUFFER = 256 * 1024;

using platform::ChildProcess;

class ProcessStream final : public ByteStream {
  public:
    explicit ProcessStream(ChildProcess child) : child_(child) {}

    ~ProcessStream() override {
        // close comes first so the reader loop sees closing_ and can finish before join waits on
        // it.
        close();
        if (reader_.joinable()) {
            reader_.join();
        }
        platform::reap_child(child_);
    }

    void start(DataHandler on_data, ClosedHandler on_closed) override {
        reader_ =
            std::thread([this, on_data = std::move(on_data), on_closed = std::move(on_closed)] {
                std::vector<std::byte> buffer(READ_BUFFER);
                // The loop ends on closing_, on end of output (n == 0) or on a read error (n < 0);
                // each way on_closed then runs once with the fixed text.
                while (!closing_) {
                    const long n = platform::read_child(child_, buffer.data(), buffer.size());
                    if (n <= 0) {
                        break;
                    }
                    // The span covers only the n bytes read and points into the reused buffer, so
                    // on_data must copy whatever it keeps before returning.
                    on_data(std::span(buffer).first(static_cast<std::size_t>(n)));
                }
                on_closed(CLOSED_TEXT);
            });
    }

    Result<void> write(std::span<const std::byte> bytes) override {
        std::lock_guard lock(write_mutex_);
        // Checked under the same lock close takes, so no write can start after close has ended the
        // child's input.
        if (closing_) {
            return std::unexpected(CLOSED_TEXT);
        }
        return platform::write_child(child_, bytes);
    }

    // Two writes under one lock: the pipe carries them back to back, and the bulk is never
    // copied.
    Result<void> write_packet(std::span<const std::byte> head,
                              std::span<const std::byte> bulk) override {
        std::lock_guard lock(write_mutex_);
        if (closing_) {
            return std::unexpected(CLOSED_TEXT);
        }
        if (auto sent = platform::write_child(child_, head); !sent) {
            return sent;
        }
        return platform::write_child(child_, bulk);
    }

    void close() override {
        {
            std::lock_guard lock(write_mutex_);
            // exchange lets only the first caller end the input and wake the reader; later calls,
            // including the destructor's, return at once.
            if (closing_.exchange(true)) {
                return;
            }
            platform::end_child_input(child_);
        }
        platform::wake_child_reader(child_, reader_);
    }

  private:
    ChildProcess child_;
    std::thread reader_;
    std::mutex write_mutex_;  // one packet's bytes must not interleave with another's
    std::atomic<bool> closing_{false};
};

}  // namespace

Result<std::unique_ptr<ByteStream>> spawn_process_stream(const std::string& program,
                                                         const std::vector<std::string>& args) {
    // A start failure passes its text through; no stream or thread exists yet.
    auto child = platform::start_child(program, args);
    if (!child) {
        return std::unexpected(child.error());
    }
    return std::make_unique<ProcessStream>(*child);
}

}  // namespace tidewell::sftp
