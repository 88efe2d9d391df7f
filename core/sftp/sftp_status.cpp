/*
 * Turns SFTP status codes and server messages into the error text of failed requests.
 */
#include "core/sftp/sftp_status.hpp"

#include <array>
#include <string>

namespace tidewell::sftp {

std::string status_name(std::uint32_t code) {
    static constexpr std::array<std::string_view, 9> names = {
        "Ok",          "Eof",           "No such file",    "Permission denied",     "Failure",
        "Bad message", "No connection", "Connection lost", "Operation unsupported",
    };
    // Codes index the table directly, so 3 gives "Permission denied", and 9 or higher falls to the
    // numbered form.
    if (code < names.size()) {
        return std::string(names[code]);
    }
    return "Unknown status " + std::to_string(code);
}

ErrorText status_error_text(std::uint32_t code, std::string_view message) {
    std::string text = status_name(code);
    if (!message.empty()) {
        text += ": ";
        text += message;
    }
    return text;
}

}  // namespace tidewell::sftp
