/*
 * Checks an HMAC-SHA1 with OpenSSL. The length of expected is checked first, then the digest is
 * computed, and the result is compared with CRYPTO_memcmp, which takes the same time wherever the
 * bytes differ.
 */
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "core/platform/hmac_sha1.hpp"

namespace tidewell::platform {

bool hmac_sha1_matches(std::string_view key, std::string_view message, std::string_view expected) {
    constexpr unsigned int SHA1_LENGTH = 20;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digest_length = 0;
    if (expected.size() != SHA1_LENGTH ||
        HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()),
             reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest,
             &digest_length) == nullptr ||
        digest_length != SHA1_LENGTH) {
        return false;
    }
    return CRYPTO_memcmp(digest, expected.data(), SHA1_LENGTH) == 0;
}

}  // namespace tidewell::platform
