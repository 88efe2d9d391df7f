#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tidewell {

enum class AppTheme {
    Dark,
    Light,
    Nord,
    Dracula,
    SolarizedLight,
    SolarizedDark,
    GruvboxLight,
    GruvboxDark,
    CatppuccinLatte,
    CatppuccinFrappe,
    CatppuccinMacchiato,
    CatppuccinMocha,
    TokyoNight,
    TokyoNightStorm,
    TokyoNightLight,
    KanagawaWave,
    KanagawaDragon,
    KanagawaLotus,
    Moonfly,
    Nightfly,
    Oxocarbon,
    Ferra,
};

inline constexpr int APP_THEME_COUNT = 22;

enum class InstallMode { Portable, Installed };

struct Settings {
    std::optional<InstallMode> install_mode;  // none: not chosen yet (first run)
    AppTheme theme = AppTheme::Dark;

    bool operator==(const Settings&) const = default;
};

// Stored names ("Dark", "TokyoNightStorm", ...), matched exactly.
std::string_view theme_name(AppTheme theme);
std::optional<AppTheme> theme_from_name(std::string_view name);

// The file's contents: nothing when `text` is not a valid settings file.
std::optional<Settings> parse_settings(std::string_view text);
// The exact bytes written for `settings`.
std::string settings_json(const Settings& settings);

// Reads "settings.json" in config_dir; any problem gives the defaults.
Settings load_settings();
// Writes the whole file; failures are silent.
void save_settings(std::optional<InstallMode> install_mode, AppTheme theme);
// Keeps the stored install mode and replaces the theme.
void save_theme(AppTheme theme);

}  // namespace tidewell
