/*
 * Tests the theme table and the looks built from it. Plain tests check that there are 22 themes
 * with distinct names and palettes, the dark and light groups, colour mixing in linear light,
 * container and button looks, and the contrast, luminance and composite helpers against known
 * values. ThemeContrast runs once for every theme. It composites each translucent background over
 * what it is painted on, then requires 4.5:1 for text, 1.5:1 for a surface against its neighbour
 * and 3:1 for the focus ring against what it covers.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <tuple>

#include "ui/elements/style.hpp"
#include "ui/elements/theme.hpp"

namespace tidewell::ui {
namespace {

// Turning themes into display names lets the group tests compare readable lists.
std::vector<std::string> names(const std::vector<AppTheme>& themes) {
    std::vector<std::string> out;
    for (AppTheme theme : themes) {
        out.emplace_back(theme_display_name(theme));
    }
    return out;
}

TEST(Themes, TwentyTwoThemesWithDistinctNamesAndPalettes) {
    std::set<std::string> display_names;
    // Six colour components stand for a palette; 22 distinct tuples mean no two themes share those
    // six values.
    std::set<std::tuple<float, float, float, float, float, float>> palettes;
    for (int i = 0; i < APP_THEME_COUNT; ++i) {
        const auto theme = static_cast<AppTheme>(i);
        // Each table entry must carry its own theme, so the table follows enum order.
        EXPECT_EQ(theme_info(theme).theme, theme);
        display_names.emplace(theme_display_name(theme));
        const BasePalette& p = base_palette(theme);
        palettes.emplace(p.background.r, p.background.g, p.background.b, p.text.r, p.primary.r,
                         p.primary.b);
    }
    // Sets drop duplicates, so a size of 22 means 22 different names or palettes came out of the
    // loop.
    EXPECT_EQ(display_names.size(), 22u);
    EXPECT_EQ(palettes.size(), 22u);
}

TEST(Themes, GroupsListDarkAndLightInIndexOrder) {
    // false asks for the dark group: 16 dark themes plus the 6 light ones listed below make 22.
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

TEST(Themes, DerivedColoursFollowTheBase) {
    using theme_detail::mix;
    const Color black{0, 0, 0, 1};
    const Color white{1, 1, 1, 1};
    // Factors 0 and 1 give back the two ends exactly.
    EXPECT_NEAR(mix(black, white, 0).g, 0.0f, 1e-4f);
    EXPECT_NEAR(mix(black, white, 1).g, 1.0f, 1e-4f);
    // Mixed in linear light: half of the light of white is brighter than sRGB 0.5.
    EXPECT_NEAR(mix(black, white, 0.5f).r, 0.735f, 0.01f);
    const ExtendedPalette dark = extended_palette(AppTheme::Dark);
    EXPECT_EQ(dark.background.base.color, base_palette(AppTheme::Dark).background);
    // On Dark, weak is lighter than base and strong is lighter than weak, compared by the red
    // channel.
    EXPECT_GT(dark.background.strong.color.r, dark.background.weak.color.r);
    EXPECT_GT(dark.background.weak.color.r, dark.background.base.color.r);
}

TEST(Styles, SwitchingThemeChangesPaneBordersStripesAndCards) {
    const ExtendedPalette dark = extended_palette(AppTheme::Dark);
    const ExtendedPalette light = extended_palette(AppTheme::Light);
    // Each of these three roles must look different in Dark and in Light.
    for (StyleRole role : {StyleRole::PlainPane, StyleRole::StripedRow, StyleRole::Card}) {
        EXPECT_NE(container_look(role, dark), container_look(role, light));
    }
    // StyleRole::None gives a default Look, so it paints nothing of its own.
    EXPECT_EQ(container_look(StyleRole::None, dark), Look{});
    const Look focused = container_look(StyleRole::FocusedPane, dark);
    EXPECT_EQ(focused.border, dark.primary.strong.color);
    EXPECT_EQ(focused.border_width, 2);
    // A focused pane draws only a 2-pixel primary border and keeps whatever background is below
    // it.
    EXPECT_FALSE(focused.background);
    const Color amber{1.0f, 0.7f, 0.0f, 1};
    // DropOverlay takes its colour as an argument: it fills with that colour at 15% alpha and uses
    // it fully opaque for the border.
    const Look overlay = container_look(StyleRole::DropOverlay, dark, amber);
    EXPECT_EQ(overlay.background, amber.with_alpha(0.15f));
    EXPECT_EQ(overlay.border, amber);
}

TEST(Styles, TabLabelsAreBlackOnLightThemesWhiteOnDarkAndTheHoveredInactiveTabDarkens) {
    for (AppTheme theme : {AppTheme::Dark, AppTheme::Light, AppTheme::Nord}) {
        const ExtendedPalette p = extended_palette(theme);
        const Color label = theme_is_light(theme) ? Color{0, 0, 0, 1} : Color{1, 1, 1, 1};
        for (auto style : {ButtonStyle::TabActive, ButtonStyle::TabInactive}) {
            EXPECT_EQ(button_look(style, {}, p).text, label) << theme_display_name(theme);
        }
        // Inactive tabs have a translucent background, alpha 0.15, which rises to 0.25 under the
        // pointer.
        EXPECT_EQ(button_look(ButtonStyle::TabInactive, {}, p).background->a, 0.15f);
        EXPECT_EQ(button_look(ButtonStyle::TabInactive, {.hovered = true}, p).background->a, 0.25f);
        EXPECT_EQ(button_look(ButtonStyle::TabActive, {}, p).border, p.primary.strong.color);
    }
}

// Ratios and luminances published for the WCAG 2.x formula (the W3C's definition and the
// WebAIM contrast checker), not computed here.
struct PublishedContrast {
    // Colours are 0xRRGGBB; the luminance checks below confirm that red is the high byte.
    std::uint32_t foreground;
    std::uint32_t background;
    float ratio;
};

TEST(Contrast, MatchesPublishedWcagRatios) {
    // Each ratio must match within 0.01, so 4.54 accepts values from 4.53 to 4.55.
    const PublishedContrast cases[] = {
        {0x000000, 0xffffff, 21.0f},  // the largest ratio there is
        {0xffffff, 0xffffff, 1.0f},   // the smallest
        {0x767676, 0xffffff, 4.54f},  // the darkest grey that passes AA on white
        {0x595959, 0xffffff, 7.0f},   // ... and AAA
        {0xff0000, 0xffffff, 4.0f},  {0x0000ff, 0xffffff, 8.59f}, {0x00ff00, 0xffffff, 1.37f},
        {0x777777, 0x000000, 4.69f},  // worked by hand from the definition
    };
    for (const PublishedContrast& c : cases) {
        const Color fg = Color::from_hex(c.foreground);
        const Color bg = Color::from_hex(c.background);
        EXPECT_NEAR(theme_detail::contrast(fg, bg), c.ratio, 0.01f) << std::hex << c.foreground;
        // Swapping the arguments must give the same ratio, so contrast does not depend on which
        // colour is lighter.
        EXPECT_NEAR(theme_detail::contrast(bg, fg), c.ratio, 0.01f) << "order does not matter";
    }
    // Relative luminance: the coefficients of each primary, and sRGB mid grey.
    EXPECT_NEAR(theme_detail::luminance(Color::from_hex(0xff0000)), 0.2126f, 1e-4f);
    EXPECT_NEAR(theme_detail::luminance(Color::from_hex(0x00ff00)), 0.7152f, 1e-4f);
    EXPECT_NEAR(theme_detail::luminance(Color::from_hex(0x0000ff)), 0.0722f, 1e-4f);
    EXPECT_NEAR(theme_detail::luminance(Color::from_hex(0x808080)), 0.2159f, 1e-4f);
}

TEST(Contrast, CompositeBlendsTranslucentColoursOverTheBackground) {
    using theme_detail::composite;
    const Color white{1, 1, 1, 1};
    const Color black{0, 0, 0, 1};
    // Black at 0.25 over white gives 0 * 0.25 + 1 * 0.75 = 0.75 per channel, and the result is
    // opaque.
    EXPECT_EQ(composite(black.with_alpha(0.25f), white), (Color{0.75f, 0.75f, 0.75f, 1}));
    EXPECT_EQ(composite(black.with_alpha(1), white), black);
    EXPECT_EQ(composite(black.with_alpha(0), white), white);
}

// The colour pairs users see, in every theme: rows, buttons on every surface they sit on,
// tab labels and the keyboard focus ring.
class ThemeContrast : public ::testing::TestWithParam<AppTheme> {
  protected:
    // Every test of the suite works on the palette of its parameter; window is that palette's base
    // background.
    const ExtendedPalette p = extended_palette(GetParam());
    const Color window = p.background.base.color;

    // A container's background as painted over the window.
    Color surface(StyleRole role, Color below) const {
        // A role without a background leaves the colour below unchanged; a translucent one is
        // blended over it.
        const std::optional<Color> background = container_look(role, p).background;
        return background ? theme_detail::composite(*background, below) : below;
    }
    // The surfaces buttons are placed on: the window, cards, the connection form with its
    // saved-connection rows, the header and function-key bars, the tab bar and the panels.
    std::vector<std::pair<std::string, Color>> button_surfaces() const {
        // The form is computed first because saved-connection rows sit on the form, not on the
        // window.
        const Color form = surface(StyleRole::ConnectionForm, window);
        return {{"window", window},
                {"card", surface(StyleRole::Card, window)},
                {"connection form", form},
                {"saved connection", surface(StyleRole::SavedConnectionRow, form)},
                {"header bar", surface(StyleRole::HeaderBar, window)},
                {"function keys", surface(StyleRole::FunctionKeyBar, window)},
                {"tab bar", surface(StyleRole::TabBar, window)},
                {"terminal", surface(StyleRole::TerminalPanel, window)},
                {"context menu", surface(StyleRole::ContextMenu, window)}};
    }
};

TEST_P(ThemeContrast, SelectedRowStandsOutFromBothStripes) {
    const Look selected = container_look(StyleRole::SelectedRow, p);
    ASSERT_TRUE(selected.background);
    // An opaque row colour can be compared directly, with no compositing.
    ASSERT_EQ(selected.background->a, 1) << "the row colour is painted as it is";
    const Color striped = surface(StyleRole::StripedRow, window);
    EXPECT_NE(striped, window);
    // The selected row needs 1.5:1 against both the plain and the striped row, and 4.5:1 for its
    // own text.
    EXPECT_GE(theme_detail::contrast(*selected.background, window), 1.5f);
    EXPECT_GE(theme_detail::contrast(*selected.background, striped), 1.5f);
    EXPECT_GE(theme_detail::contrast(*selected.background, *selected.text), 4.5f);
}

// File list rows draw the window's text colour on the window itself and on the striped
// rows between them, also under the pointer's hover tint.
TEST_P(ThemeContrast, RowTextReadsOnBothStripesAndOnTheWindow) {
    // If the striped row sets no text colour, rows use the window's base text colour.
    const Color text =
        container_look(StyleRole::StripedRow, p).text.value_or(p.background.base.text);
    const Color striped = surface(StyleRole::StripedRow, window);
    // The hover tint comes from the Flat button look and is blended over each row background
    // before the check.
    const Look hover = button_look(ButtonStyle::Flat, {.hovered = true}, p);
    ASSERT_TRUE(hover.background);
    for (const auto& [name, below] : std::vector<std::pair<std::string, Color>>{
             {"window", window},
             {"striped row", striped},
             {"hovered row", theme_detail::composite(*hover.background, window)},
             {"hovered striped row", theme_detail::composite(*hover.background, striped)}}) {
        EXPECT_GE(theme_detail::contrast(text, below), 4.5f) << name;
    }
}

TEST_P(ThemeContrast, ButtonsStandOutFromEverySurfaceTheySitOn) {
    const Look button = button_look(ButtonStyle::Standard, {}, p);
    ASSERT_TRUE(button.background && button.text);
    for (const auto& [name, below] : button_surfaces()) {
        // The button face is blended over each surface, then must stand out from it at 1.5:1 and
        // carry its label at 4.5:1.
        const Color face = theme_detail::composite(*button.background, below);
        EXPECT_GE(theme_detail::contrast(face, below), 1.5f) << name;
        EXPECT_GE(theme_detail::contrast(face, *button.text), 4.5f) << name;
    }
    // Under the pointer the button changes colour; its label stays readable.
    const Look hovered = button_look(ButtonStyle::Standard, {.hovered = true}, p);
    EXPECT_NE(hovered.background, button.background);
    // This check compares the hovered background as it is, without blending it over any surface.
    EXPECT_GE(theme_detail::contrast(*hovered.background, *hovered.text), 4.5f);
}

TEST_P(ThemeContrast, TabLabelsStayReadable) {
    // Tabs sit on the tab bar, which is itself blended over the window.
    const Color bar = surface(StyleRole::TabBar, window);
    for (const auto& [style, state] :
         {std::pair{ButtonStyle::TabActive, ButtonState{}},
          std::pair{ButtonStyle::TabInactive, ButtonState{}},
          std::pair{ButtonStyle::TabInactive, ButtonState{.hovered = true}}}) {
        const Look tab = button_look(style, state, p);
        const Color face = theme_detail::composite(*tab.background, bar);
        EXPECT_GE(theme_detail::contrast(face, *tab.text), 4.5f)
            << (style == ButtonStyle::TabActive ? "active" : "inactive")
            << (state.hovered ? ", hovered" : "");
    }
}

TEST_P(ThemeContrast, FocusRingStandsOutFromWhatItCovers) {
    // Buttons draw the ring over their own face; inputs and drop-downs over their box, filled
    // with the window colour. The ring replaces those pixels, so they must differ by 3:1.
    const Color bar = surface(StyleRole::TabBar, window);
    std::vector<std::pair<ButtonStyle, std::vector<std::pair<std::string, Color>>>> placed{
        {ButtonStyle::Standard, button_surfaces()},
        {ButtonStyle::Flat, {{"window", window}}},
        {ButtonStyle::TabActive, {{"tab bar", bar}}},
        {ButtonStyle::TabInactive, {{"tab bar", bar}}}};
    for (const auto& [style, surfaces] : placed) {
        const Look look = button_look(style, {}, p);
        // The ring colour depends on the look's label colour; inputs pass nullopt, as the last
        // check shows.
        const Color ring = focus_ring(look.text, p);
        for (const auto& [name, below] : surfaces) {
            // Styles without a background, possibly Flat, are compared with the surface itself.
            const Color face =
                look.background ? theme_detail::composite(*look.background, below) : below;
            EXPECT_GE(theme_detail::contrast(ring, face), 3.0f)
                << "button style " << static_cast<int>(style) << " on " << name;
        }
    }
    EXPECT_GE(theme_detail::contrast(focus_ring(std::nullopt, p), window), 3.0f) << "inputs";
}

// Spaces are removed because gtest parameter names may hold only letters, digits and underscores:
// "Solarized Dark" becomes "SolarizedDark".
std::string theme_test_name(const ::testing::TestParamInfo<AppTheme>& info) {
    std::string name;
    for (const char c : theme_display_name(info.param)) {
        if (c != ' ') {
            name += c;
        }
    }
    return name;
}

// Every theme from index 0 up to APP_THEME_COUNT - 1 becomes one instance of the suite.
INSTANTIATE_TEST_SUITE_P(AllThemes, ThemeContrast, ::testing::ValuesIn([] {
                             std::vector<AppTheme> all;
                             for (int i = 0; i < APP_THEME_COUNT; ++i) {
                                 all.push_back(static_cast<AppTheme>(i));
                             }
                             return all;
                         }()),
                         theme_test_name);

}  // namespace
}  // namespace tidewell::ui
