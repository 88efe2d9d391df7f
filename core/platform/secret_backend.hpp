/*
 * Converts roles and port numbers to and from the text the keyring backends store, and builds
 * their two error kinds.
 */
#pragma once

// Helpers shared by the keyring backends (secret_store_*.cpp); not for other folders.

#include <charconv>
#include <optional>
#include <string>
#include <string_view>

#include "core/platform/secret_store.hpp"

namespace tidewell::platform::secret_backend {

inline std::string_view role_name(SecretRole role) {
    // Any role other than Jump is written as "main".
    return role == SecretRole::Jump ? "jump" : "main";
}

inline std::optional<SecretRole> role_from(std::string_view name) {
    if (name == "main") {
        return SecretRole::Main;
    }
    if (name == "jump") {
        return SecretRole::Jump;
    }
    return std::nullopt;
}

inline std::optional<std::uint16_t> port_from(std::string_view text) {
    std::uint16_t port = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
    // Accepts only an entire non-empty decimal number within 16 bits. "22" gives 22, while "",
    // "22x" and "70000" give nothing because from_chars reports the overflow.
    if (ec != std::errc{} || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return port;
}

inline SecretStoreError unavailable(std::string text) {
    return {SecretStoreError::Kind::Unavailable, std::move(text)};
}

inline SecretStoreError failed(std::string text) {
    return {SecretStoreError::Kind::Failed, std::move(text)};
}

}  // namespace tidewell::platform::secret_backend
