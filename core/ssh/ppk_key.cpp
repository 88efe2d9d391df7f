#include "core/ssh/ppk_key.hpp"

#include <argon2.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <charconv>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "core/base/base64.hpp"
#include "core/base/ssh_wire.hpp"
#include "core/ssh/libssh_leaks.hpp"

namespace tidewell::ssh {

namespace {

using Bytes = std::vector<std::byte>;

constexpr std::string_view PPK_PREFIX = "PuTTY-User-Key-File-";
constexpr std::size_t AES_BLOCK = 16;

// Plain-text key material that is wiped when it goes.
struct SecretBytes {
    Bytes bytes;
    SecretBytes() = default;
    explicit SecretBytes(Bytes b) : bytes(std::move(b)) {}
    SecretBytes(SecretBytes&&) = default;
    SecretBytes& operator=(SecretBytes&&) = default;
    ~SecretBytes() {
        if (!bytes.empty()) {
            OPENSSL_cleanse(bytes.data(), bytes.size());
        }
    }
};

std::unexpected<PpkError> fail(std::string text, bool needs_passphrase = false) {
    return std::unexpected(PpkError{needs_passphrase, std::move(text)});
}

// The bytes of strict Base64 `text`, the decoded copy wiped.
std::optional<Bytes> base64_decode(std::string_view text) {
    auto decoded = decode_base64(text);
    if (!decoded) {
        return std::nullopt;
    }
    const auto bytes = std::as_bytes(std::span(decoded->data(), decoded->size()));
    Bytes out(bytes.begin(), bytes.end());
    OPENSSL_cleanse(decoded->data(), decoded->size());
    return out;
}

std::string base64_encode(std::span<const std::byte> bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                 reinterpret_cast<const unsigned char*>(bytes.data()),
                                 static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(length));
    return out;
}

std::optional<Bytes> hex_decode(std::string_view text) {
    if (text.size() % 2 != 0) {
        return std::nullopt;
    }
    Bytes out;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        unsigned value = 0;
        auto [end, error] = std::from_chars(text.data() + i, text.data() + i + 2, value, 16);
        if (error != std::errc() || end != text.data() + i + 2) {
            return std::nullopt;
        }
        out.push_back(std::byte(value));
    }
    return out;
}

std::optional<unsigned> parse_number(std::string_view text) {
    unsigned value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// The file as header fields plus the two Base64 blocks.
struct PpkFile {
    int version = 0;
    std::string algorithm;
    std::string encryption;
    std::string comment;
    Bytes public_blob;
    Bytes private_blob;
    std::map<std::string, std::string> fields;
    std::string mac_hex;
};

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        auto end = text.find('\n');
        auto line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    return lines;
}

std::optional<PpkFile> parse_file(std::string_view text) {
    PpkFile file;
    auto lines = split_lines(text);
    std::size_t at = 0;
    auto next_field = [&](std::string_view expected_name = {}) -> std::optional<std::string> {
        if (at >= lines.size()) {
            return std::nullopt;
        }
        auto line = lines[at++];
        auto colon = line.find(": ");
        if (colon == std::string_view::npos) {
            return std::nullopt;
        }
        if (!expected_name.empty() && line.substr(0, colon) != expected_name) {
            return std::nullopt;
        }
        std::string name(line.substr(0, colon));
        std::string value(line.substr(colon + 2));
        file.fields[name] = value;
        return value;
    };
    auto block = [&](std::string_view count_name) -> std::optional<Bytes> {
        auto count = next_field(count_name);
        auto lines_count = count ? parse_number(*count) : std::nullopt;
        if (!lines_count || at + *lines_count > lines.size()) {
            return std::nullopt;
        }
        std::string joined;
        for (unsigned i = 0; i < *lines_count; ++i) {
            joined += lines[at++];
        }
        return base64_decode(joined);
    };

    if (lines.empty() || !lines[0].starts_with(PPK_PREFIX)) {
        return std::nullopt;
    }
    auto first = lines[0].substr(PPK_PREFIX.size());
    auto colon = first.find(": ");
    if (colon == std::string_view::npos) {
        return std::nullopt;
    }
    auto version = parse_number(first.substr(0, colon));
    if (!version) {
        return std::nullopt;
    }
    file.version = static_cast<int>(*version);
    file.algorithm = first.substr(colon + 2);
    at = 1;
    auto encryption = next_field("Encryption");
    auto comment = next_field("Comment");
    auto public_blob = block("Public-Lines");
    if (!encryption || !comment || !public_blob) {
        return std::nullopt;
    }
    file.encryption = *encryption;
    file.comment = *comment;
    file.public_blob = std::move(*public_blob);
    // Key-derivation fields (version 3) sit between the public and private blocks.
    while (at < lines.size() && !lines[at].starts_with("Private-Lines: ")) {
        if (!next_field()) {
            return std::nullopt;
        }
    }
    auto private_blob = block("Private-Lines");
    auto mac = next_field("Private-MAC");
    if (!private_blob || !mac) {
        return std::nullopt;
    }
    file.private_blob = std::move(*private_blob);
    file.mac_hex = *mac;
    return file;
}

// What a file may make the Argon2 derivation spend. PuTTYgen writes 8 MiB with passes tuned
// to about a tenth of a second; these bounds admit keys made hundreds of times costlier and
// refuse files that would stall a connect for minutes or take all memory.
constexpr unsigned MAX_ARGON2_MEMORY_KIB = 1024 * 1024;            // 1 GiB
constexpr std::uint64_t MAX_ARGON2_WORK_KIB = 4ull * 1024 * 1024;  // memory x passes
constexpr unsigned MAX_ARGON2_PARALLELISM = 64;

struct DerivedKeys {
    SecretBytes cipher_key;  // 32 bytes
    SecretBytes iv;          // 16 bytes
    SecretBytes mac_key;
};

Bytes sha1_of(std::span<const std::byte> a, std::span<const std::byte> b) {
    Bytes joined(a.begin(), a.end());
    joined.insert(joined.end(), b.begin(), b.end());
    Bytes digest(SHA_DIGEST_LENGTH);
    EVP_Digest(joined.data(), joined.size(), reinterpret_cast<unsigned char*>(digest.data()),
               nullptr, EVP_sha1(), nullptr);
    OPENSSL_cleanse(joined.data(), joined.size());
    return digest;
}

std::expected<DerivedKeys, PpkError> derive_keys(const PpkFile& file,
                                                 const std::string& passphrase) {
    DerivedKeys keys;
    auto secret = as_bytes(passphrase);
    if (file.version == 2) {
        constexpr std::string_view mac_label = "putty-private-key-file-mac-key";
        keys.mac_key = SecretBytes(sha1_of(as_bytes(mac_label), secret));
        if (file.encryption != "none") {
            const std::byte zero[4] = {}, one[4] = {{}, {}, {}, std::byte{1}};
            Bytes key = sha1_of(zero, secret);
            Bytes second = sha1_of(one, secret);
            key.insert(key.end(), second.begin(), second.end());
            key.resize(32);
            keys.cipher_key = SecretBytes(std::move(key));
            keys.iv = SecretBytes(Bytes(AES_BLOCK));
        }
        return keys;
    }
    if (file.encryption == "none") {
        return keys;  // version 3 keys without encryption use an empty MAC key
    }
    auto field = [&](const char* name) -> std::optional<std::string> {
        auto found = file.fields.find(name);
        return found == file.fields.end() ? std::nullopt : std::optional(found->second);
    };
    auto kind = field("Key-Derivation");
    auto memory = field("Argon2-Memory").and_then(parse_number);
    auto passes = field("Argon2-Passes").and_then(parse_number);
    auto parallelism = field("Argon2-Parallelism").and_then(parse_number);
    auto salt = field("Argon2-Salt").and_then(hex_decode);
    if (!kind || !memory || !passes || !parallelism || !salt) {
        return fail("the key derivation parameters are missing");
    }
    if (*memory > MAX_ARGON2_MEMORY_KIB || *parallelism > MAX_ARGON2_PARALLELISM ||
        std::uint64_t{*memory} * *passes > MAX_ARGON2_WORK_KIB) {
        return fail("the key derivation parameters are out of range");
    }
    argon2_type type;
    if (*kind == "Argon2id") {
        type = Argon2_id;
    } else if (*kind == "Argon2i") {
        type = Argon2_i;
    } else if (*kind == "Argon2d") {
        type = Argon2_d;
    } else {
        return fail("unsupported key derivation " + *kind);
    }
    SecretBytes output(Bytes(80));
    int rc = argon2_hash(*passes, *memory, *parallelism, passphrase.data(), passphrase.size(),
                         salt->data(), salt->size(), output.bytes.data(), output.bytes.size(),
                         nullptr, 0, type, ARGON2_VERSION_13);
    if (rc != ARGON2_OK) {
        return fail(std::string("key derivation failed: ") + argon2_error_message(rc));
    }
    auto& out = output.bytes;
    keys.cipher_key = SecretBytes(Bytes(out.begin(), out.begin() + 32));
    keys.iv = SecretBytes(Bytes(out.begin() + 32, out.begin() + 48));
    keys.mac_key = SecretBytes(Bytes(out.begin() + 48, out.end()));
    return keys;
}

std::optional<SecretBytes> aes256_cbc_decrypt(const DerivedKeys& keys,
                                              std::span<const std::byte> data) {
    if (data.size() % AES_BLOCK != 0) {
        return std::nullopt;
    }
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                            EVP_CIPHER_CTX_free);
    SecretBytes plain(Bytes(data.size() + AES_BLOCK));
    int length = 0, final_length = 0;
    auto* out = reinterpret_cast<unsigned char*>(plain.bytes.data());
    if (!context ||
        EVP_DecryptInit_ex(context.get(), EVP_aes_256_cbc(), nullptr,
                           reinterpret_cast<const unsigned char*>(keys.cipher_key.bytes.data()),
                           reinterpret_cast<const unsigned char*>(keys.iv.bytes.data())) != 1 ||
        EVP_CIPHER_CTX_set_padding(context.get(), 0) != 1 ||
        EVP_DecryptUpdate(context.get(), out, &length,
                          reinterpret_cast<const unsigned char*>(data.data()),
                          static_cast<int>(data.size())) != 1 ||
        EVP_DecryptFinal_ex(context.get(), out + length, &final_length) != 1) {
        return std::nullopt;
    }
    plain.bytes.resize(static_cast<std::size_t>(length + final_length));
    return plain;
}

bool mac_matches(const PpkFile& file, const DerivedKeys& keys,
                 std::span<const std::byte> private_plain) {
    WireWriter data;
    data.string(file.algorithm);
    data.string(file.encryption);
    data.string(file.comment);
    data.string(file.public_blob);
    data.string(private_plain);
    auto expected = hex_decode(file.mac_hex);
    if (!expected) {
        return false;
    }
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int mac_length = 0;
    const EVP_MD* digest = file.version == 2 ? EVP_sha1() : EVP_sha256();
    static const unsigned char no_key = 0;
    const void* key =
        keys.mac_key.bytes.empty() ? static_cast<const void*>(&no_key) : keys.mac_key.bytes.data();
    if (HMAC(digest, key, static_cast<int>(keys.mac_key.bytes.size()),
             reinterpret_cast<const unsigned char*>(data.bytes().data()), data.bytes().size(), mac,
             &mac_length) == nullptr) {
        return false;
    }
    return expected->size() == mac_length && CRYPTO_memcmp(expected->data(), mac, mac_length) == 0;
}

// The same key in OpenSSH's own unencrypted private key format, which libssh reads natively.
std::optional<SecretBytes> openssh_private_section(const PpkFile& file,
                                                   std::span<const std::byte> private_plain) {
    WireReader pub(file.public_blob);
    WireReader priv(private_plain);
    WireWriter section;
    std::uint32_t check = 0;
    RAND_bytes(reinterpret_cast<unsigned char*>(&check), sizeof(check));
    section.uint32(check);
    section.uint32(check);
    auto type = pub.text();
    if (!type || *type != file.algorithm) {
        return std::nullopt;
    }
    section.string(*type);
    if (*type == "ssh-rsa") {
        auto e = pub.string(), n = pub.string();
        auto d = priv.string(), p = priv.string(), q = priv.string(), iqmp = priv.string();
        if (!e || !n || !d || !p || !q || !iqmp) {
            return std::nullopt;
        }
        for (auto part : {*n, *e, *d, *iqmp, *p, *q}) {
            section.string(part);
        }
    } else if (type->starts_with("ecdsa-sha2-")) {
        auto curve = pub.string(), point = pub.string();
        auto scalar = priv.string();
        if (!curve || !point || !scalar) {
            return std::nullopt;
        }
        section.string(*curve);
        section.string(*point);
        section.string(*scalar);
    } else if (*type == "ssh-ed25519") {
        auto public_key = pub.string();
        auto seed = priv.string();
        if (!public_key || !seed || public_key->size() != 32 || seed->size() != 32) {
            return std::nullopt;
        }
        section.string(*public_key);
        Bytes both(seed->begin(), seed->end());
        both.insert(both.end(), public_key->begin(), public_key->end());
        section.string(both);
        OPENSSL_cleanse(both.data(), both.size());
    } else {
        return std::nullopt;
    }
    section.string(file.comment);
    // Pad to the cipher block size of "none" (8) with 1, 2, 3, ...
    for (std::uint8_t pad = 1; section.bytes().size() % 8 != 0; ++pad) {
        section.byte(pad);
    }
    return SecretBytes(section.take());
}

std::string openssh_key_text(const PpkFile& file, std::span<const std::byte> section) {
    WireWriter blob;
    constexpr std::string_view magic("openssh-key-v1\0", 15);
    for (char c : magic) {
        blob.byte(static_cast<std::uint8_t>(c));
    }
    blob.string("none");
    blob.string("none");
    blob.string("");
    blob.uint32(1);
    blob.string(file.public_blob);
    blob.string(section);
    std::string encoded = base64_encode(blob.bytes());
    auto bytes = blob.take();
    OPENSSL_cleanse(bytes.data(), bytes.size());
    std::string text = "-----BEGIN OPENSSH PRIVATE KEY-----\n";
    for (std::size_t at = 0; at < encoded.size(); at += 70) {
        text += encoded.substr(at, 70);
        text += '\n';
    }
    text += "-----END OPENSSH PRIVATE KEY-----\n";
    OPENSSL_cleanse(encoded.data(), encoded.size());
    return text;
}

int refuse_prompt(const char*, char*, size_t, int, int, void*) {
    return -1;
}

}  // namespace

bool is_ppk(std::string_view text) {
    return text.starts_with(PPK_PREFIX);
}

std::expected<KeyHandle, PpkError> decode_ppk(std::string_view text,
                                              const std::string& passphrase) {
    auto file = parse_file(text);
    if (!file) {
        return fail("malformed PuTTY key file");
    }
    if (file->version != 2 && file->version != 3) {
        return fail("unsupported PuTTY key file version " + std::to_string(file->version));
    }
    bool encrypted = file->encryption != "none";
    if (encrypted && file->encryption != "aes256-cbc") {
        return fail("unsupported PuTTY key encryption " + file->encryption);
    }
    if (encrypted && passphrase.empty()) {
        return fail("the key is encrypted", true);
    }
    auto keys = derive_keys(*file, encrypted ? passphrase : std::string());
    if (!keys) {
        return std::unexpected(keys.error());
    }
    SecretBytes plain;
    if (encrypted) {
        auto decrypted = aes256_cbc_decrypt(*keys, file->private_blob);
        if (!decrypted) {
            return fail("the private key block is malformed");
        }
        plain = std::move(*decrypted);
    } else {
        plain = SecretBytes(file->private_blob);
    }
    if (!mac_matches(*file, *keys, plain.bytes)) {
        return fail(encrypted ? "wrong passphrase (MAC mismatch)"
                              : "the key file is corrupt (MAC mismatch)");
    }
    auto section = openssh_private_section(*file, plain.bytes);
    if (!section) {
        return fail("unsupported or malformed key of type " + file->algorithm);
    }
    std::string openssh = openssh_key_text(*file, section->bytes);
    ssh_key key = nullptr;
    int rc = import_private_key(openssh.c_str(), nullptr, refuse_prompt, nullptr, &key);
    OPENSSL_cleanse(openssh.data(), openssh.size());
    if (rc != SSH_OK) {
        return fail("unsupported or malformed key of type " + file->algorithm);
    }
    return KeyHandle(key);
}

}  // namespace tidewell::ssh
