#include "core/platform/secret_store.hpp"

namespace tidewell::platform {

std::string secret_label(const SecretLogin& login) {
    // An IPv6 address gets brackets so the port stays readable.
    const bool bracket = login.host.find(':') != std::string::npos;
    std::string where = login.username + "@" + (bracket ? "[" + login.host + "]" : login.host) +
                        ":" + std::to_string(login.port);
    return (login.role == SecretRole::Jump ? "Tidewell (jump host): " : "Tidewell: ") + where;
}

}  // namespace tidewell::platform
