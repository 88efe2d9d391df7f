/*
 * Reads an environment variable with getenv, treating an unset and an empty variable alike as no
 * value.
 */
#include "core/platform/environment.hpp"

#include <cstdlib>

namespace tidewell::platform {

std::optional<std::string> env_value(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    return std::string(value);
}

}  // namespace tidewell::platform
