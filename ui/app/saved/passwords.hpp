#pragma once

// What the keyring calls on saved profiles answer (ui/app/persist/profile_passwords.hpp
// makes the calls).

#include <string>
#include <variant>

#include "core/platform/secret_store.hpp"
#include "ui/app/saved/profiles.hpp"

namespace tidewell::app {

// One password the keyring holds.
struct StoredPassword {
    platform::SecretLogin login;
    std::string password;

    bool operator==(const StoredPassword&) const = default;
};

// What storing the passwords of a profile list did.
struct ProfilesSaved {
    // A password could not go to the keyring (none reachable, or it stayed locked); the form
    // asks for it next time.
    bool password_not_kept = false;

    bool operator==(const ProfilesSaved&) const = default;
};

// Calls `visit(login, password)` for every password login of the profiles, main and jump.
template <typename Profiles, typename Visit>
void for_each_password(Profiles& profiles, Visit visit) {
    using platform::SecretLogin;
    using platform::SecretRole;
    for (auto& profile : profiles) {
        if (auto* main = std::get_if<ProfileAuth::Password>(&profile.auth.method)) {
            visit(SecretLogin{profile.host, profile.port, profile.username, SecretRole::Main},
                  main->password);
        }
        if (!profile.jump_host) {
            continue;
        }
        auto& jump = *profile.jump_host;
        if (auto* password = std::get_if<ProfileAuth::Password>(&jump.auth.method)) {
            visit(SecretLogin{jump.host, jump.port, jump.username, SecretRole::Jump},
                  password->password);
        }
    }
}

}  // namespace tidewell::app
