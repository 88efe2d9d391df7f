/*
 * Builds the bookmarks strip: one button for each favourite saved connection, each sending
 * ConnectProfile with that profile's name, inside a row that scrolls sideways. Favourites are
 * paired with their lower-cased names and stably sorted by them, so names that differ only in case
 * keep their order in the profile list.
 */
#include "ui/app/views/bookmarks_view.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "ui/app/views/controls_view.hpp"
#include "ui/helpers/listing.hpp"

namespace tidewell::app {

Element bookmarks_view(const std::vector<ConnectionProfile>& profiles) {
    std::vector<std::pair<std::string, const ConnectionProfile*>> favourites;
    for (const ConnectionProfile& profile : profiles) {
        if (profile.favorite) {
            favourites.emplace_back(helpers::lower_case_name(profile.name), &profile);
        }
    }
    std::ranges::stable_sort(favourites, {},
                             &std::pair<std::string, const ConnectionProfile*>::first);

    std::vector<Element> items;
    // The hint is shown only when no profile is a favourite; the loop below then adds nothing.
    if (favourites.empty()) {
        items.push_back(ui::Text{.content = "No bookmarks yet. Star a saved connection.",
                                 .size = 12,
                                 .tone = ui::TextTone::Muted});
    }
    for (const auto& [key, profile] : favourites) {
        items.push_back(text_button("★ " + profile->name, 12, ui::Padding{4, 10},
                                    msg::Form{form::ConnectProfile{profile->name}}));
    }
    // Many favourites scroll sideways rather than widen the window.
    return Scrollable{
        .content = Row{.children = std::move(items), .spacing = 6, .align_y = ui::Align::Center},
        .horizontal = true,
        .height = ui::shrink()};
}

}  // namespace tidewell::app
