#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/base/error_text.hpp"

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
[[nodiscard]] Result<std::string> profiles_json(const std::vector<ConnectionProfile>& profiles);

// The status text for a save whose passwords could not be kept.
inline constexpr std::string_view PASSWORD_NOT_KEPT_STATUS =
    "Password not saved: no system keyring available";

// What a successful save did with the passwords.
struct ProfilesSaved {
    // A password could not go to the system keyring (none reachable, or it stayed locked);
    // the file holds an empty password in its place, never the clear text.
    bool password_not_kept = false;

    bool operator==(const ProfilesSaved&) const = default;
};

// Reads "connections.json"; falls back to the legacy import. Never fails. Passwords the file
// leaves to the system keyring are read from there; one that cannot be read comes back
// empty, so the form asks for it.
std::vector<ConnectionProfile> load_profiles();
// Rewrites "connections.json" whole (user-only permissions, through a temporary file). Every
// password goes to the system keyring and the file holds the keyring marker in its place;
// keyring entries of logins that no profile uses any more are removed.
[[nodiscard]] Result<ProfilesSaved> save_profiles(const std::vector<ConnectionProfile>& profiles);

}  // namespace tidewell
