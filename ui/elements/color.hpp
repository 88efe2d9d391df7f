#pragma once

#include <cstdint>

namespace tidewell::ui {

// Linear RGBA with components in 0..1, the way colours are written throughout the views.
struct Color {
    float r = 0;
    float g = 0;
    float b = 0;
    float a = 1;

    constexpr Color with_alpha(float alpha) const { return {r, g, b, alpha}; }

    static constexpr Color from_rgb8(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
        return {red / 255.0f, green / 255.0f, blue / 255.0f, 1.0f};
    }
    // 0xRRGGBB, as published colour schemes write their colours.
    static constexpr Color from_hex(std::uint32_t rgb) {
        return from_rgb8((rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff);
    }

    bool operator==(const Color&) const = default;
};

}  // namespace tidewell::ui
