#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tidewell::platform {

// The operating system's store for passwords: the Secret Service over the D-Bus session bus
// (GNOME Keyring, KeePassXC, KWallet, ...); on Windows the Credential Manager.

enum class SecretRole {
    Main,  // the password of the server itself
    Jump,  // the password of the jump host it is reached through
};

// What one stored password belongs to.
struct SecretLogin {
    std::string host;
    std::uint16_t port = 22;
    std::string username;
    SecretRole role = SecretRole::Main;

    bool operator==(const SecretLogin&) const = default;
};

struct SecretStoreError {
    enum class Kind {
        Unavailable,  // no store reachable: no session bus, no service, locked and not unlocked
        Failed,       // the store answered with an error
    };
    Kind kind = Kind::Failed;
    std::string text;

    bool unavailable() const { return kind == Kind::Unavailable; }
};

template <typename T>
using SecretResult = std::expected<T, SecretStoreError>;

// An open connection to the store; closed when it goes out of scope.
struct SecretStore {
    struct Connection;
    struct Close {
        void operator()(Connection* connection) const;
    };
    std::unique_ptr<Connection, Close> connection;
};

// Connects to the user's store. Fails as Unavailable at once when there is no session bus,
// and within a few seconds when nothing answers on it.
[[nodiscard]] SecretResult<SecretStore> open_secret_store();

// Creates or replaces the entry of `login`. The store may ask the user to unlock it first.
[[nodiscard]] SecretResult<void> store_secret(SecretStore& store, const SecretLogin& login,
                                              std::string_view secret);
// The password kept for `login`, or nothing when there is no entry.
[[nodiscard]] SecretResult<std::optional<std::string>> lookup_secret(SecretStore& store,
                                                                     const SecretLogin& login);
// Removes the entry of `login`; no entry is not an error.
[[nodiscard]] SecretResult<void> remove_secret(SecretStore& store, const SecretLogin& login);
// Every login this program keeps a password for, without reading the passwords.
[[nodiscard]] SecretResult<std::vector<SecretLogin>> stored_logins(SecretStore& store);

// The label the user sees in the keyring's own tools, e.g. "Tidewell: user@host:22".
std::string secret_label(const SecretLogin& login);

}  // namespace tidewell::platform
