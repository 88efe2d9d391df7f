#pragma once

#include <optional>
#include <string_view>

namespace tidewell::ui {

// The colour themes, in the order the settings file and the settings card list them.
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

// Stored names ("Dark", "TokyoNightStorm", ...), matched exactly.
std::string_view theme_name(AppTheme theme);
std::optional<AppTheme> theme_from_name(std::string_view name);

}  // namespace tidewell::ui
