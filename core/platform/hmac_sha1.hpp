#pragma once

#include <string_view>

namespace tidewell::platform {

// Whether HMAC-SHA1 keyed with `key` over `message` equals the 20 bytes of `expected`, compared in
// constant time so the time taken tells nothing about how close a guess came. OpenSSL here;
// the system's own BCrypt on Windows, where Debian has no OpenSSL to cross-build with.
bool hmac_sha1_matches(std::string_view key, std::string_view message, std::string_view expected);

}  // namespace tidewell::platform
