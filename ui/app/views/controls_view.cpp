/*
 * Builds the three button shapes the views share, each filling the same Button fields: content,
 * the optional press message and the padding. The icon buttons also set a screen-reader name.
 * icon_label_button takes that name from its label with the spaces trimmed, so the leading space
 * that separates the label from the icon is not read aloud.
 */
#include "ui/app/views/controls_view.hpp"

#include <utility>

namespace tidewell::app {

namespace {

// Strips only spaces, not tabs or newlines, from both ends; empty or all-space text gives an empty
// string, e.g. " Upload " becomes "Upload".
std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

}  // namespace

Button text_button(std::string label, float size, ui::Padding padding,
                   std::optional<Message> on_press) {
    return Button{.content = ui::Text{.content = std::move(label), .size = size},
                  .on_press = std::move(on_press),
                  .padding = padding};
}

Button icon_button(ui::IconKind icon, float icon_size, ui::Padding padding,
                   std::optional<Message> on_press, std::string name) {
    return Button{.content = ui::Icon{.kind = icon, .size = icon_size},
                  .on_press = std::move(on_press),
                  .padding = padding,
                  .accessible_name = std::move(name)};
}

Button icon_label_button(ui::IconKind icon, float icon_size, std::string label, float size,
                         ui::Padding padding, std::optional<Message> on_press) {
    // The name is taken before the label is moved into the Text; in the other order it would trim
    // a moved-from string.
    std::string name = trimmed(label);
    return Button{.content = Row{.children = {ui::Icon{.kind = icon, .size = icon_size},
                                              ui::Text{.content = std::move(label), .size = size}},
                                 .align_y = ui::Align::Center},
                  .on_press = std::move(on_press),
                  .padding = padding,
                  .accessible_name = std::move(name)};
}

}  // namespace tidewell::app
