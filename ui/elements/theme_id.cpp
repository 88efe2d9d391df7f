/*
 * Maps each AppTheme to its stored name and back by position in one name table, so adding or
 * reordering a theme means changing the enum and the table together.
 */
#include "ui/elements/theme_id.hpp"

#include <array>

namespace tidewell::ui {

namespace {

// Stored names in enum order; the files depend on both the spelling and the order.
constexpr std::array<std::string_view, APP_THEME_COUNT> THEME_NAMES = {
    "Dark",
    "Light",
    "Nord",
    "Dracula",
    "SolarizedLight",
    "SolarizedDark",
    "GruvboxLight",
    "GruvboxDark",
    "CatppuccinLatte",
    "CatppuccinFrappe",
    "CatppuccinMacchiato",
    "CatppuccinMocha",
    "TokyoNight",
    "TokyoNightStorm",
    "TokyoNightLight",
    "KanagawaWave",
    "KanagawaDragon",
    "KanagawaLotus",
    "Moonfly",
    "Nightfly",
    "Oxocarbon",
    "Ferra",
};

}  // namespace

std::string_view theme_name(AppTheme theme) {
    auto index = static_cast<std::size_t>(theme);
    // A value outside the enumerators, negative ones included since they wrap to huge indices,
    // reads as the first name, "Dark".
    return index < THEME_NAMES.size() ? THEME_NAMES[index] : THEME_NAMES[0];
}

std::optional<AppTheme> theme_from_name(std::string_view name) {
    // Linear scan with exact, case-sensitive comparison, so "dark" gives nullopt.
    for (std::size_t i = 0; i < THEME_NAMES.size(); ++i) {
        if (THEME_NAMES[i] == name) {
            return static_cast<AppTheme>(i);
        }
    }
    return std::nullopt;
}

}  // namespace tidewell::ui
