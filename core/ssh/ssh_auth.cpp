#include "core/ssh/ssh_auth.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "core/platform/sockets.hpp"
#include "core/ssh/agent_client.hpp"
#include "core/ssh/agent_relay.hpp"
#include "core/ssh/key_file.hpp"
#include "core/ssh/libssh_leaks.hpp"
#include "core/ssh/ssh_handles.hpp"

namespace tidewell::ssh {

namespace {

using Clock = std::chrono::steady_clock;

constexpr char AUTH_TIMED_OUT[] = "Authentication timed out";
constexpr char NO_ACCEPTED_KEY[] = "SSH agent: no accepted key found";

bool session_dead(ssh_session session) {
    return !ssh_is_connected(session) || ssh_get_fd(session) == SSH_INVALID_SOCKET;
}

// Repeats a non-blocking libssh auth call until it has an answer, the session dies or the
// deadline passes. Yields the libssh code, or a text when the session is gone or time is up.
template <typename Attempt>
Result<int> drive(ssh_session session, Clock::time_point deadline, Attempt attempt) {
    for (;;) {
        int rc = attempt();
        if (rc != SSH_AUTH_AGAIN) {
            return rc;
        }
        if (session_dead(session)) {
            return std::unexpected(libssh_error_text(session));
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return std::unexpected(AUTH_TIMED_OUT);
        }
        platform::PollEntry entry{ssh_get_fd(session), POLLIN, 0};
        platform::poll_sockets(std::span(&entry, 1),
                               static_cast<int>(std::min<long>(left.count(), 100)));
    }
}

Result<AuthAnswer> answer_of(ssh_session session, Result<int> rc) {
    if (!rc) {
        return std::unexpected(rc.error());
    }
    switch (*rc) {
        case SSH_AUTH_SUCCESS:
            return AuthAnswer::Accepted;
        case SSH_AUTH_DENIED:
        case SSH_AUTH_PARTIAL:
            return AuthAnswer::Rejected;
        default:
            return std::unexpected(libssh_error_text(session));
    }
}

// The "none" request lets libssh receive server-sig-algs before it picks an RSA signature
// algorithm (without it libssh 0.10 may refuse an RSA key locally as ssh-rsa). It costs none
// of the server's MaxAuthTries. A server that accepts "none" has let us in.
Result<bool> probe_none(ssh_session session, const std::string& username,
                        Clock::time_point deadline) {
    auto rc =
        drive(session, deadline, [&] { return ssh_userauth_none(session, username.c_str()); });
    if (!rc) {
        return std::unexpected(rc.error());
    }
    if (*rc == SSH_AUTH_ERROR) {
        return std::unexpected(libssh_error_text(session));
    }
    return *rc == SSH_AUTH_SUCCESS;
}

// True when the server's list (known after the "none" request) leaves `method` out. A server
// that sent no list is taken to accept anything.
bool refuses(ssh_session session, int method) {
    int offered = ssh_userauth_list(session, nullptr);
    return offered != 0 && (offered & method) == 0;
}

// Keyboard-interactive for a password login on a server that offers no "password" method
// (often PAM behind it): the one hidden prompt gets the password. Rounds without prompts are
// answered empty; anything more than one hidden prompt is not a password login.
Result<AuthAnswer> by_keyboard_interactive(ssh_session session, const std::string& username,
                                           const std::string& password,
                                           Clock::time_point deadline) {
    bool answered = false;
    for (;;) {
        auto rc = drive(session, deadline,
                        [&] { return ssh_userauth_kbdint(session, username.c_str(), nullptr); });
        if (!rc) {
            return std::unexpected(rc.error());
        }
        if (*rc != SSH_AUTH_INFO) {
            return answer_of(session, rc);
        }
        int prompts = ssh_userauth_kbdint_getnprompts(session);
        if (prompts == 0) {
            continue;
        }
        char echo = 0;
        ssh_userauth_kbdint_getprompt(session, 0, &echo);
        // More than a password (a second factor) or a visible answer: not a password login,
        // so the server has refused it like a wrong password.
        if (prompts > 1 || echo != 0) {
            return AuthAnswer::Rejected;
        }
        // The server asking again means the password was not taken.
        if (answered) {
            return AuthAnswer::Rejected;
        }
        if (ssh_userauth_kbdint_setanswer(session, 0, password.c_str()) < 0) {
            return std::unexpected(libssh_error_text(session));
        }
        answered = true;
    }
}

Result<AuthAnswer> by_password(ssh_session session, const std::string& username,
                               const Credentials::Password& method, Clock::time_point deadline) {
    auto none = probe_none(session, username, deadline);
    if (!none) {
        return std::unexpected(none.error());
    }
    if (*none) {
        return AuthAnswer::Accepted;
    }
    if (refuses(session, SSH_AUTH_METHOD_PASSWORD)) {
        // A request the server does not take would only cost one of its MaxAuthTries.
        if (refuses(session, SSH_AUTH_METHOD_INTERACTIVE)) {
            return AuthAnswer::Rejected;
        }
        return by_keyboard_interactive(session, username, method.password, deadline);
    }
    return answer_of(session, drive(session, deadline, [&] {
                         return ssh_userauth_password(session, username.c_str(),
                                                      method.password.c_str());
                     }));
}

Result<AuthAnswer> by_key_file(ssh_session session, const std::string& username,
                               const Credentials::KeyFile& method, Clock::time_point deadline) {
    auto key = load_key_file(method.key_path, method.passphrase);
    if (!key) {
        return std::unexpected(key.error());
    }
    auto none = probe_none(session, username, deadline);
    if (!none) {
        return std::unexpected(none.error());
    }
    if (*none) {
        return AuthAnswer::Accepted;
    }
    if (refuses(session, SSH_AUTH_METHOD_PUBLICKEY)) {
        return AuthAnswer::Rejected;
    }
    return answer_of(session, drive(session, deadline, [&] {
                         return ssh_userauth_publickey(session, username.c_str(), key->get());
                     }));
}

}  // namespace

}  // namespace tidewell::ssh

// libssh builds its agent login for Windows as well (the relay hands it a socket), but declares
// it only where it expects a Unix agent socket.
extern "C" int ssh_userauth_agent(ssh_session session, const char* username);

namespace tidewell::ssh {

namespace {

Result<AuthAnswer> by_agent(ssh_session session, const std::string& username,
                            Clock::time_point deadline) {
    auto agent = AgentClient::connect();
    if (!agent) {
        return std::unexpected(agent.error());
    }
    auto identities = agent->list_identities();
    if (!identities) {
        return std::unexpected(identities.error());
    }
    auto relay = AgentRelay::attach(session, std::move(*agent));
    if (!relay) {
        return std::unexpected(relay.error());
    }
    auto none = probe_none(session, username, deadline);
    if (!none) {
        return std::unexpected(none.error());
    }
    if (*none) {
        return AuthAnswer::Accepted;
    }
    if (refuses(session, SSH_AUTH_METHOD_PUBLICKEY)) {
        return std::unexpected(NO_ACCEPTED_KEY);
    }
    for (const auto& identity : *identities) {
        if (identity.is_certificate()) {
            continue;
        }
        (*relay)->offer(identity);
        auto rc = drive(session, deadline, [&] {
            LibsshLeaksIgnored ignored;
            return ssh_userauth_agent(session, username.c_str());
        });
        if (rc && *rc == SSH_AUTH_SUCCESS) {
            return AuthAnswer::Accepted;
        }
        // A refused key or a failed signature moves on. A server that hangs up meanwhile
        // (OpenSSH does once refused keys use up its MaxAuthTries) has refused the rest too.
        if (session_dead(session)) {
            return std::unexpected(NO_ACCEPTED_KEY);
        }
        if (!rc && rc.error() == AUTH_TIMED_OUT) {
            return std::unexpected(rc.error());
        }
    }
    return std::unexpected(NO_ACCEPTED_KEY);
}

}  // namespace

std::optional<RsaHash> rsa_hash_for(ssh_keytypes_e key_type,
                                    std::span<const std::string> server_sig_algs) {
    if (key_type != SSH_KEYTYPE_RSA) {
        return std::nullopt;
    }
    auto listed = [&](std::string_view name) {
        return std::ranges::find(server_sig_algs, name) != server_sig_algs.end();
    };
    if (listed("rsa-sha2-512")) {
        return RsaHash::Sha512;
    }
    if (listed("rsa-sha2-256")) {
        return RsaHash::Sha256;
    }
    return std::nullopt;
}

Result<AuthAnswer> authenticate(ssh_session session, const std::string& username,
                                const Credentials& credentials, Clock::time_point deadline) {
    int was_blocking = ssh_is_blocking(session);
    ssh_set_blocking(session, 0);
    auto answer = std::visit(
        [&](const auto& method) -> Result<AuthAnswer> {
            using Method = std::decay_t<decltype(method)>;
            if constexpr (std::is_same_v<Method, Credentials::Password>) {
                return by_password(session, username, method, deadline);
            } else if constexpr (std::is_same_v<Method, Credentials::KeyFile>) {
                return by_key_file(session, username, method, deadline);
            } else {
                return by_agent(session, username, deadline);
            }
        },
        credentials.method);
    ssh_set_blocking(session, was_blocking);
    return answer;
}

}  // namespace tidewell::ssh
