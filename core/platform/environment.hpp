#pragma once

#include <optional>
#include <string>

namespace tidewell::platform {

// The value of the environment variable `name`; nothing when it is unset or empty.
std::optional<std::string> env_value(const char* name);

}  // namespace tidewell::platform
