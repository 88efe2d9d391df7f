#pragma once

// The colour themes: display names, light/dark groups, base palettes from the published colour
// schemes, and the extended palette derived from each. Header-only and free of Qt so views and
// their tests can use it.

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>
#include <vector>

#include "ui/elements/color.hpp"
#include "ui/elements/theme_id.hpp"

namespace tidewell::ui {

struct BasePalette {
    Color background;
    Color text;
    Color primary;
    Color success;
    Color danger;
};

// A colour with a text colour that stays readable on it.
struct ColorPair {
    Color color;
    Color text;
};

struct ColorScale {
    ColorPair base;
    ColorPair weak;
    ColorPair strong;
};

struct ExtendedPalette {
    ColorScale background;
    ColorScale primary;
    ColorScale success;
    ColorScale danger;
    bool is_dark = true;
};

struct ThemeInfo {
    AppTheme theme;
    std::string_view display_name;
    bool light;
    BasePalette palette;
};

namespace theme_detail {

constexpr Color hex(std::uint32_t rgb) {
    return Color::from_hex(rgb);
}

// Dark and Light are neutral; every other palette takes background, foreground and accent
// colours from the scheme of the same name (the source is named beside each).
inline constexpr std::array<ThemeInfo, APP_THEME_COUNT> THEMES{{
    {AppTheme::Dark,
     "Dark",
     false,
     {hex(0x202225), {0.9f, 0.9f, 0.9f, 1}, hex(0x5e7ce2), hex(0x12664f), hex(0xc3423f)}},
    {AppTheme::Light,
     "Light",
     true,
     {hex(0xffffff), hex(0x000000), hex(0x5e7ce2), hex(0x12664f), hex(0xc3423f)}},
    // nordtheme.com: nord0, nord6, nord7, nord14, nord11
    {AppTheme::Nord,
     "Nord",
     false,
     {hex(0x2e3440), hex(0xeceff4), hex(0x8fbcbb), hex(0xa3be8c), hex(0xbf616a)}},
    // draculatheme.com: background, foreground, purple, green, red
    {AppTheme::Dracula,
     "Dracula",
     false,
     {hex(0x282a36), hex(0xf8f8f2), hex(0xbd93f9), hex(0x50fa7b), hex(0xff5555)}},
    // ethanschoonover.com/solarized: base3, base00, cyan, green, red
    {AppTheme::SolarizedLight,
     "Solarized Light",
     true,
     {hex(0xfdf6e3), hex(0x657b83), hex(0x2aa198), hex(0x859900), hex(0xdc322f)}},
    // base03, base0, cyan, green, red
    {AppTheme::SolarizedDark,
     "Solarized Dark",
     false,
     {hex(0x002b36), hex(0x839496), hex(0x2aa198), hex(0x859900), hex(0xdc322f)}},
    // morhetz/gruvbox: bg0, fg0, blue, green, red; the dark variant takes the bright blue the
    // scheme uses on dark backgrounds, which stands out from the panels where the neutral does not
    {AppTheme::GruvboxLight,
     "Gruvbox Light",
     true,
     {hex(0xfbf1c7), hex(0x282828), hex(0x458588), hex(0x98971a), hex(0xcc241d)}},
    {AppTheme::GruvboxDark,
     "Gruvbox Dark",
     false,
     {hex(0x282828), hex(0xfbf1c7), hex(0x83a598), hex(0x98971a), hex(0xcc241d)}},
    // catppuccin: base, text, blue, green, red of each flavour
    {AppTheme::CatppuccinLatte,
     "Catppuccin Latte",
     true,
     {hex(0xeff1f5), hex(0x4c4f69), hex(0x1e66f5), hex(0x40a02b), hex(0xd20f39)}},
    {AppTheme::CatppuccinFrappe,
     "Catppuccin Frappe",
     false,
     {hex(0x303446), hex(0xc6d0f5), hex(0x8caaee), hex(0xa6d189), hex(0xe78284)}},
    {AppTheme::CatppuccinMacchiato,
     "Catppuccin Macchiato",
     false,
     {hex(0x24273a), hex(0xcad3f5), hex(0x8aadf4), hex(0xa6da95), hex(0xed8796)}},
    {AppTheme::CatppuccinMocha,
     "Catppuccin Mocha",
     false,
     {hex(0x1e1e2e), hex(0xcdd6f4), hex(0x89b4fa), hex(0xa6e3a1), hex(0xf38ba8)}},
    // enkia/tokyo-night: background, text, cyan-blue, green, red of each variant
    {AppTheme::TokyoNight,
     "Tokyo Night",
     false,
     {hex(0x1a1b26), hex(0x9aa5ce), hex(0x2ac3de), hex(0x9ece6a), hex(0xf7768e)}},
    {AppTheme::TokyoNightStorm,
     "Tokyo Night Storm",
     false,
     {hex(0x24283b), hex(0x9aa5ce), hex(0x2ac3de), hex(0x9ece6a), hex(0xf7768e)}},
    {AppTheme::TokyoNightLight,
     "Tokyo Night Light",
     true,
     {hex(0xd5d6db), hex(0x565a6e), hex(0x166775), hex(0x485e30), hex(0x8c4351)}},
    // rebelot/kanagawa: sumiInk3/fujiWhite/crystalBlue, dragonBlack3/dragonWhite/dragonBlue,
    // lotusWhite3/lotusInk1/lotusBlue4, with each variant's green and red. The scheme's
    // selection blues (waveBlue1/2, lotusViolet3) sit too close to its backgrounds for buttons
    // and selected rows to stand out, so the accent is one of its blues that does.
    {AppTheme::KanagawaWave,
     "Kanagawa Wave",
     false,
     {hex(0x363646), hex(0xdcd7ba), hex(0x7e9cd8), hex(0x76946a), hex(0xc34043)}},
    {AppTheme::KanagawaDragon,
     "Kanagawa Dragon",
     false,
     {hex(0x181616), hex(0xc5c9c5), hex(0x658594), hex(0x8a9a7b), hex(0xc4746e)}},
    {AppTheme::KanagawaLotus,
     "Kanagawa Lotus",
     true,
     {hex(0xf2ecbc), hex(0x545464), hex(0x4d699b), hex(0x6f894e), hex(0xc84053)}},
    // bluz71/vim-moonfly-colors and vim-nightfly-colors: background, foreground, blue, green, red
    {AppTheme::Moonfly,
     "Moonfly",
     false,
     {hex(0x080808), hex(0xbdbdbd), hex(0x80a0ff), hex(0x8cc85f), hex(0xff5454)}},
    {AppTheme::Nightfly,
     "Nightfly",
     false,
     {hex(0x011627), hex(0xbdc1c6), hex(0x82aaff), hex(0xa1cd5e), hex(0xfc514e)}},
    // nyoom-engineering/oxocarbon
    {AppTheme::Oxocarbon,
     "Oxocarbon",
     false,
     {hex(0x232323), hex(0xd0d0d0), hex(0x00b4ff), hex(0x00c15a), hex(0xf62d0f)}},
    // casperstorm/ferra
    {AppTheme::Ferra,
     "Ferra",
     false,
     {hex(0x2b292d), hex(0xfecdb2), hex(0xd1d1e0), hex(0xb1b695), hex(0xe06b75)}},
}};

inline float to_linear(float c) {
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}
inline float from_linear(float c) {
    return c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
}

// Mixing happens in linear light so a 50 % mix of black and white looks half-way grey.
inline Color mix(Color a, Color b, float factor) {
    auto channel = [&](float x, float y) {
        return from_linear(to_linear(x) + (to_linear(y) - to_linear(x)) * factor);
    };
    return {channel(a.r, b.r), channel(a.g, b.g), channel(a.b, b.b), a.a};
}

inline float luminance(Color c) {
    return 0.2126f * to_linear(c.r) + 0.7152f * to_linear(c.g) + 0.0722f * to_linear(c.b);
}

// A translucent colour painted over an opaque one, blended per sRGB channel as the painter
// blends it.
inline Color composite(Color top, Color below) {
    auto channel = [&](float over, float under) { return over * top.a + under * (1 - top.a); };
    return {channel(top.r, below.r), channel(top.g, below.g), channel(top.b, below.b), 1};
}

// WCAG 2.1 contrast ratio, 1 to 21.
inline float contrast(Color a, Color b) {
    float la = luminance(a);
    float lb = luminance(b);
    return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}

// The text colour if it reaches enhanced contrast (7:1) on the background, else black or white,
// whichever contrasts more.
inline Color readable(Color background, Color text) {
    if (contrast(background, text) >= 7.0f) {
        return text;
    }
    return contrast(background, {1, 1, 1, 1}) >= contrast(background, {0, 0, 0, 1})
               ? Color{1, 1, 1, 1}
               : Color{0, 0, 0, 1};
}

struct Hsl {
    float h = 0, s = 0, l = 0;
};

inline Hsl to_hsl(Color c) {
    float hi = std::max({c.r, c.g, c.b});
    float lo = std::min({c.r, c.g, c.b});
    Hsl out{0, 0, (hi + lo) / 2};
    float d = hi - lo;
    if (d <= 0) {
        return out;
    }
    out.s = out.l > 0.5f ? d / (2 - hi - lo) : d / (hi + lo);
    if (hi == c.r) {
        out.h = (c.g - c.b) / d + (c.g < c.b ? 6 : 0);
    } else if (hi == c.g) {
        out.h = (c.b - c.r) / d + 2;
    } else {
        out.h = (c.r - c.g) / d + 4;
    }
    out.h /= 6;
    return out;
}

inline Color from_hsl(Hsl hsl, float alpha) {
    if (hsl.s <= 0) {
        return {hsl.l, hsl.l, hsl.l, alpha};
    }
    float q = hsl.l < 0.5f ? hsl.l * (1 + hsl.s) : hsl.l + hsl.s - hsl.l * hsl.s;
    float p = 2 * hsl.l - q;
    auto hue = [&](float t) {
        t = t < 0 ? t + 1 : (t > 1 ? t - 1 : t);
        if (t < 1.0f / 6)
            return p + (q - p) * 6 * t;
        if (t < 0.5f)
            return q;
        if (t < 2.0f / 3)
            return p + (q - p) * (2.0f / 3 - t) * 6;
        return p;
    };
    return {hue(hsl.h + 1.0f / 3), hue(hsl.h), hue(hsl.h - 1.0f / 3), alpha};
}

inline bool is_dark(Color c) {
    return to_hsl(c).l < 0.6f;
}

// Moves a colour away from its own lightness: dark colours get lighter, light ones darker.
inline Color deviate(Color c, float amount) {
    Hsl hsl = to_hsl(c);
    hsl.l = is_dark(c) ? std::min(1.0f, hsl.l + amount) : std::max(0.0f, hsl.l - amount);
    return from_hsl(hsl, c.a);
}

inline ColorScale accent_scale(Color base, Color background, Color text) {
    Color weak = mix(base, background, 0.4f);
    Color strong = deviate(base, 0.1f);
    return {{base, readable(base, text)},
            {weak, readable(weak, text)},
            {strong, readable(strong, text)}};
}

}  // namespace theme_detail

inline const ThemeInfo& theme_info(AppTheme theme) {
    return theme_detail::THEMES[static_cast<std::size_t>(theme)];
}
inline std::string_view theme_display_name(AppTheme theme) {
    return theme_info(theme).display_name;
}
inline bool theme_is_light(AppTheme theme) {
    return theme_info(theme).light;
}
inline const BasePalette& base_palette(AppTheme theme) {
    return theme_info(theme).palette;
}

// The themes of one group in index order, as the settings card lists them.
inline std::vector<AppTheme> themes_in_group(bool light) {
    std::vector<AppTheme> out;
    for (const ThemeInfo& info : theme_detail::THEMES) {
        if (info.light == light) {
            out.push_back(info.theme);
        }
    }
    return out;
}

inline ExtendedPalette extend(const BasePalette& p) {
    using namespace theme_detail;
    Color weak = mix(p.background, p.text, 0.15f);
    Color strong = mix(p.background, p.text, 0.40f);
    return {
        .background = {{p.background, readable(p.background, p.text)},
                       {weak, readable(weak, p.text)},
                       {strong, readable(strong, p.text)}},
        .primary = accent_scale(p.primary, p.background, p.text),
        .success = accent_scale(p.success, p.background, p.text),
        .danger = accent_scale(p.danger, p.background, p.text),
        .is_dark = is_dark(p.background),
    };
}

inline ExtendedPalette extended_palette(AppTheme theme) {
    return extend(base_palette(theme));
}

}  // namespace tidewell::ui
