#include <libsecret/secret.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>

#include "core/platform/environment.hpp"
#include "core/platform/secret_backend.hpp"

// The Secret Service backend (GNOME Keyring, KeePassXC, ...) through libsecret.
namespace tidewell::platform {

using namespace secret_backend;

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
    if (env_value("DBUS_SESSION_BUS_ADDRESS")) {
        return true;
    }
    const auto runtime = env_value("XDG_RUNTIME_DIR");
    if (!runtime) {
        return false;
    }
    struct stat info {};
    return ::stat((*runtime + "/bus").c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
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

}  // namespace tidewell::platform
