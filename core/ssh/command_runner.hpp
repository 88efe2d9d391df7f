#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "core/base/error_text.hpp"

namespace tidewell {

inline constexpr std::size_t COMMAND_READ_SIZE = 8192;
inline constexpr std::chrono::seconds COMMAND_IDLE_TIMEOUT{10};

class SshConnection;

// Runs one command line in a fresh channel (exec, no terminal, no input) and collects its
// standard output until it ends or stays silent for COMMAND_IDLE_TIMEOUT. Output is decoded
// as UTF-8 with invalid sequences replaced. Fails only when no channel can be opened or the
// request cannot be sent.
[[nodiscard]] Result<std::string> run_command(
    SshConnection& connection, const std::string& command,
    std::chrono::milliseconds idle_timeout = COMMAND_IDLE_TIMEOUT);

}  // namespace tidewell
