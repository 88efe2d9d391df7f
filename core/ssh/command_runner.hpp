#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "core/base/error_text.hpp"

namespace tidewell::ssh {

inline constexpr std::size_t COMMAND_READ_SIZE = 8192;
inline constexpr std::chrono::seconds COMMAND_IDLE_TIMEOUT{10};
// Output kept of one command, past which the rest is dropped and the channel closed: a
// command (or a server) that never stops writing cannot fill the memory. The terminal panel
// is for short answers; 64 MiB is far more than any of them.
inline constexpr std::size_t MAX_COMMAND_OUTPUT = std::size_t{64} << 20;

// Ends output that was cut at `limit` bytes, on a line of its own.
std::string output_cut_note(std::size_t limit);

class SshConnection;

// Runs one command line in a fresh channel (exec, no terminal, no input) and collects its
// standard output until it ends, stays silent for COMMAND_IDLE_TIMEOUT or passes
// `output_limit` bytes (then the first `output_limit` bytes and output_cut_note). Output is
// decoded as UTF-8 with invalid sequences replaced. Fails only when no channel can be opened
// or the request cannot be sent.
[[nodiscard]] Result<std::string> run_command(
    SshConnection& connection, const std::string& command,
    std::chrono::milliseconds idle_timeout = COMMAND_IDLE_TIMEOUT,
    std::size_t output_limit = MAX_COMMAND_OUTPUT);

}  // namespace tidewell::ssh
