/*
 * Moves profile passwords between the system keyring and the form: load_passwords looks up given
 * logins, while store_passwords writes the profiles' non-empty passwords and then prunes entries
 * no profile uses. Each call opens the store afresh. A keyring that does not open gives an empty
 * result when loading, or sets password_not_kept when saving, rather than an error.
 */
#include "ui/app/persist/profile_passwords.hpp"

#include <algorithm>

namespace tidewell::app {
namespace {

// Removes the keyring entries of logins whose password no profile uses. Best effort: an
// entry left behind only costs space in the keyring.
void remove_unused_secrets(platform::SecretStore& store,
                           const std::vector<ConnectionProfile>& profiles) {
    std::vector<platform::SecretLogin> used;
    for_each_password(profiles, [&](const platform::SecretLogin& login, const std::string&) {
        used.push_back(login);
    });
    // When the stored logins cannot be listed, nothing is removed.
    auto stored = platform::stored_logins(store);
    if (!stored) {
        return;
    }
    for (const auto& login : *stored) {
        if (std::ranges::find(used, login) == used.end()) {
            (void)platform::remove_secret(store, login);
        }
    }
}

}  // namespace

std::vector<StoredPassword> load_passwords(const std::vector<platform::SecretLogin>& logins) {
    std::vector<StoredPassword> found;
    if (logins.empty()) {
        return found;
    }
    auto store = platform::open_secret_store();
    if (!store) {
        return found;
    }
    for (const auto& login : logins) {
        // Kept only when the lookup succeeded and found a password; a failed lookup or a login
        // with no entry is skipped.
        if (auto password = platform::lookup_secret(*store, login); password && *password) {
            found.push_back({login, std::move(**password)});
        }
    }
    return found;
}

ProfilesSaved store_passwords(const std::vector<ConnectionProfile>& profiles) {
    ProfilesSaved outcome;
    auto store = platform::open_secret_store();
    for_each_password(profiles,
                      [&](const platform::SecretLogin& login, const std::string& password) {
                          if (!password.empty()) {
                              // Set when the store did not open or refused this write, and it
                              // stays set once any password fails.
                              outcome.password_not_kept |=
                                  !(store && platform::store_secret(*store, login, password));
                          }
                      });
    if (store) {
        remove_unused_secrets(*store, profiles);
    }
    return outcome;
}

}  // namespace tidewell::app
