#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ui/app/model/state.hpp"
#include "ui/app/views/tree.hpp"
#include "ui/helpers/file_entry.hpp"
#include "ui/helpers/listing.hpp"

namespace tidewell::app {

// What one pane shows, read from the active tab.
struct FilePaneInput {
    PaneSide side;
    const std::string& path;
    const std::vector<helpers::FileEntry>& entries;
    const std::set<std::size_t>& selection;
    std::optional<std::size_t> anchor;
    const std::string& filter;
    bool focused;
    helpers::SortColumn sort_column;
    bool sort_ascending;
};

FilePaneInput file_pane_input(const Tab& tab, PaneSide side);

// Title, navigation row with breadcrumb, filter box and the virtualised list of rows; only
// the rows on screen are ever turned into cells.
Element file_pane_view(const FilePaneInput& pane);

// The cells of one row: icon, name, permissions, size ("DIR" for directories), modified.
ui::FileListRow file_row_view(const helpers::FileEntry& entry, bool selected, bool striped);

// The backdrop that closes the menu and the menu for the tab's recorded row, centred; none
// when no menu is open or its row no longer exists.
std::optional<Element> context_menu_view(const Tab& tab);

// The tinted box shown while files are dragged over the window.
Element drop_overlay_view(const Tab& tab);

}  // namespace tidewell::app
