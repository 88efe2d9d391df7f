#include "core/ssh/command_runner.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "core/base/utf8.hpp"
#include "core/ssh/ssh_connection.hpp"

namespace tidewell::ssh {

namespace {

// Output handed over by the connection's I/O thread, read in pieces by the command task.
struct OutputQueue {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::byte> bytes;
    std::size_t taken = 0;  // bytes ever queued
    bool ended = false;
    bool cut = false;
};

}  // namespace

std::string output_cut_note(std::size_t limit) {
    return "\n[Output cut after " + std::to_string(limit) + " bytes]";
}

Result<std::string> run_command(SshConnection& connection, const std::string& command,
                                std::chrono::milliseconds idle_timeout, std::size_t output_limit) {
    auto stream = connection.open_exec(command);
    if (!stream) {
        return std::unexpected(stream.error());
    }
    auto queue = std::make_shared<OutputQueue>();
    (*stream)->start(
        [queue, output_limit](std::span<const std::byte> data) {
            {
                std::lock_guard lock(queue->mutex);
                if (queue->cut) {
                    return;  // until the channel is closed
                }
                const std::size_t room = output_limit - queue->taken;
                if (data.size() > room) {
                    data = data.first(room);
                    queue->cut = true;
                    queue->ended = true;
                }
                queue->bytes.insert(queue->bytes.end(), data.begin(), data.end());
                queue->taken += data.size();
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
    const bool cut = queue->cut;
    lock.unlock();
    stream->reset();  // closes the channel; a command still running is left to the server
    return cut ? utf8_lossy(collected) + output_cut_note(output_limit) : utf8_lossy(collected);
}

}  // namespace tidewell::ssh
