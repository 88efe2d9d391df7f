/*
 * Keeps each password as a generic Credential Manager entry whose target name encodes role, user,
 * host and port under the "Tidewell/" prefix. target_name builds that name from escaped parts, and
 * login_from_target parses it back. stored_logins uses the parsing to list logins from the
 * enumerated entries without reading any password. The store handle carries nothing, and each call
 * goes straight to the Credential Manager. A missing logon session is reported as Unavailable and
 * any other Win32 failure as Failed.
 */
#include <windows.h>
// After windows.h, whose types it uses.
#include <wincred.h>

#include "core/base/text_conversion.hpp"
#include "core/platform/secret_backend.hpp"

// The Credential Manager backend.
namespace tidewell::platform {

using namespace secret_backend;

// The Credential Manager needs no connection; the handle stays empty.
struct SecretStore::Connection {};

void SecretStore::Close::operator()(Connection* connection) const {
    delete connection;
}

namespace {

constexpr std::string_view TARGET_PREFIX = "Tidewell/";

// The separators of the target name are escaped inside its parts, so that no two logins
// share a target.
std::string escaped(std::string_view part) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string result;
    for (unsigned char c : part) {
        // ':' is 0x3A, so a host "::1" becomes "%3A%3A1"; '%' itself is escaped so that decoding
        // cannot be misled.
        if (c == '%' || c == '/' || c == '@' || c == ':' || c < 0x20) {
            result += '%';
            result += HEX[c >> 4];
            result += HEX[c & 0xf];
        } else {
            result += static_cast<char>(c);
        }
    }
    return result;
}

std::optional<std::string> unescaped(std::string_view part) {
    std::string result;
    for (std::size_t i = 0; i < part.size(); ++i) {
        if (part[i] != '%') {
            result += part[i];
            continue;
        }
        unsigned value = 0;
        // A '%' needs two hex digits after it: "%4" at the end or "%G1" gives nothing.
        if (i + 2 >= part.size() ||
            std::from_chars(part.data() + i + 1, part.data() + i + 3, value, 16).ptr !=
                part.data() + i + 3) {
            return std::nullopt;
        }
        result += static_cast<char>(value);
        i += 2;
    }
    return result;
}

// "Tidewell/{role}/{user}@{host}:{port}".
std::string target_name(const SecretLogin& login) {
    return std::string(TARGET_PREFIX) + std::string(role_name(login.role)) + "/" +
           escaped(login.username) + "@" + escaped(login.host) + ":" + std::to_string(login.port);
}

std::optional<SecretLogin> login_from_target(std::string_view target) {
    if (!target.starts_with(TARGET_PREFIX)) {
        return std::nullopt;
    }
    target.remove_prefix(TARGET_PREFIX.size());
    const auto slash = target.find('/');
    const auto at = target.find('@');
    // Escaping keeps every '@' and ':' out of the parts, so the first '@' and the last ':' are the
    // separators. "main/a%40b@%3A%3A1:22" gives user "a@b", host "::1" and port 22.
    const auto colon = target.rfind(':');
    if (slash == std::string_view::npos || at == std::string_view::npos ||
        colon == std::string_view::npos || !(slash < at && at < colon)) {
        return std::nullopt;
    }
    auto role = role_from(target.substr(0, slash));
    auto user = unescaped(target.substr(slash + 1, at - slash - 1));
    auto host = unescaped(target.substr(at + 1, colon - at - 1));
    auto port = port_from(target.substr(colon + 1));
    if (!role || !user || !host || !port) {
        return std::nullopt;
    }
    return SecretLogin{*host, *port, *user, *role};
}

SecretStoreError last_error(const char* what) {
    const DWORD code = GetLastError();
    std::string text =
        std::string(what) + " (Credential Manager error " + std::to_string(code) + ")";
    // Without a logon session (a service account, a restricted token) there is no vault.
    if (code == ERROR_NO_SUCH_LOGON_SESSION) {
        return unavailable(std::move(text));
    }
    return failed(std::move(text));
}

}  // namespace

SecretResult<SecretStore> open_secret_store() {
    return SecretStore{std::unique_ptr<SecretStore::Connection, SecretStore::Close>(
        new SecretStore::Connection{})};
}

SecretResult<void> store_secret(SecretStore&, const SecretLogin& login, std::string_view secret) {
    std::wstring target = widen(target_name(login));
    std::wstring comment = widen(secret_label(login));
    std::wstring user = widen(login.username);
    CREDENTIALW credential{};
    credential.Type = CRED_TYPE_GENERIC;
    credential.TargetName = target.data();
    credential.Comment = comment.data();
    credential.UserName = user.data();
    credential.CredentialBlobSize = static_cast<DWORD>(secret.size());
    credential.CredentialBlob =
        reinterpret_cast<LPBYTE>(const_cast<char*>(secret.empty() ? "" : secret.data()));
    // The entry stays on this computer for this user across logons and does not roam with the
    // profile.
    credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
    if (!CredWriteW(&credential, 0)) {
        return std::unexpected(last_error("Could not save the password"));
    }
    return {};
}

SecretResult<std::optional<std::string>> lookup_secret(SecretStore&, const SecretLogin& login) {
    PCREDENTIALW credential = nullptr;
    if (!CredReadW(widen(target_name(login)).c_str(), CRED_TYPE_GENERIC, 0, &credential)) {
        // A missing entry is an empty answer, not an error.
        if (GetLastError() == ERROR_NOT_FOUND) {
            return std::optional<std::string>();
        }
        return std::unexpected(last_error("Could not read the password"));
    }
    std::string secret(reinterpret_cast<const char*>(credential->CredentialBlob),
                       credential->CredentialBlobSize);
    // Clears the system's copy of the password before freeing it; the returned string is a
    // separate copy.
    SecureZeroMemory(credential->CredentialBlob, credential->CredentialBlobSize);
    CredFree(credential);
    return std::optional<std::string>(std::move(secret));
}

SecretResult<void> remove_secret(SecretStore&, const SecretLogin& login) {
    if (!CredDeleteW(widen(target_name(login)).c_str(), CRED_TYPE_GENERIC, 0) &&
        GetLastError() != ERROR_NOT_FOUND) {
        return std::unexpected(last_error("Could not remove the password"));
    }
    return {};
}

SecretResult<std::vector<SecretLogin>> stored_logins(SecretStore&) {
    DWORD count = 0;
    PCREDENTIALW* credentials = nullptr;
    // The wildcard restricts the listing to entries whose target begins with the prefix.
    const std::wstring filter = widen(std::string(TARGET_PREFIX) + "*");
    if (!CredEnumerateW(filter.c_str(), 0, &count, &credentials)) {
        if (GetLastError() == ERROR_NOT_FOUND) {
            return std::vector<SecretLogin>{};
        }
        return std::unexpected(last_error("Could not list the saved passwords"));
    }
    std::vector<SecretLogin> logins;
    for (DWORD i = 0; i < count; ++i) {
        if (credentials[i]->Type != CRED_TYPE_GENERIC) {
            continue;
        }
        // Entries whose names do not parse as a login are skipped rather than failing the list.
        if (auto login = login_from_target(narrow(credentials[i]->TargetName))) {
            logins.push_back(std::move(*login));
        }
    }
    // A single call frees the array together with every entry it points to.
    CredFree(credentials);
    return logins;
}

}  // namespace tidewell::platform
