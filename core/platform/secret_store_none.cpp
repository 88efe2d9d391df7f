#include "core/platform/secret_backend.hpp"

// Built without any keyring: nothing is ever saved.
namespace tidewell::platform {

using namespace secret_backend;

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

}  // namespace tidewell::platform
