#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/sftp/error_text.hpp"

namespace tidewell {

// The configuration directory: the roaming application-data folder followed by "quayline",
// or the relative "quayline" when that folder is unknown.
std::string config_dir();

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

// The profiles in `text`: nothing when it is not a valid profiles file.
std::optional<std::vector<ConnectionProfile>> parse_profiles(std::string_view text);
// The profiles converted from a legacy file's `text` (hosts left empty dropped): nothing when
// it is not a valid legacy file.
std::optional<std::vector<ConnectionProfile>> parse_legacy_profiles(std::string_view text);
// The exact bytes written for `profiles`.
Result<std::string> profiles_json(const std::vector<ConnectionProfile>& profiles);

// Reads "connections.json"; falls back to the legacy import. Never fails.
std::vector<ConnectionProfile> load_profiles();
// Rewrites "connections.json" whole (user-only permissions, through a temporary file).
Result<void> save_profiles(const std::vector<ConnectionProfile>& profiles);

}  // namespace tidewell
