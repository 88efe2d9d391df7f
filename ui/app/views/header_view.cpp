/*
 * Builds the header bar of the active tab as one row, left to right: the status text, then the
 * connected time, a spacer, the session buttons and finally Disconnect. A connected tab gets every
 * item. Any other tab gets only the status, the spacer and Settings, since Settings is the one
 * button added whatever the connection state.
 */
#include "ui/app/views/header_view.hpp"

#include <string>
#include <vector>

#include "ui/app/views/controls_view.hpp"
#include "ui/helpers/format.hpp"

namespace tidewell::app {

Element header_view(const Tab& tab, Instant now) {
    const ui::Padding padding{4, 8};
    std::vector<Element> items;
    items.push_back(ui::Text{.content = tab.status, .size = 13, .status = true});
    // The elapsed time runs from connected_at to the given now, so the same state and the same now
    // always give the same text.
    if (tab.connection_state == ConnectionState::Connected) {
        items.push_back(ui::Text{.content = helpers::format_elapsed(tab.connected_at, now),
                                 .size = 11,
                                 .tone = ui::TextTone::Muted});
    }
    // The fill-width spacer takes all the width left over, so every button after it is pushed to
    // the right edge.
    items.push_back(ui::Space{.width = ui::fill()});
    if (tab.connection_state == ConnectionState::Connected) {
        items.push_back(
            text_button(tab.show_hidden ? "Hide .*" : "Show .*", 12, padding, msg::ToggleHidden{}));
        items.push_back(text_button("Save", 12, padding, msg::ShowSaveConnection{}));
        items.push_back(icon_label_button(ui::IconKind::Terminal, 12,
                                          tab.terminal_visible ? " Terminal [x]" : " Terminal", 12,
                                          padding, msg::ToggleTerminal{}));
        // The count covers every log entry, even though the log panel lists at most LOG_ROWS_SHOWN
        // of them.
        items.push_back(text_button("Log (" + std::to_string(tab.log.size()) + ")", 12, padding,
                                    msg::ToggleLog{}));
    }
    items.push_back(
        icon_label_button(ui::IconKind::Gear, 12, " Settings", 12, padding, msg::OpenSettings{}));
    if (tab.connection_state == ConnectionState::Connected) {
        items.push_back(text_button("Disconnect", 12, padding, msg::Disconnect{}));
    }
    return Container{.content = Row{.children = std::move(items),
                                    .spacing = 4,
                                    .width = ui::fill(),
                                    .align_y = ui::Align::Center},
                     .style = ui::StyleRole::HeaderBar,
                     .padding = ui::Padding{6},
                     .width = ui::fill()};
}

}  // namespace tidewell::app
