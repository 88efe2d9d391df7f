#include "core/platform/secret_store.hpp"

#include <charconv>

#if defined(_WIN32)
#include <wincred.h>
#include <windows.h>
#elif defined(TIDEWELL_HAVE_LIBSECRET)
#include <libsecret/secret.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <stop_token>
#include <thread>
#endif

namespace tidewell::platform {

namespace {

[[maybe_unused]] std::string_view role_name(SecretRole role) {
    return role == SecretRole::Jump ? "jump" : "main";
}

[[maybe_unused]] std::optional<SecretRole> role_from(std::string_view name) {
    if (name == "main") {
        return SecretRole::Main;
    }
    if (name == "jump") {
        return SecretRole::Jump;
    }
    return std::nullopt;
}

[[maybe_unused]] std::optional<std::uint16_t> port_from(std::string_view text) {
    std::uint16_t port = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (ec != std::errc{} || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return port;
}

SecretStoreError unavailable(std::string text) {
    return {SecretStoreError::Kind::Unavailable, std::move(text)};
}

[[maybe_unused]] SecretStoreError failed(std::string text) {
    return {SecretStoreError::Kind::Failed, std::move(text)};
}

}  // namespace

std::string secret_label(const SecretLogin& login) {
    // An IPv6 address gets brackets so the port stays readable.
    const bool bracket = login.host.find(':') != std::string::npos;
    std::string where = login.username + "@" + (bracket ? "[" + login.host + "]" : login.host) +
                        ":" + std::to_string(login.port);
    return (login.role == SecretRole::Jump ? "Tidewell (jump host): " : "Tidewell: ") + where;
}

#if defined(_WIN32)

// The Credential Manager needs no connection; the handle stays empty.
struct SecretStore::Connection {};

void SecretStore::Close::operator()(Connection* connection) const {
    delete connection;
}

namespace {

constexpr std::string_view TARGET_PREFIX = "Tidewell/";

std::wstring wide(std::string_view text) {
    if (text.empty()) {
        return {};
    }
    int length =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring result(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(),
                        length);
    return result;
}

std::string narrow(const wchar_t* text) {
    int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1) {
        return {};
    }
    std::string result(static_cast<std::size_t>(length - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, result.data(), length, nullptr, nullptr);
    return result;
}

// The separators of the target name are escaped inside its parts, so that no two logins
// share a target.
std::string escaped(std::string_view part) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string result;
    for (unsigned char c : part) {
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
    std::wstring target = wide(target_name(login));
    std::wstring comment = wide(secret_label(login));
    std::wstring user = wide(login.username);
    CREDENTIALW credential{};
    credential.Type = CRED_TYPE_GENERIC;
    credential.TargetName = target.data();
    credential.Comment = comment.data();
    credential.UserName = user.data();
    credential.CredentialBlobSize = static_cast<DWORD>(secret.size());
    credential.CredentialBlob =
        reinterpret_cast<LPBYTE>(const_cast<char*>(secret.empty() ? "" : secret.data()));
    credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
    if (!CredWriteW(&credential, 0)) {
        return std::unexpected(last_error("Could not save the password"));
    }
    return {};
}

SecretResult<std::optional<std::string>> lookup_secret(SecretStore&, const SecretLogin& login) {
    PCREDENTIALW credential = nullptr;
    if (!CredReadW(wide(target_name(login)).c_str(), CRED_TYPE_GENERIC, 0, &credential)) {
        if (GetLastError() == ERROR_NOT_FOUND) {
            return std::optional<std::string>();
        }
        return std::unexpected(last_error("Could not read the password"));
    }
    std::string secret(reinterpret_cast<const char*>(credential->CredentialBlob),
                       credential->CredentialBlobSize);
    SecureZeroMemory(credential->CredentialBlob, credential->CredentialBlobSize);
    CredFree(credential);
    return std::optional<std::string>(std::move(secret));
}

SecretResult<void> remove_secret(SecretStore&, const SecretLogin& login) {
    if (!CredDeleteW(wide(target_name(login)).c_str(), CRED_TYPE_GENERIC, 0) &&
        GetLastError() != ERROR_NOT_FOUND) {
        return std::unexpected(last_error("Could not remove the password"));
    }
    return {};
}

SecretResult<std::vector<SecretLogin>> stored_logins(SecretStore&) {
    DWORD count = 0;
    PCREDENTIALW* credentials = nullptr;
    const std::wstring filter = wide(std::string(TARGET_PREFIX) + "*");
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
        if (auto login = login_from_target(narrow(credentials[i]->TargetName))) {
            logins.push_back(std::move(*login));
        }
    }
    CredFree(credentials);
    return logins;
}

#elif defined(TIDEWELL_HAVE_LIBSECRET)

namespace {

// How long the bus and the service get to answer at all. D-Bus activation of a keyring
// daemon takes a moment; a dead or hung service must not freeze the window for the bus's
// default of 25 seconds.
constexpr std::chrono::seconds CONNECT_TIMEOUT{5};
// How long one operation may take once the service has answered: long enough for the user
// to type the keyring's password into an unlock prompt.
constexpr std::chrono::seconds OPERATION_TIMEOUT{30};

struct GErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using ObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct HashTableUnref {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using HashTablePtr = std::unique_ptr<GHashTable, HashTableUnref>;

struct SecretValueUnref {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using SecretValuePtr = std::unique_ptr<SecretValue, SecretValueUnref>;

struct ItemListFree {
    void operator()(GList* list) const { g_list_free_full(list, g_object_unref); }
};
using ItemListPtr = std::unique_ptr<GList, ItemListFree>;

// Cancels its cancellable when the time is up, so no call waits on the store for ever.
class Deadline {
  public:
    explicit Deadline(std::chrono::seconds limit)
        : cancellable_(g_cancellable_new()), watchdog_([this, limit](std::stop_token stop) {
              std::unique_lock lock(mutex_);
              wake_.wait_for(lock, stop, limit, [] { return false; });
              if (!stop.stop_requested()) {
                  g_cancellable_cancel(cancellable_.get());
              }
          }) {}

    GCancellable* cancellable() const { return cancellable_.get(); }

  private:
    ObjectPtr<GCancellable> cancellable_;
    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::jthread watchdog_;  // last: joined before the cancellable goes
};

const SecretSchema* login_schema() {
    static const SecretSchema schema = [] {
        SecretSchema s{};
        s.name = "org.tidewell.Login";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0] = {"host", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[1] = {"port", SECRET_SCHEMA_ATTRIBUTE_INTEGER};
        s.attributes[2] = {"user", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[3] = {"role", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[4] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return &schema;
}

HashTablePtr empty_attributes() {
    return HashTablePtr(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
}

HashTablePtr login_attributes(const SecretLogin& login) {
    HashTablePtr attributes = empty_attributes();
    auto add = [&](const char* key, const std::string& value) {
        g_hash_table_insert(attributes.get(), g_strdup(key), g_strdup(value.c_str()));
    };
    add("host", login.host);
    add("port", std::to_string(login.port));
    add("user", login.username);
    add("role", std::string(role_name(login.role)));
    return attributes;
}

std::optional<std::string_view> attribute(GHashTable* attributes, const char* key) {
    auto* value = static_cast<const char*>(g_hash_table_lookup(attributes, key));
    return value ? std::optional<std::string_view>(value) : std::nullopt;
}

std::optional<SecretLogin> login_from(GHashTable* attributes) {
    auto host = attribute(attributes, "host");
    auto port = attribute(attributes, "port");
    auto user = attribute(attributes, "user");
    auto role = attribute(attributes, "role");
    // Items of a locked keyring may show only hashed attributes; those are skipped.
    if (!host || !port || !user || !role) {
        return std::nullopt;
    }
    auto port_number = port_from(*port);
    auto role_value = role_from(*role);
    if (!port_number || !role_value) {
        return std::nullopt;
    }
    return SecretLogin{std::string(*host), *port_number, std::string(*user), *role_value};
}

// Errors that mean the store is not there for us now, as opposed to one that refused a call.
bool means_unavailable(const GError* error) {
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) ||
        g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CLOSED) ||
        g_error_matches(error, SECRET_ERROR, SECRET_ERROR_IS_LOCKED)) {
        return true;
    }
    if (error->domain == G_DBUS_ERROR) {
        switch (error->code) {
            case G_DBUS_ERROR_SERVICE_UNKNOWN:
            case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
            case G_DBUS_ERROR_NO_REPLY:
            case G_DBUS_ERROR_TIMEOUT:
            case G_DBUS_ERROR_TIMED_OUT:
            case G_DBUS_ERROR_DISCONNECTED:
            case G_DBUS_ERROR_NO_SERVER:
            case G_DBUS_ERROR_SPAWN_FAILED:
                return true;
            default:
                break;
        }
    }
    return false;
}

SecretStoreError error_from(ErrorPtr error) {
    // A call that fails without saying why is a prompt the user dismissed.
    if (!error) {
        return unavailable("The system keyring was not unlocked");
    }
    if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
        return unavailable("The system keyring did not answer in time");
    }
    std::string text = error->message ? error->message : "System keyring error";
    return means_unavailable(error.get()) ? unavailable(std::move(text)) : failed(std::move(text));
}

// GDBus falls back to $XDG_RUNTIME_DIR/bus when the address is not set; anything beyond that
// (X11 autolaunch) would start a bus of its own, which is not the user's keyring.
bool session_bus_configured() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) {
        return true;
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime == '\0') {
        return false;
    }
    struct stat info {};
    return ::stat((std::string(runtime) + "/bus").c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

}  // namespace

struct SecretStore::Connection {
    ObjectPtr<GDBusConnection> bus;
    ObjectPtr<SecretService> service;
};

void SecretStore::Close::operator()(Connection* connection) const {
    delete connection;
}

SecretResult<SecretStore> open_secret_store() {
    if (!session_bus_configured()) {
        return std::unexpected(unavailable("No D-Bus session bus"));
    }
    Deadline deadline(CONNECT_TIMEOUT);
    GError* raw_error = nullptr;
    ObjectPtr<GDBusConnection> bus(
        g_bus_get_sync(G_BUS_TYPE_SESSION, deadline.cancellable(), &raw_error));
    if (!bus) {
        return std::unexpected(unavailable(ErrorPtr(raw_error)->message));
    }
    // The shared session connection would otherwise end the whole program when the bus goes
    // away; losing the keyring is not a reason to quit.
    g_dbus_connection_set_exit_on_close(bus.get(), FALSE);
    if (g_dbus_connection_is_closed(bus.get())) {
        return std::unexpected(unavailable("The D-Bus session bus has gone away"));
    }
    // Opening the transfer session up front proves that a service answers on the bus.
    ObjectPtr<SecretService> service(secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr,
                                                              SECRET_SERVICE_OPEN_SESSION,
                                                              deadline.cancellable(), &raw_error));
    if (!service) {
        SecretStoreError error = error_from(ErrorPtr(raw_error));
        error.kind = SecretStoreError::Kind::Unavailable;
        return std::unexpected(std::move(error));
    }
    return SecretStore{std::unique_ptr<SecretStore::Connection, SecretStore::Close>(
        new SecretStore::Connection{std::move(bus), std::move(service)})};
}

SecretResult<void> store_secret(SecretStore& store, const SecretLogin& login,
                                std::string_view secret) {
    HashTablePtr attributes = login_attributes(login);
    SecretValuePtr value(
        secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"));
    const std::string label = secret_label(login);
    Deadline deadline(OPERATION_TIMEOUT);
    GError* raw_error = nullptr;
    if (!secret_service_store_sync(store.connection->service.get(), login_schema(),
                                   attributes.get(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                   value.get(), deadline.cancellable(), &raw_error)) {
        return std::unexpected(error_from(ErrorPtr(raw_error)));
    }
    return {};
}

SecretResult<std::optional<std::string>> lookup_secret(SecretStore& store,
                                                       const SecretLogin& login) {
    HashTablePtr attributes = login_attributes(login);
    Deadline deadline(OPERATION_TIMEOUT);
    GError* raw_error = nullptr;
    SecretValuePtr value(secret_service_lookup_sync(store.connection->service.get(), login_schema(),
                                                    attributes.get(), deadline.cancellable(),
                                                    &raw_error));
    if (raw_error != nullptr) {
        return std::unexpected(error_from(ErrorPtr(raw_error)));
    }
    if (!value) {
        return std::optional<std::string>();
    }
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    return std::optional<std::string>(std::string(bytes, length));
}

SecretResult<void> remove_secret(SecretStore& store, const SecretLogin& login) {
    HashTablePtr attributes = login_attributes(login);
    Deadline deadline(OPERATION_TIMEOUT);
    GError* raw_error = nullptr;
    // False without an error only means there was nothing to remove.
    if (!secret_service_clear_sync(store.connection->service.get(), login_schema(),
                                   attributes.get(), deadline.cancellable(), &raw_error) &&
        raw_error != nullptr) {
        return std::unexpected(error_from(ErrorPtr(raw_error)));
    }
    return {};
}

SecretResult<std::vector<SecretLogin>> stored_logins(SecretStore& store) {
    HashTablePtr attributes = empty_attributes();
    Deadline deadline(OPERATION_TIMEOUT);
    GError* raw_error = nullptr;
    ItemListPtr items(secret_service_search_sync(store.connection->service.get(), login_schema(),
                                                 attributes.get(), SECRET_SEARCH_ALL,
                                                 deadline.cancellable(), &raw_error));
    if (raw_error != nullptr) {
        return std::unexpected(error_from(ErrorPtr(raw_error)));
    }
    std::vector<SecretLogin> logins;
    for (GList* node = items.get(); node != nullptr; node = node->next) {
        HashTablePtr item_attributes(secret_item_get_attributes(SECRET_ITEM(node->data)));
        if (!item_attributes) {
            continue;
        }
        if (auto login = login_from(item_attributes.get())) {
            logins.push_back(std::move(*login));
        }
    }
    return logins;
}

#else

// Built without a secret store: every call finds none, so no password is ever kept.
struct SecretStore::Connection {};

void SecretStore::Close::operator()(Connection* connection) const {
    delete connection;
}

SecretResult<SecretStore> open_secret_store() {
    return std::unexpected(unavailable("Built without a system keyring"));
}

SecretResult<void> store_secret(SecretStore&, const SecretLogin&, std::string_view) {
    return std::unexpected(unavailable("Built without a system keyring"));
}

SecretResult<std::optional<std::string>> lookup_secret(SecretStore&, const SecretLogin&) {
    return std::unexpected(unavailable("Built without a system keyring"));
}

SecretResult<void> remove_secret(SecretStore&, const SecretLogin&) {
    return std::unexpected(unavailable("Built without a system keyring"));
}

SecretResult<std::vector<SecretLogin>> stored_logins(SecretStore&) {
    return std::unexpected(unavailable("Built without a system keyring"));
}

#endif

}  // namespace tidewell::platform
