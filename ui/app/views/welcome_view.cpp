/*
 * Builds the first-run welcome card: a heading, a question, two side-by-side choices and a note
 * that the choice can be changed in Settings later. Each choice is a single button whose content
 * is a title stacked over a wrapped, muted description. Pressing the portable choice sends
 * ChoosePortable, and pressing the other sends ChooseInstall.
 */
#include "ui/app/views/welcome_view.hpp"

#include <string>
#include <utility>

namespace tidewell::app {

namespace {

Element choice(std::string title, std::string description, Message message) {
    // The title is copied before it is moved into the text, so the button's accessible name is the
    // title alone, without the description.
    std::string name = title;
    // portion(1) gives the two choices equal halves of their row.
    return Button{
        .content = Column{.children = {ui::Text{.content = std::move(title), .size = 14},
                                       ui::Text{.content = std::move(description),
                                                .size = 11,
                                                .tone = ui::TextTone::Muted,
                                                .wrap = true}},
                          .spacing = 2},
        .on_press = std::move(message),
        .padding = ui::Padding{12, 16},
        .width = ui::portion(1),
        .accessible_name = std::move(name),
    };
}

}  // namespace

Element welcome_view() {
    // max_width caps the content at 400 inside the card, so the description text wraps rather than
    // widening it.
    return Column{
        .children = {ui::Text{.content = "Welcome to Tidewell", .size = 20},
                     ui::Text{.content = "How would you like to run the app?", .size = 13},
                     Row{.children = {choice("Run Portable",
                                             "Just run the binary directly. No system "
                                             "integration.",
                                             msg::ChoosePortable{}),
                                      choice("Add to Applications",
                                             "Create a desktop shortcut and menu entry for "
                                             "easy access.",
                                             msg::ChooseInstall{})},
                         .spacing = 8,
                         .width = ui::fill()},
                     ui::Text{.content = "You can change this later in Settings.",
                              .size = 11,
                              .tone = ui::TextTone::Muted}},
        .spacing = 16,
        .max_width = 400,
    };
}

}  // namespace tidewell::app
