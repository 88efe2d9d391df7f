#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace tidewell::ssh {

// Authentication material of one hop; exactly one method is tried.
struct Credentials {
    struct Password {
        std::string password;
        bool operator==(const Password&) const = default;
    };
    struct KeyFile {
        std::string key_path;
        std::string passphrase;  // empty means none
        bool operator==(const KeyFile&) const = default;
    };
    struct Agent {
        bool operator==(const Agent&) const = default;
    };

    std::variant<Password, KeyFile, Agent> method;

    bool operator==(const Credentials&) const = default;
};

struct JumpParams {
    std::string host;
    std::uint16_t port = 22;
    std::string username;
    Credentials credentials;

    bool operator==(const JumpParams&) const = default;
};

struct ConnectParams {
    std::string host;  // as typed
    std::uint16_t port = 22;
    std::string username;
    Credentials credentials;
    std::optional<JumpParams> jump;

    bool operator==(const ConnectParams&) const = default;
};

}  // namespace tidewell::ssh
