#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "core/ssh/ssh_handles.hpp"

namespace tidewell::ssh {

// Why a PuTTY key file could not be turned into a key.
struct PpkError {
    bool needs_passphrase = false;  // encrypted and no passphrase was given
    std::string text;
};

bool is_ppk(std::string_view text);

// Decodes a PuTTY private key file of format version 2 or 3 (RSA, ECDSA, Ed25519), checking
// its MAC. An empty passphrase counts as none.
[[nodiscard]] std::expected<KeyHandle, PpkError> decode_ppk(std::string_view text,
                                                            const std::string& passphrase);

}  // namespace tidewell::ssh
