#pragma once

// The passwords of saved profiles in the system keyring. Every call here may wait on the
// keyring (a locked one waits for the user, a hung one for its time-outs): the program makes
// them only on worker threads, never on the thread that runs the window.

#include <string>
#include <variant>
#include <vector>

#include "core/platform/secret_store.hpp"
#include "ui/app/persist/profiles_file.hpp"

namespace tidewell {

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

// The passwords the keyring holds for `logins`; a login without one, or every login when no
// keyring answers, is left out.
std::vector<StoredPassword> load_passwords(const std::vector<platform::SecretLogin>& logins);

// Puts every non-empty password of `profiles` into the keyring, then removes the entries of
// logins that no profile logs in with by password any more. An empty password keeps the
// entry its login may already have (the form was left empty because the keyring could not
// be read).
ProfilesSaved store_passwords(const std::vector<ConnectionProfile>& profiles);

}  // namespace tidewell
