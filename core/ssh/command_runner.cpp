#include "core/ssh/command_runner.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

#include "core/base/utf8.hpp"
#include "core/ssh/ssh_connection.hpp"

namespace tidewell {

namespace {

// Output handed over by the connection's I/O thread, read in pieces by the command task.
struct OutputQueue {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::byte> bytes;
    bool ended = false;
};

}  // namespace

Result<std::string> run_command(SshConnection& connection, const std::string& command,
                                std::chrono::milliseconds idle_timeout) {
    auto stream = connection.open_exec(command);
    if (!stream) {
        return std::unexpected(stream.error());
    }
    auto queue = std::make_shared<OutputQueue>();
    (*stream)->start(
        [queue](std::span<const std::byte> data) {
            {
                std::lock_guard lock(queue->mutex);
                queue->bytes.insert(queue->bytes.end(), data.begin(), data.end());
            }
            queue->changed.notify_one();
        },
        [queue](const ErrorText&) {
            {
                std::lock_guard lock(queue->mutex);
                queue->ended = true;
            }
            queue->changed.notify_one();
        });

    std::string collected;
    std::unique_lock lock(queue->mutex);
    for (;;) {
        // One read: up to COMMAND_READ_SIZE bytes, waiting at most the idle limit for them.
        bool ready = queue->changed.wait_for(lock, idle_timeout,
                                             [&] { return !queue->bytes.empty() || queue->ended; });
        if (!ready) {
            break;
        }
        if (queue->bytes.empty()) {
            break;  // end of output
        }
        auto count = std::min(queue->bytes.size(), COMMAND_READ_SIZE);
        for (std::size_t i = 0; i < count; ++i) {
            collected.push_back(static_cast<char>(queue->bytes.front()));
            queue->bytes.pop_front();
        }
    }
    lock.unlock();
    stream->reset();  // closes the channel; a command still running is left to the server
    return utf8_lossy(collected);
}

}  // namespace tidewell
