/*
 * Checks an HMAC-SHA1 with BCrypt. It opens an HMAC SHA-1 provider and hashes the message under
 * the key. It releases the hash and the provider on every path, then compares the 20 digest bytes
 * with expected in constant time.
 */
#include <windows.h>
// After windows.h, whose types it uses.
#include <bcrypt.h>

#include <array>

#include "core/platform/hmac_sha1.hpp"

namespace tidewell::platform {

namespace {

// NTSTATUS values of 0 and above are success codes; negative ones are errors.
bool succeeded(NTSTATUS status) {
    return status >= 0;
}

}  // namespace

bool hmac_sha1_matches(std::string_view key, std::string_view message, std::string_view expected) {
    constexpr std::size_t SHA1_LENGTH = 20;
    if (expected.size() != SHA1_LENGTH) {
        return false;
    }
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    if (!succeeded(BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA1_ALGORITHM, nullptr,
                                               BCRYPT_ALG_HANDLE_HMAC_FLAG))) {
        return false;
    }
    std::array<unsigned char, SHA1_LENGTH> digest{};
    BCRYPT_HASH_HANDLE hash = nullptr;
    // BCrypt takes non-const pointers but reads only.
    bool ok =
        succeeded(BCryptCreateHash(algorithm, &hash, nullptr, 0,
                                   reinterpret_cast<unsigned char*>(const_cast<char*>(key.data())),
                                   static_cast<ULONG>(key.size()), 0));
    // Each step runs only if the previous one succeeded, so the cleanup below runs once, whichever
    // step failed.
    ok = ok && succeeded(BCryptHashData(
                   hash, reinterpret_cast<unsigned char*>(const_cast<char*>(message.data())),
                   static_cast<ULONG>(message.size()), 0));
    ok = ok && succeeded(BCryptFinishHash(hash, digest.data(), SHA1_LENGTH, 0));
    if (hash != nullptr) {
        BCryptDestroyHash(hash);
    }
    BCryptCloseAlgorithmProvider(algorithm, 0);
    if (!ok) {
        return false;
    }
    unsigned char difference = 0;
    // ORs together the XOR of every byte pair, so all 20 bytes are always examined and any
    // mismatch leaves difference non-zero.
    for (std::size_t i = 0; i < SHA1_LENGTH; ++i) {
        difference |= digest[i] ^ static_cast<unsigned char>(expected[i]);
    }
    return difference == 0;
}

}  // namespace tidewell::platform
