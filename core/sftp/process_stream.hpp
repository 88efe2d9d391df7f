#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/base/byte_stream.hpp"
#include "core/base/error_text.hpp"

namespace tidewell::sftp {

// Starts `program` with `args` and returns a ByteStream over its standard input and output,
// fed by a reader thread of its own: an SFTP transport without SSH, e.g.
// spawn_process_stream("/usr/lib/openssh/sftp-server", {"-d", dir}). The child's standard
// error is inherited. Closing the stream ends the child's input; destroying it waits briefly
// for the child to exit and then kills it.
[[nodiscard]] Result<std::unique_ptr<ByteStream>> spawn_process_stream(
    const std::string& program, const std::vector<std::string>& args);

}  // namespace tidewell::sftp
