#pragma once

#include <cstdint>
#include <string_view>

#include "core/base/error_text.hpp"

namespace tidewell::sftp {

// Display name of an SFTP v3 status code:
//   0 "Ok", 1 "Eof", 2 "No such file", 3 "Permission denied", 4 "Failure",
//   5 "Bad message", 6 "No connection", 7 "Connection lost", 8 "Operation unsupported",
//   anything else "Unknown status {code}".
std::string status_name(std::uint32_t code);

// The text of a failed request: the status name, ": " and the server's message, e.g.
// "No such file: No such file". A server that sends no message gets the name alone.
ErrorText status_error_text(std::uint32_t code, std::string_view message);

}  // namespace tidewell::sftp
