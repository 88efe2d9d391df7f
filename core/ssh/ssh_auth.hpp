#pragma once

#include <chrono>
#include <optional>
#include <span>
#include <string>

#include <libssh/libssh.h>

#include "core/base/error_text.hpp"
#include "core/ssh/connect_params.hpp"

namespace tidewell::ssh {

enum class AuthAnswer { Accepted, Rejected };

// The hash an RSA key signs with.
enum class RsaHash { Sha512, Sha256 };

// For an RSA key, the first of rsa-sha2-512 and rsa-sha2-256 that the server's server-sig-algs
// lists; no hash (plain ssh-rsa, or the key's own algorithm for other keys) otherwise.
std::optional<RsaHash> rsa_hash_for(ssh_keytypes_e key_type,
                                    std::span<const std::string> server_sig_algs);

// Signature algorithms the session may use for user keys: libssh's defaults plus ssh-rsa, so
// that libssh's own choice (which follows server-sig-algs exactly as rsa_hash_for does) can
// still sign as ssh-rsa for a server that announces no SHA-2 support.
inline constexpr char USER_KEY_ALGORITHMS[] =
    "ssh-ed25519,ecdsa-sha2-nistp521,ecdsa-sha2-nistp384,ecdsa-sha2-nistp256,"
    "sk-ssh-ed25519@openssh.com,sk-ecdsa-sha2-nistp256@openssh.com,"
    "rsa-sha2-512,rsa-sha2-256,ssh-rsa";

// Authenticates a connected session by exactly one method. Rejected is returned as is (the
// caller words it); failures of the method itself are texts. Runs the session non-blocking
// until `deadline`, because libssh 0.10 can block forever when the server hangs up mid-auth.
[[nodiscard]] Result<AuthAnswer> authenticate(ssh_session session, const std::string& username,
                                              const Credentials& credentials,
                                              std::chrono::steady_clock::time_point deadline);

}  // namespace tidewell::ssh
