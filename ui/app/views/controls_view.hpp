#pragma once

// Small builders shared by the views: text buttons, icon buttons and icon-with-label buttons,
// each named for screen readers by what it does.

#include <optional>
#include <string>

#include "ui/app/model/messages.hpp"
#include "ui/app/model/pane_message.hpp"
#include "ui/app/views/tree.hpp"

namespace tidewell::app {

// Colours the views set on texts themselves, independent of the theme.
namespace text_color {
inline constexpr ui::Color FAILED_STATUS{0.9f, 0.2f, 0.2f};
inline constexpr ui::Color LOG_ERROR{0.9f, 0.3f, 0.3f};
inline constexpr ui::Color LOG_OK{0.5f, 0.9f, 0.5f};
inline constexpr ui::Color TERMINAL_COMMAND{0.4f, 0.8f, 1.0f};
inline constexpr ui::Color TERMINAL_ERROR{0.9f, 0.3f, 0.3f};
inline constexpr ui::Color TERMINAL_OUTPUT{0.8f, 0.8f, 0.8f};
}  // namespace text_color

// A button showing one text; no message leaves it disabled.
Button text_button(std::string label, float size, ui::Padding padding,
                   std::optional<Message> on_press);

// A button showing only an icon; `name` is what a screen reader announces.
Button icon_button(ui::IconKind icon, float icon_size, ui::Padding padding,
                   std::optional<Message> on_press, std::string name);

// An icon followed by a label that starts with a space (" Upload"); announced without it.
Button icon_label_button(ui::IconKind icon, float icon_size, std::string label, float size,
                         ui::Padding padding, std::optional<Message> on_press);

}  // namespace tidewell::app
