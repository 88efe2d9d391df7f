/*
 * Builds a horizontally scrolling tab bar. Each tab gets a keyed row holding a title button and a
 * close button, and a keyed "+" button comes last. SelectTab and CloseTab carry the tab's position
 * in the vector passed in. The button whose index equals active_tab gets the active style.
 */
#include "ui/app/views/tab_bar_view.hpp"

#include <string>

#include "ui/app/views/controls_view.hpp"

namespace tidewell::app {

Element tab_bar_view(const std::vector<Tab>& tabs, std::size_t active_tab) {
    std::vector<Element> items;
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        const Tab& tab = tabs[i];
        // The title gains " ↻" while that tab has a transfer running.
        Button label{
            .content = ui::Text{.content = tab.title + (tab.transferring ? " ↻" : ""), .size = 12},
            .on_press = msg::SelectTab{i},
            .style = i == active_tab ? ui::ButtonStyle::TabActive : ui::ButtonStyle::TabInactive,
        };
        Button close =
            icon_button(ui::IconKind::Close, 10, ui::Padding{2, 4}, msg::CloseTab{i}, "Close tab");
        // Keyed by id so a tab's widgets stay its own when tabs before it close.
        items.push_back(keyed("tab-" + std::to_string(tab.tab_id),
                              Element{Row{.children = {std::move(label), std::move(close)},
                                          .spacing = 6,
                                          .align_y = ui::Align::Center}}));
    }
    // The "+" sends NewTab; its accessible name spells that out, since its label is just the sign.
    Button add = text_button("+", 14, ui::Padding{4, 10}, msg::NewTab{});
    add.accessible_name = "New tab";
    // Its own key cannot clash with any "tab-" key, so it keeps its identity as tabs come and go.
    items.push_back(keyed("new-tab", Element{std::move(add)}));
    return Container{
        .content = Scrollable{.content = Row{.children = std::move(items),
                                             .spacing = 2,
                                             .align_y = ui::Align::Center},
                              .horizontal = true,
                              .height = ui::shrink()},
        .style = ui::StyleRole::TabBar,
        .padding = ui::Padding{2, 6},
        .width = ui::fill(),
    };
}

}  // namespace tidewell::app
