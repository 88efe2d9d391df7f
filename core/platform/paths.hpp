#pragma once

#include <optional>
#include <string>

#include "core/base/error_text.hpp"

namespace tidewell::platform {

// The user's home folder: $HOME, else the password database (Windows: the user profile).
std::optional<std::string> home_dir();

// Base of per-user configuration (Windows: roaming application data; here $XDG_CONFIG_HOME,
// else ~/.config).
std::optional<std::string> roaming_data_dir();

// Base of per-user program data (Windows: local application data; here $XDG_DATA_HOME,
// else ~/.local/share).
std::optional<std::string> local_data_dir();

// Full path of the running executable.
[[nodiscard]] Result<std::string> current_executable();

}  // namespace tidewell::platform
