#include "core/ssh/key_file.hpp"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstddef>

#include "core/base/base64.hpp"
#include "core/base/ssh_wire.hpp"
#include "core/platform/local_file.hpp"
#include "core/ssh/libssh_leaks.hpp"
#include "core/ssh/ppk_key.hpp"

namespace tidewell::ssh {

namespace {

constexpr std::string_view OPENSSH_BEGIN = "-----BEGIN OPENSSH PRIVATE KEY-----";
constexpr std::string_view OPENSSH_END = "-----END OPENSSH PRIVATE KEY-----";

struct Prompt {
    bool asked = false;
};

// libssh (and OpenSSL under it) asks this for a passphrase only when none was passed in;
// refusing keeps OpenSSL from prompting on the terminal.
int passphrase_refused(const char*, char*, size_t, int, int, void* userdata) {
    static_cast<Prompt*>(userdata)->asked = true;
    return -1;
}

std::string_view trim(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n\v\f";
    auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) {
        return {};
    }
    auto last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

// An OpenSSH-format key names its cipher right after the magic; "none" means plain.
bool openssh_key_encrypted(std::string_view text) {
    auto begin = text.find(OPENSSH_BEGIN);
    auto end = text.find(OPENSSH_END);
    if (begin == std::string_view::npos || end == std::string_view::npos || end < begin) {
        return false;
    }
    std::string base64;
    for (char c : text.substr(begin + OPENSSH_BEGIN.size(), end - begin - OPENSSH_BEGIN.size())) {
        if (c != '\n' && c != '\r' && c != ' ' && c != '\t') {
            base64 += c;
        }
    }
    // The cipher name sits in the first few dozen bytes; decode just those.
    base64.resize(std::min<std::size_t>(base64.size(), 64) / 4 * 4);
    const auto head = decode_base64(base64);
    constexpr std::size_t magic_length = 15;  // "openssh-key-v1\0"
    if (!head || head->size() < magic_length) {
        return false;
    }
    WireReader reader(as_bytes(*head).subspan(magic_length));
    auto cipher = reader.text();
    return cipher && *cipher != "none";
}

bool pem_key_encrypted(std::string_view text) {
    return text.find("-----BEGIN ENCRYPTED PRIVATE KEY-----") != std::string_view::npos ||
           text.find("Proc-Type: 4,ENCRYPTED") != std::string_view::npos;
}

bool looks_like_private_key(std::string_view text) {
    return text.find("-----BEGIN ") != std::string_view::npos &&
           text.find("PRIVATE KEY-----") != std::string_view::npos;
}

}  // namespace

std::expected<KeyHandle, KeyDecodeError> decode_private_key(std::string_view text,
                                                            const std::string& passphrase) {
    if (is_ppk(text)) {
        auto key = decode_ppk(text, passphrase);
        if (!key) {
            return std::unexpected(KeyDecodeError{key.error().needs_passphrase, key.error().text});
        }
        return std::move(*key);
    }
    if (!looks_like_private_key(text)) {
        return std::unexpected(KeyDecodeError{false, "unrecognised key format"});
    }
    std::string owned(text);
    Prompt prompt;
    ssh_key key = nullptr;
    int rc = import_private_key(owned.c_str(), passphrase.empty() ? nullptr : passphrase.c_str(),
                                passphrase_refused, &prompt, &key);
    OPENSSL_cleanse(owned.data(), owned.size());
    if (rc == SSH_OK && key != nullptr) {
        return KeyHandle(key);
    }
    bool encrypted = prompt.asked || pem_key_encrypted(text) || openssh_key_encrypted(text);
    if (encrypted && passphrase.empty()) {
        return std::unexpected(KeyDecodeError{true, "the key is encrypted"});
    }
    return std::unexpected(
        KeyDecodeError{false, encrypted ? "the key could not be decrypted"
                                        : "the key data is malformed or of an unsupported type"});
}

ErrorText key_decode_error_text(const KeyDecodeError& error, const std::string& passphrase) {
    if (error.encrypted_without_passphrase) {
        return "This key is protected by a passphrase. Enter it in the passphrase field.";
    }
    if (!passphrase.empty()) {
        return "Could not read the key. Is the passphrase correct? (" + error.text + ")";
    }
    return "Invalid key: " + error.text;
}

Result<KeyHandle> load_key_file(const std::string& path, const std::string& passphrase) {
    auto file = platform::LocalFile::open_for_reading(path);
    if (!file) {
        return std::unexpected(file.error());
    }
    std::string text;
    std::byte buffer[4096];
    for (;;) {
        auto got = file->read(buffer);
        if (!got) {
            OPENSSL_cleanse(buffer, sizeof(buffer));
            OPENSSL_cleanse(text.data(), text.size());
            return std::unexpected(got.error());
        }
        text.append(reinterpret_cast<const char*>(buffer), *got);
        if (*got < sizeof(buffer)) {
            break;
        }
    }
    OPENSSL_cleanse(buffer, sizeof(buffer));
    auto key = decode_private_key(trim(text), passphrase);
    OPENSSL_cleanse(text.data(), text.size());
    if (!key) {
        return std::unexpected(key_decode_error_text(key.error(), passphrase));
    }
    return std::move(*key);
}

}  // namespace tidewell::ssh
