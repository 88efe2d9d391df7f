#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>

#include "ui/elements/style.hpp"
#include "ui/elements/theme.hpp"

namespace tidewell::ui {
namespace {

std::vector<std::string> names(const std::vector<AppTheme>& themes) {
    std::vector<std::string> out;
    for (AppTheme theme : themes) {
        out.emplace_back(theme_display_name(theme));
    }
    return out;
}

TEST(Themes, TwentyTwoThemesWithDistinctNamesAndPalettes) {
    std::set<std::string> display_names;
    std::set<std::tuple<float, float, float, float, float, float>> palettes;
    for (int i = 0; i < APP_THEME_COUNT; ++i) {
        const auto theme = static_cast<AppTheme>(i);
        EXPECT_EQ(theme_info(theme).theme, theme);
        display_names.emplace(theme_display_name(theme));
        const BasePalette& p = base_palette(theme);
        palettes.emplace(p.background.r, p.background.g, p.background.b, p.text.r, p.primary.r,
                         p.primary.b);
    }
    EXPECT_EQ(display_names.size(), 22u);
    EXPECT_EQ(palettes.size(), 22u);
}

TEST(Themes, GroupsListDarkAndLightInIndexOrder) {
    const auto dark = names(themes_in_group(false));
    ASSERT_EQ(dark.size(), 16u);
    EXPECT_EQ(std::vector(dark.begin(), dark.begin() + 4),
              (std::vector<std::string>{"Dark", "Nord", "Dracula", "Solarized Dark"}));
    EXPECT_EQ(
        names(themes_in_group(true)),
        (std::vector<std::string>{"Light", "Solarized Light", "Gruvbox Light", "Catppuccin Latte",
                                  "Tokyo Night Light", "Kanagawa Lotus"}));
    for (int i = 0; i < APP_THEME_COUNT; ++i) {
        const auto theme = static_cast<AppTheme>(i);
        // The group follows the background: light themes have light backgrounds.
        EXPECT_EQ(extended_palette(theme).is_dark, !theme_is_light(theme)) << i;
    }
}

TEST(Themes, TextOfEveryExtendedColourStaysReadable) {
    for (int i = 0; i < APP_THEME_COUNT; ++i) {
        const ExtendedPalette p = extended_palette(static_cast<AppTheme>(i));
        for (const ColorScale* scale : {&p.background, &p.primary, &p.success, &p.danger}) {
            for (const ColorPair* pair : {&scale->base, &scale->weak, &scale->strong}) {
                EXPECT_GE(theme_detail::contrast(pair->color, pair->text), 4.5f) << "theme " << i;
            }
        }
    }
}

TEST(Themes, DerivedColoursFollowTheBase) {
    using theme_detail::mix;
    const Color black{0, 0, 0, 1};
    const Color white{1, 1, 1, 1};
    EXPECT_NEAR(mix(black, white, 0).g, 0.0f, 1e-4f);
    EXPECT_NEAR(mix(black, white, 1).g, 1.0f, 1e-4f);
    // Mixed in linear light: half of the light of white is brighter than sRGB 0.5.
    EXPECT_NEAR(mix(black, white, 0.5f).r, 0.735f, 0.01f);
    const ExtendedPalette dark = extended_palette(AppTheme::Dark);
    EXPECT_EQ(dark.background.base.color, base_palette(AppTheme::Dark).background);
    EXPECT_GT(dark.background.strong.color.r, dark.background.weak.color.r);
    EXPECT_GT(dark.background.weak.color.r, dark.background.base.color.r);
}

TEST(Styles, SwitchingThemeChangesPaneBordersStripesAndCards) {
    const ExtendedPalette dark = extended_palette(AppTheme::Dark);
    const ExtendedPalette light = extended_palette(AppTheme::Light);
    for (StyleRole role : {StyleRole::PlainPane, StyleRole::StripedRow, StyleRole::Card}) {
        EXPECT_NE(container_look(role, dark), container_look(role, light));
    }
    EXPECT_EQ(container_look(StyleRole::None, dark), Look{});
    const Look focused = container_look(StyleRole::FocusedPane, dark);
    EXPECT_EQ(focused.border, dark.primary.strong.color);
    EXPECT_EQ(focused.border_width, 2);
    EXPECT_FALSE(focused.background);
    const Color amber{1.0f, 0.7f, 0.0f, 1};
    const Look overlay = container_look(StyleRole::DropOverlay, dark, amber);
    EXPECT_EQ(overlay.background, amber.with_alpha(0.15f));
    EXPECT_EQ(overlay.border, amber);
}

TEST(Styles, TabLabelsAreBlackAndTheHoveredInactiveTabDarkens) {
    for (AppTheme theme : {AppTheme::Dark, AppTheme::Light, AppTheme::Nord}) {
        const ExtendedPalette p = extended_palette(theme);
        for (auto style : {ButtonStyle::TabActive, ButtonStyle::TabInactive}) {
            EXPECT_EQ(button_look(style, {}, p).text, (Color{0, 0, 0, 1}));
        }
        EXPECT_EQ(button_look(ButtonStyle::TabInactive, {}, p).background->a, 0.15f);
        EXPECT_EQ(button_look(ButtonStyle::TabInactive, {.hovered = true}, p).background->a, 0.25f);
        EXPECT_EQ(button_look(ButtonStyle::TabActive, {}, p).border, p.primary.strong.color);
    }
}

}  // namespace
}  // namespace tidewell::ui
