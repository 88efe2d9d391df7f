#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ui/app/saved/settings.hpp"
#include "ui/elements/theme_id.hpp"

namespace tidewell::app {

// The file's contents: nothing when `text` is not a valid settings file.
std::optional<Settings> parse_settings(std::string_view text);
// The exact bytes written for `settings`.
std::string settings_json(const Settings& settings);

// Reads "settings.json" in `config_dir`; any problem gives the defaults.
Settings load_settings(const std::string& config_dir);
// Writes the whole file; failures are silent.
void save_settings(const std::string& config_dir, std::optional<InstallMode> install_mode,
                   ui::AppTheme theme);
// Keeps the stored install mode and replaces the theme.
void save_theme(const std::string& config_dir, ui::AppTheme theme);

}  // namespace tidewell::app
