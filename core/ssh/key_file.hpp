#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "core/base/error_text.hpp"
#include "core/ssh/ssh_handles.hpp"

namespace tidewell::ssh {

// Why key text did not decode: the decoder's own reason, and whether it failed only because
// the key is encrypted and no passphrase was given.
struct KeyDecodeError {
    bool encrypted_without_passphrase = false;
    std::string text;
};

// Decodes private key text: OpenSSH (also bcrypt-encrypted), PEM PKCS#1, SEC1, PKCS#8 (plain
// and encrypted) and PuTTY .ppk versions 2 and 3. An empty passphrase counts as none.
[[nodiscard]] std::expected<KeyHandle, KeyDecodeError> decode_private_key(
    std::string_view text, const std::string& passphrase);

// The user-facing text for a decode failure.
ErrorText key_decode_error_text(const KeyDecodeError& error, const std::string& passphrase);

// Reads, trims and decodes a key file; fails with the system's text when unreadable and with
// key_decode_error_text otherwise.
[[nodiscard]] Result<KeyHandle> load_key_file(const std::string& path,
                                              const std::string& passphrase);

}  // namespace tidewell::ssh
