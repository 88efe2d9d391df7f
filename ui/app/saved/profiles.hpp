/*
 * Plain value types for saved connection profiles, each with defaulted equality so that whole
 * profiles compare field by field. The authentication of a profile and of a jump host each holds
 * exactly one method in a variant, and only the Password alternative carries a secret.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace tidewell::app {

struct ProfileAuth {
    struct Password {
        std::string password;
        bool operator==(const Password&) const = default;
    };
    struct KeyFile {
        std::string key_path;
        bool operator==(const KeyFile&) const = default;
    };
    struct Agent {
        bool operator==(const Agent&) const = default;
    };

    // Default-constructed, it holds the first alternative, Password, with empty text.
    std::variant<Password, KeyFile, Agent> method;

    bool operator==(const ProfileAuth&) const = default;
};

struct JumpHostConfig {
    std::string host;
    std::uint16_t port = 22;
    std::string username;
    ProfileAuth auth;

    bool operator==(const JumpHostConfig&) const = default;
};

struct ConnectionProfile {
    std::string name;
    std::string host;
    std::uint16_t port = 22;
    std::string username;
    ProfileAuth auth;
    bool favorite = false;
    std::optional<JumpHostConfig> jump_host;

    bool operator==(const ConnectionProfile&) const = default;
};

}  // namespace tidewell::app
