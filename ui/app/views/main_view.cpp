/*
 * Assembles the window for the active tab as a stack of layers, pushed in this order: the keyed
 * window content, at most one card, the context menu, then the drop overlay. The window content
 * always stacks, top to bottom, the header, the body, the status line and the function key bar.
 * Between them it adds the tab bar, bookmarks and the transfer, log and terminal panels only when
 * they apply. The body always shows the local pane on the left and picks its right side by
 * connection state. Two flags settle which overlays may appear together: the Welcome or Settings
 * card keeps the context menu out, and a shown menu keeps the drop overlay out.
 */
#include "ui/app/views/main_view.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/app/views/bookmarks_view.hpp"
#include "ui/app/views/connection_form_view.hpp"
#include "ui/app/views/controls_view.hpp"
#include "ui/app/views/dialogs_view.hpp"
#include "ui/app/views/file_pane_view.hpp"
#include "ui/app/views/header_view.hpp"
#include "ui/app/views/panels_view.hpp"
#include "ui/app/views/settings_view.hpp"
#include "ui/app/views/tab_bar_view.hpp"
#include "ui/app/views/welcome_view.hpp"

namespace tidewell::app {

namespace {

// True when the selection holds a row that exists and is not "..".
bool has_transferable(const std::vector<helpers::FileEntry>& entries,
                      const std::set<std::size_t>& selection) {
    // Indices past the end are ignored, so a stale selection cannot enable a transfer. For
    // example, entries {"..", "a"} with selection {0} give false, and with {0, 1} give true.
    return std::ranges::any_of(selection, [&](std::size_t index) {
        return index < entries.size() && !(index == 0 && entries[0].name == "..");
    });
}

// Returns the message only when enabled, so a gated button receives no press message at all.
std::optional<Message> enabled_if(bool enabled, Message message) {
    if (!enabled) {
        return std::nullopt;
    }
    return message;
}

Element transfer_column(const Tab& tab) {
    const ui::Padding padding{6, 14};
    // Every button needs an idle tab. Upload and Download also need a transferable row in their
    // own side's selection, while Browse needs only idleness.
    const bool idle = !tab.transferring;
    return Column{
        .children = {icon_label_button(ui::IconKind::Paperclip, 12, " Upload", 12, padding,
                                       enabled_if(idle && has_transferable(tab.local_entries,
                                                                           tab.local_selection),
                                                  msg::Upload{})),
                     icon_label_button(ui::IconKind::Download, 12, " Download", 12, padding,
                                       enabled_if(idle && has_transferable(tab.remote_entries,
                                                                           tab.remote_selection),
                                                  msg::Download{})),
                     icon_label_button(ui::IconKind::Folder, 12, " Browse...", 12, padding,
                                       enabled_if(idle, msg::BrowseUpload{}))},
        .spacing = 12};
}

Element disconnected_side(const Tab& tab) {
    std::vector<Element> items;
    // Only a status beginning with "Failed" is repeated above the form; any other status appears
    // in the header alone.
    if (tab.status.starts_with("Failed")) {
        items.push_back(ui::Text{
            .content = tab.status, .size = 13, .color = text_color::FAILED_STATUS, .wrap = true});
    }
    items.push_back(connection_form_view(tab.form));
    // The form with a jump host and key files is taller than a small window; it scrolls on
    // its side rather than pushing the status line and function keys out of the window.
    return Scrollable{.content = Container{.content = Column{.children = std::move(items),
                                                             .spacing = 8,
                                                             .align_x = ui::Align::Center},
                                           .padding = ui::Padding{40},
                                           .width = ui::fill(),
                                           .height = ui::fill(),
                                           .align_x = ui::Align::Center,
                                           .align_y = ui::Align::Center,
                                           // The panes read no keys before a connect.
                                           .keyboard_start = true}};
}

// A card centred over the whole window on the dimmed backdrop.
Element card(Element content) {
    // The outer container fills the window with the backdrop style and centres the inner card both
    // ways.
    return Container{.content = Container{.content = std::move(content),
                                          .style = ui::StyleRole::Card,
                                          .padding = ui::Padding{20}},
                     .style = ui::StyleRole::CardBackdrop,
                     .width = ui::fill(),
                     .height = ui::fill(),
                     .align_x = ui::Align::Center,
                     .align_y = ui::Align::Center};
}

Element window_content(const App& app, const Tab& tab, Instant now) {
    std::vector<Element> rows;
    rows.push_back(header_view(tab, now));
    // A single tab gets no tab bar; the bar only appears once there are two or more tabs.
    if (app.tabs.size() >= 2) {
        rows.push_back(tab_bar_view(app.tabs, app.active_tab));
    }
    if (app.show_bookmarks) {
        rows.push_back(bookmarks_view(tab.form.profiles));
    }
    rows.push_back(ui::Rule{});
    rows.push_back(body_view(tab));
    if (tab.transferring) {
        rows.push_back(transfer_box_view(tab, now));
    }
    // log_panel_view itself returns nothing both when the log is hidden and when it is empty, so
    // either case adds no row.
    if (std::optional<Element> log = log_panel_view(tab.log, app.show_log)) {
        rows.push_back(std::move(*log));
    }
    if (tab.terminal_visible) {
        rows.push_back(terminal_panel_view(tab));
    }
    rows.push_back(ui::Rule{});
    rows.push_back(status_line_view(tab));
    // The function keys follow the tab's active pane, so they switch between local and remote
    // commands.
    rows.push_back(function_key_bar_view(tab.active_pane));
    return Column{.children = std::move(rows), .width = ui::fill(), .height = ui::fill()};
}

}  // namespace

Element body_view(const Tab& tab) {
    std::vector<Element> sides;
    // The local pane is built whatever the connection state; only the second child changes.
    sides.push_back(file_pane_view(file_pane_input(tab, PaneSide::Local)));
    switch (tab.connection_state) {
        case ConnectionState::Disconnected:
            sides.push_back(disconnected_side(tab));
            break;
        case ConnectionState::Connecting:
            sides.push_back(Container{.content = ui::Text{.content = tab.status, .size = 16},
                                      .width = ui::fill(),
                                      .height = ui::fill(),
                                      .align_x = ui::Align::Center,
                                      .align_y = ui::Align::Center});
            break;
        case ConnectionState::Connected:
            sides.push_back(Row{.children = {transfer_column(tab), file_pane_view(file_pane_input(
                                                                       tab, PaneSide::Remote))},
                                .spacing = 4,
                                .width = ui::fill(),
                                .height = ui::fill()});
            break;
    }
    return Row{
        .children = std::move(sides), .spacing = 4, .width = ui::fill(), .height = ui::fill()};
}

Element main_view(const App& app, Instant now) {
    // With no tabs there is nothing to show, and returning early also keeps tabs.size() - 1 below
    // from wrapping around.
    if (app.tabs.empty()) {
        return Column{};
    }
    // An out-of-range active_tab is clamped to the last tab. For example, active_tab 5 with 3 tabs
    // shows tab 2.
    const Tab& tab = app.tabs[std::min(app.active_tab, app.tabs.size() - 1)];
    const bool connected = tab.connection_state == ConnectionState::Connected;

    std::vector<Element> layers;
    // Keyed by tab: another tab gets widgets of its own, so no focus, cursor or scroll
    // position of one tab shows up in the next.
    layers.push_back(keyed("tab-" + std::to_string(tab.tab_id), window_content(app, tab, now)));

    // card_shown stays true only for the Welcome and Settings cards. The dialog branch clears it
    // even when it pushes a dialog card.
    bool card_shown = true;
    // Welcome and Settings show in any connection state, unlike the server dialogs below.
    if (std::holds_alternative<dialog::Welcome>(tab.dialog)) {
        layers.push_back(card(welcome_view()));
    } else if (std::holds_alternative<dialog::SettingsDialog>(tab.dialog)) {
        layers.push_back(card(settings_view(app.theme, app.install_mode)));
    } else {
        card_shown = false;
        // File and profile dialogs act on the server, so they stay hidden until connected.
        if (connected) {
            if (std::optional<Element> dialog = dialog_view(tab.dialog)) {
                layers.push_back(card(std::move(*dialog)));
            }
        }
    }

    bool menu_shown = false;
    // The context menu needs a connected tab and neither the Welcome nor the Settings card.
    if (connected && !card_shown) {
        if (std::optional<Element> menu = context_menu_view(tab)) {
            layers.push_back(std::move(*menu));
            menu_shown = true;
        }
    }
    // The drop overlay needs a drag over the window and no menu layer added above.
    if (tab.drag_hover && !menu_shown) {
        layers.push_back(drop_overlay_view(tab));
    }
    return Stack{.layers = std::move(layers)};
}

}  // namespace tidewell::app
