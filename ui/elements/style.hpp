/*
 * Turns the theme's extended palette into concrete paint values: container_look gives each
 * StyleRole a Look, button_look gives each ButtonStyle a Look for a hover, press and enabled
 * state, and text_color and focus_ring pick text and ring colours. Tab labels are worked out by
 * stacking the tab's translucent background on the tab bar's look and that on the base background,
 * then choosing a readable label colour for the result. Every function reads only its arguments,
 * so views and tests can call them in any order.
 */
#pragma once

// What each style role looks like under a theme: background, border and text colour. Qt-free;
// the renderer paints these values.

#include <optional>

#include "ui/elements/element.hpp"
#include "ui/elements/theme.hpp"

namespace tidewell::ui {

// An absent background or border paints nothing; border_width and radius are in logical pixels.
struct Look {
    std::optional<Color> background{};
    std::optional<Color> border{};
    float border_width = 0;
    float radius = 0;
    std::optional<Color> text{};  // none: inherit

    bool operator==(const Look&) const = default;
};

// tint is read only by DropOverlay; every other role ignores it.
inline Look container_look(StyleRole role, const ExtendedPalette& p,
                           std::optional<Color> tint = std::nullopt) {
    const Color bg_strong = p.background.strong.color;
    const Color black{0, 0, 0, 1};
    switch (role) {
        case StyleRole::None:
            return {};
        case StyleRole::FocusedPane:
            return {.border = p.primary.strong.color, .border_width = 2, .radius = 4};
        case StyleRole::PlainPane:
            return {.border = bg_strong, .border_width = 1, .radius = 4};
        case StyleRole::SelectedRow:
            return {.background = p.primary.weak.color, .text = p.primary.weak.text};
        case StyleRole::StripedRow:
            return {.background = p.background.weak.color.with_alpha(0.3f)};
        case StyleRole::ContextMenu:
            return {.background = p.background.base.color,
                    .border = p.primary.strong.color,
                    .border_width = 1,
                    .radius = 6};
        // Without a tint the overlay takes the primary base colour, filled at alpha 0.15 with an
        // opaque 2-pixel border in the same colour.
        case StyleRole::DropOverlay: {
            Color c = tint.value_or(p.primary.base.color);
            return {.background = c.with_alpha(0.15f), .border = c, .border_width = 2, .radius = 8};
        }
        case StyleRole::HeaderBar:
        case StyleRole::FunctionKeyBar:
            return {.background = bg_strong.with_alpha(0.3f)};
        case StyleRole::TabBar:
            return {.background = bg_strong.with_alpha(0.15f)};
        case StyleRole::StatusLine:
            return {.background = bg_strong.with_alpha(0.2f)};
        case StyleRole::LogPanel:
        case StyleRole::TerminalPanel:
            return {.background = bg_strong.with_alpha(0.15f),
                    .border = bg_strong,
                    .border_width = 1,
                    .radius = 4};
        case StyleRole::ConnectionForm:
            return {.background = bg_strong.with_alpha(0.4f),
                    .border = p.primary.weak.color,
                    .border_width = 1,
                    .radius = 8};
        case StyleRole::SavedConnectionRow:
            return {.background = bg_strong.with_alpha(0.2f),
                    .border = p.primary.weak.color,
                    .border_width = 1,
                    .radius = 6};
        case StyleRole::Card:
            return {.background = p.background.base.color,
                    .border = p.primary.strong.color,
                    .border_width = 2,
                    .radius = 8};
        case StyleRole::CardBackdrop:
            return {.background = black.with_alpha(0.6f)};
    }
    // Reached only by a role value outside the enumerators, which then draws nothing.
    return {};
}

// enabled defaults to true, so a state built with only hover or press set looks enabled.
struct ButtonState {
    bool hovered = false;
    bool pressed = false;
    bool enabled = true;
};

// Tab labels are black where black reads well on the tab (the light themes); on the dark
// themes' tabs black would all but vanish, so there they are white.
inline Color tab_label(Color tab_background, const ExtendedPalette& p) {
    using theme_detail::composite;
    const Color base = p.background.base.color;
    // The TabBar case of container_look always sets a background, so the dereference holds. The
    // bar (background strong at alpha 0.15) is laid over the opaque base, then the tab over the
    // bar, so the label is judged against the colour actually on screen. Black is kept when it
    // reaches 7:1 on that colour; otherwise readable picks whichever of white and black contrasts
    // more.
    const Color bar = composite(*container_look(StyleRole::TabBar, p).background, base);
    return theme_detail::readable(composite(tab_background, bar), {0, 0, 0, 1});
}

inline Look button_look(ButtonStyle style, ButtonState state, const ExtendedPalette& p) {
    const Color black{0, 0, 0, 1};
    Look look;
    switch (style) {
        case ButtonStyle::Standard: {
            // A pressed button drops back to the base colour even while hovered, so hover shows
            // strong and press shows base.
            const ColorPair& pair =
                state.hovered && !state.pressed ? p.primary.strong : p.primary.base;
            look = {.background = pair.color, .radius = 2, .text = pair.text};
            break;
        }
        case ButtonStyle::TabActive: {
            const Color background = p.primary.strong.color.with_alpha(0.4f);
            look = {.background = background,
                    .border = p.primary.strong.color,
                    .border_width = 1,
                    .radius = 4,
                    .text = tab_label(background, p)};
            break;
        }
        // Hovering raises the inactive tab's alpha from 0.15 to 0.25; its label is recomputed for
        // that background.
        case ButtonStyle::TabInactive: {
            const Color background =
                p.background.strong.color.with_alpha(state.hovered ? 0.25f : 0.15f);
            look = {.background = background, .radius = 4, .text = tab_label(background, p)};
            break;
        }
        // No background until hovered, so the row or panel behind shows through.
        case ButtonStyle::Flat:
            look = {.radius = 2, .text = p.background.base.text};
            if (state.hovered) {
                look.background = p.background.weak.color.with_alpha(0.5f);
            }
            break;
        case ButtonStyle::ContextMenuBackdrop:
            look = {.background = black.with_alpha(0.3f)};
            break;
    }
    // Disabled halves the alpha of whichever background and text the style set, so TabActive's 0.4
    // becomes 0.2. Borders keep their full colour.
    if (!state.enabled) {
        if (look.background) {
            look.background = look.background->with_alpha(look.background->a * 0.5f);
        }
        if (look.text) {
            look.text = look.text->with_alpha(look.text->a * 0.5f);
        }
    }
    return look;
}

// The ring a control draws along its edge while it has the keyboard focus: the control's own
// text colour, which contrasts with the background the ring replaces.
inline Color focus_ring(std::optional<Color> control_text, const ExtendedPalette& p) {
    // Forcing alpha to 1 keeps the ring solid even when the control's text colour is translucent.
    return control_text.value_or(p.background.base.text).with_alpha(1);
}
inline constexpr float FOCUS_RING_WIDTH = 2;

inline Color text_color(TextTone tone, const ExtendedPalette& p) {
    switch (tone) {
        case TextTone::Normal:
            // Normal falls through to the base text colour below, the same colour used for any
            // value outside the enumerators.
            break;
        case TextTone::Muted:
            return p.background.base.text.with_alpha(0.6f);
        case TextTone::Danger:
            return p.danger.base.color;
        case TextTone::Success:
            return p.success.base.color;
    }
    return p.background.base.text;
}

}  // namespace tidewell::ui
