/*
 * Renders one side's file pane, plus the tab's context menu and its drop overlay. file_pane_input
 * picks one side's fields from a Tab. file_pane_view wraps the title, breadcrumb navigation,
 * filter input and file list in a pane that activates on a press. The file list never points into
 * the tab: shown_rows supplies a shared, immutable snapshot of the rows the filter lets through,
 * with their texts packed into one buffer. The list's row, press and right-press callbacks each
 * hold that snapshot and map a shown position back to its full-list index before sending a pane
 * message. The snapshot is cached per side and per thread, and rebuilt only when a comparison
 * finds a difference.
 */
#include "ui/app/views/file_pane_view.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>

#include "ui/app/views/controls_view.hpp"
#include "ui/helpers/format.hpp"
#include "ui/helpers/listing.hpp"

namespace tidewell::app {

namespace {

// Only position 0 can be the parent row, and only when it is named ".."; a ".." anywhere else
// counts as an ordinary entry.
bool is_parent_row(const std::vector<helpers::FileEntry>& entries, std::size_t index) {
    return index == 0 && !entries.empty() && entries[0].name == "..";
}

// Calls `visit` with each position the filter lets through, in order, until it returns false.
template <class Visit>
void for_each_visible(const std::vector<helpers::FileEntry>& entries, const std::string& filter,
                      Visit&& visit) {
    // The filter is lower-cased once here rather than per entry. An empty filter lets every row
    // through, and the parent row passes any filter.
    const std::string needle = filter.empty() ? std::string{} : helpers::lower_case_name(filter);
    // The condition short-circuits: visit is called only for rows that pass, and a false return
    // from it ends the walk.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if ((needle.empty() || is_parent_row(entries, i) ||
             helpers::name_matches_filter(entries[i].name, needle)) &&
            !visit(i)) {
            return;
        }
    }
}

// What the list's row callbacks read. They outlive this tree's build and the App may change
// before the next tree, so they own a copy of the shown rows rather than pointing into the
// tab. The texts sit back to back in one buffer: a 100,000-row copy is then a handful of
// allocations instead of one or more per row.
struct ShownRow {
    std::size_t index = 0;       // in the full list
    std::size_t text_begin = 0;  // name, permissions, modified, back to back
    // Lengths of the three texts: permissions starts at text_begin + name_size and modified right
    // after it, so text_begin is the only offset stored.
    std::uint32_t name_size = 0;
    std::uint16_t permissions_size = 0;
    std::uint16_t modified_size = 0;
    // Raw byte count, formatted only when the row is drawn and not shown at all for directories.
    std::uint64_t size = 0;
    bool is_dir = false;
    // Whether the row was selected when the copy was made; shows_same_rows compares it, so a
    // selection change alone brings a new snapshot.
    bool selected = false;
};

// rows follow ascending full-list index, and cursor_position's binary search depends on that
// order; text holds every row's texts in row order.
struct ShownRows {
    std::string text;
    std::vector<ShownRow> rows;

    // The view points into text, so it is valid only while this ShownRows lives; that is why the
    // callbacks hold the snapshot by shared_ptr.
    std::string_view slice(std::size_t begin, std::size_t size) const {
        return std::string_view{text}.substr(begin, size);
    }
};

ShownRows copy_shown_rows(const FilePaneInput& pane) {
    ShownRows shown;
    const std::vector<std::size_t> indices = helpers::visible_rows(pane.entries, pane.filter);
    // The first pass sums the text lengths so the buffer is reserved once; e.g. three rows of 36
    // bytes each reserve 108, and the appends below never reallocate.
    std::size_t text_size = 0;
    for (const std::size_t index : indices) {
        const helpers::FileEntry& entry = pane.entries[index];
        text_size += entry.name.size() + entry.permissions.size() + entry.modified.size();
    }
    shown.text.reserve(text_size);
    shown.rows.reserve(indices.size());
    auto selected = pane.selection.begin();
    for (const std::size_t index : indices) {
        const helpers::FileEntry& entry = pane.entries[index];
        // Both run in ascending order, so the selection is walked once alongside.
        while (selected != pane.selection.end() && *selected < index) {
            ++selected;
        }
        shown.rows.push_back(ShownRow{
            .index = index,
            .text_begin = shown.text.size(),
            .name_size = static_cast<std::uint32_t>(entry.name.size()),
            .permissions_size = static_cast<std::uint16_t>(entry.permissions.size()),
            .modified_size = static_cast<std::uint16_t>(entry.modified.size()),
            .size = entry.size,
            .is_dir = entry.is_dir,
            .selected = selected != pane.selection.end() && *selected == index,
        });
        // The append order (name, permissions, modified) must match the offsets that list_row and
        // shows_same_rows add up.
        shown.text += entry.name;
        shown.text += entry.permissions;
        shown.text += entry.modified;
    }
    return shown;
}

// Whether `shown` is exactly what copying the pane now would give.
bool shows_same_rows(const ShownRows& shown, const FilePaneInput& pane) {
    // position counts the snapshot rows already matched, while the visited index is a position in
    // the full list.
    std::size_t position = 0;
    bool same = true;
    auto selected = pane.selection.begin();
    for_each_visible(pane.entries, pane.filter, [&](std::size_t index) {
        // The pane now lets through more rows than the snapshot holds, so the two differ and the
        // walk stops.
        if (position == shown.rows.size()) {
            same = false;
            return false;
        }
        const ShownRow& row = shown.rows[position++];
        const helpers::FileEntry& entry = pane.entries[index];
        while (selected != pane.selection.end() && *selected < index) {
            ++selected;
        }
        const bool is_selected = selected != pane.selection.end() && *selected == index;
        const std::size_t permissions_begin = row.text_begin + row.name_size;
        // Every stored field is compared, including the selection flag and all three texts; the
        // first mismatch makes the lambda return false and ends the walk.
        same = row.index == index && row.size == entry.size && row.is_dir == entry.is_dir &&
               row.selected == is_selected &&
               shown.slice(row.text_begin, row.name_size) == entry.name &&
               shown.slice(permissions_begin, row.permissions_size) == entry.permissions &&
               shown.slice(permissions_begin + row.permissions_size, row.modified_size) ==
                   entry.modified;
        return same;
    });
    // The check also fails when snapshot rows are left over, e.g. the filter now lets through 3
    // rows where the snapshot holds 5.
    return same && position == shown.rows.size();
}

// Most frames change nothing in a pane (a progress tick, the elapsed-time clock), so the last
// copy of each side is kept and handed out again while it still matches. Comparing reads the
// entries once; copying them afresh would allocate and fault in several MiB per frame for a
// large folder.
std::shared_ptr<const ShownRows> shown_rows(const FilePaneInput& pane) {
    // Slot 0 is the local side and slot 1 the remote side, and each thread keeps its own pair;
    // panes of the same side in different tabs share a slot, so switching tabs forces a rebuild.
    thread_local std::array<std::shared_ptr<const ShownRows>, 2> last;
    std::shared_ptr<const ShownRows>& kept = last[pane.side == PaneSide::Local ? 0 : 1];
    // Earlier trees' callbacks may still hold the old snapshot, so a changed pane gets a new
    // object rather than having the shared one edited in place.
    if (!kept || !shows_same_rows(*kept, pane)) {
        kept = std::make_shared<const ShownRows>(copy_shown_rows(pane));
    }
    return kept;
}

// Directories show "DIR" in place of a size, and a selected row is never striped, so the selection
// colour is not mixed with the stripe.
ui::FileListRow row_view(std::string_view name, std::string_view permissions, std::uint64_t size,
                         bool is_dir, std::string_view modified, bool selected, bool striped) {
    return ui::FileListRow{
        .icon = is_dir ? ui::IconKind::Folder : ui::IconKind::File,
        .cells = {std::string{name}, std::string{permissions},
                  is_dir ? std::string{"DIR"} : helpers::format_row_size(size),
                  std::string{modified}},
        .selected = selected,
        .striped = striped && !selected,
    };
}

ui::FileListRow list_row(const ShownRows& shown, std::size_t position) {
    const ShownRow& row = shown.rows[position];
    const std::size_t permissions_begin = row.text_begin + row.name_size;
    const std::size_t modified_begin = permissions_begin + row.permissions_size;
    // The parent row counts as 0, so stripes fall on even positions.
    return row_view(shown.slice(row.text_begin, row.name_size),
                    shown.slice(permissions_begin, row.permissions_size), row.size, row.is_dir,
                    shown.slice(modified_begin, row.modified_size), row.selected,
                    position % 2 == 0);
}

// Only the active sort column gets a marker, " ^" for ascending and " v" for descending, e.g.
// "Size v".
std::string sort_label(std::string label, helpers::SortColumn column, const FilePaneInput& pane) {
    if (pane.sort_column == column) {
        label += pane.sort_ascending ? " ^" : " v";
    }
    return label;
}

Element navigation_row(const FilePaneInput& pane) {
    std::vector<Element> items;
    items.push_back(icon_button(ui::IconKind::ArrowLeft, 12, ui::Padding{6},
                                pane_message(pane.side, pane::GoUp{}), "Up"));
    items.push_back(icon_button(ui::IconKind::House, 12, ui::Padding{6},
                                pane_message(pane.side, pane::GoHome{}), "Home"));
    items.push_back(
        text_button("/", 12, ui::Padding{3}, pane_message(pane.side, pane::NavigateTo{"/"})));
    std::string target;
    std::size_t start = 0;
    // Walks the segments between slashes, skipping empty ones (leading, doubled or trailing
    // slashes); e.g. "/home/user/docs" gives the buttons home/, user/ and docs/, targeting /home,
    // /home/user and /home/user/docs. The <= lets the last segment, which has no slash after it,
    // be handled; start then passes the size and the loop ends.
    while (start <= pane.path.size()) {
        std::size_t end = pane.path.find('/', start);
        if (end == std::string::npos) {
            end = pane.path.size();
        }
        if (end > start) {
            const std::string segment = pane.path.substr(start, end - start);
            // Targets are always absolute because each one starts from "/"; a relative path "a/b"
            // would still give /a and /a/b.
            target += "/" + segment;
            items.push_back(text_button(segment + "/", 12, ui::Padding{3},
                                        pane_message(pane.side, pane::NavigateTo{target})));
        }
        start = end + 1;
    }
    // The fill-width space pushes the Refresh button to the row's right end.
    items.push_back(ui::Space{.width = ui::fill()});
    items.push_back(icon_button(ui::IconKind::Refresh, 12, ui::Padding{6},
                                pane_message(pane.side, pane::Refresh{}), "Refresh"));
    return Row{.children = std::move(items),
               .spacing = 2,
               .width = ui::fill(),
               .align_y = ui::Align::Center};
}

// Position among the shown rows of the row the keyboard acts on, to keep it in view.
std::optional<std::size_t> cursor_position(const FilePaneInput& pane, const ShownRows& rows) {
    // The anchor wins; without one the first selected index is used, and with neither there is no
    // cursor.
    std::optional<std::size_t> cursor = pane.anchor;
    if (!cursor && !pane.selection.empty()) {
        cursor = *pane.selection.begin();
    }
    if (!cursor) {
        return std::nullopt;
    }
    // A binary search on ShownRow::index works because rows are in ascending full-list order; a
    // cursor on a row the filter hides gives no position.
    const auto found = std::ranges::lower_bound(rows.rows, *cursor, {}, &ShownRow::index);
    if (found == rows.rows.end() || found->index != *cursor) {
        return std::nullopt;
    }
    // E.g. a cursor on full-list index 40 that is the third shown row gives position 2.
    return static_cast<std::size_t>(found - rows.rows.begin());
}

// Between the items of a pane: title, navigation, filter, column headers and rows.
constexpr float PANE_SPACING = 6;

FileList file_list(const FilePaneInput& pane) {
    // The shared pointer is copied into each callback below, so the snapshot lives as long as the
    // list keeps any of them.
    const std::shared_ptr<const ShownRows> shown = shown_rows(pane);
    const std::optional<std::size_t> cursor = cursor_position(pane, *shown);

    // Each header press sends SortBy for its own column, and only the active column's label
    // carries the direction marker.
    const auto column = [&](std::string label, helpers::SortColumn sort, float portion,
                            float cell_size, std::string min_text) {
        return FileListColumn{.label = sort_label(std::move(label), sort, pane),
                              .portion = portion,
                              .cell_size = cell_size,
                              .min_text = std::move(min_text),
                              .on_press = pane_message(pane.side, pane::SortBy{sort})};
    };
    // side is copied out so the callbacks capture a value, not the pane, which does not outlive
    // this build.
    const PaneSide side = pane.side;
    return FileList{
        // The widest texts of the short columns: they are never cut off.
        .columns = {column("Name", helpers::SortColumn::Name, 4, 12, ""),
                    column("Perms", helpers::SortColumn::Permissions, 1, 11, "rwxrwxrwx"),
                    column("Size", helpers::SortColumn::Size, 1, 12, "1023.9 MB"),
                    column("Modified", helpers::SortColumn::Modified, 2, 11, "2024-12-31 23:59")},
        .row_count = shown->rows.size(),
        .row = [shown](std::size_t position) { return list_row(*shown, position); },
        .on_press =
            [shown, side](std::size_t position) {
                // The shown position becomes the full-list index, so the message names the same
                // entry in the tab whatever the filter hides.
                return pane_message(side, pane::EntryClicked{shown->rows[position].index});
            },
        .on_right_press =
            [shown, side](std::size_t position) {
                return pane_message(side, pane::EntryRightClicked{shown->rows[position].index});
            },
        .cursor = cursor,
        // The header row and the rows are two items of the pane's column.
        .header_gap = PANE_SPACING,
        .accessible_name = side == PaneSide::Local ? "Local files" : "Remote files",
        .active = pane.focused,
    };
}

}  // namespace

// focused is true only for the tab's active side; the sort column and direction are shared by both
// sides.
FilePaneInput file_pane_input(const Tab& tab, PaneSide side) {
    const bool local = side == PaneSide::Local;
    return FilePaneInput{
        .side = side,
        .path = local ? tab.local_path : tab.remote_path,
        .entries = local ? tab.local_entries : tab.remote_entries,
        .selection = local ? tab.local_selection : tab.remote_selection,
        .anchor = local ? tab.local_anchor : tab.remote_anchor,
        .filter = local ? tab.local_filter : tab.remote_filter,
        .focused = tab.active_pane == side,
        .sort_column = tab.sort_column,
        .sort_ascending = tab.sort_ascending,
    };
}

// Draws a row the same way as the list does, for callers that hold a FileEntry rather than a
// snapshot.
ui::FileListRow file_row_view(const helpers::FileEntry& entry, bool selected, bool striped) {
    return row_view(entry.name, entry.permissions, entry.size, entry.is_dir, entry.modified,
                    selected, striped);
}

namespace {

Element pane_container(const FilePaneInput& pane) {
    return Container{
        .content =
            Column{
                .children = {ui::Text{.content = pane.side == PaneSide::Local ? "Local" : "Remote",
                                      .size = 14},
                             navigation_row(pane),
                             TextInput{.value = pane.filter,
                                       .placeholder = "Filter...",
                                       .on_change =
                                           [side = pane.side](std::string text) {
                                               // Each edit sends the whole filter text, with the
                                               // side captured by value because the callback
                                               // outlives the pane input.
                                               return pane_message(
                                                   side, pane::FilterChanged{std::move(text)});
                                           },
                                       .size = 12,
                                       .padding = ui::Padding{4}},
                             // Another folder is another list: a double click whose first
                             // press opened ".." does not land in the parent's list too.
                             keyed(pane.path, file_list(pane))},
                .spacing = PANE_SPACING,
                .padding = ui::Padding{12},
                .width = ui::fill(),
                .height = ui::fill()},
        .style = pane.focused ? ui::StyleRole::FocusedPane : ui::StyleRole::PlainPane,
        .width = ui::fill(),
        .height = ui::fill(),
    };
}

}  // namespace

Element file_pane_view(const FilePaneInput& pane) {
    // A press that no control or row takes (the title, the margins, below the last row)
    // makes this the pane the keys act on.
    return MouseArea{
        .content = pane_container(pane),
        .on_press = pane_message(pane.side, pane::Activate{}),
    };
}

// No menu is shown when none is open, or when its index is past the side's entries, e.g. the list
// now has fewer entries than when the menu opened.
std::optional<Element> context_menu_view(const Tab& tab) {
    if (!tab.context_menu) {
        return std::nullopt;
    }
    const ContextMenu& menu = *tab.context_menu;
    const bool remote = menu.side == PaneSide::Remote;
    const std::vector<helpers::FileEntry>& entries =
        remote ? tab.remote_entries : tab.local_entries;
    if (menu.index >= entries.size()) {
        return std::nullopt;
    }
    const helpers::FileEntry& entry = entries[menu.index];
    // The parent row gets a reduced menu: the header, then only New Directory and Refresh.
    const bool parent = is_parent_row(entries, menu.index);

    const ui::Padding item_padding{4, 12};
    // Items stretch to the full width so every item fills the 200-wide panel.
    const auto item = [&](std::string label, ContextMenuAction action) {
        Button button = text_button(std::move(label), 12, item_padding, msg::ContextAction{action});
        button.width = ui::fill();
        return button;
    };
    const auto icon_item = [&](ui::IconKind icon, std::string label, ContextMenuAction action) {
        Button button = icon_label_button(icon, 12, std::move(label), 12, item_padding,
                                          msg::ContextAction{action});
        button.width = ui::fill();
        return button;
    };

    std::vector<Element> items;
    items.push_back(
        Row{.children = {ui::Icon{.kind = entry.is_dir ? ui::IconKind::Folder : ui::IconKind::File,
                                  .size = 13},
                         ui::Text{.content = " " + entry.name, .size = 13}},
            .align_y = ui::Align::Center});
    items.push_back(ui::Rule{});
    // Open appears only for real directories; the transfer item is Download on the remote side and
    // Upload on the local side.
    if (entry.is_dir && !parent) {
        items.push_back(item("Open", ContextMenuAction::MenuOpen));
    }
    if (!parent) {
        items.push_back(
            remote ? icon_item(ui::IconKind::Download, " Download", ContextMenuAction::MenuDownload)
                   : icon_item(ui::IconKind::Paperclip, " Upload", ContextMenuAction::MenuUpload));
        // The spaces in the label are part of its text and set the shortcut key apart from the
        // action name.
        items.push_back(item("Rename        F2", ContextMenuAction::MenuRename));
        items.push_back(item("Delete       Del", ContextMenuAction::MenuDelete));
    }
    items.push_back(item("New Directory F7", ContextMenuAction::MenuNewDirectory));
    items.push_back(item("Refresh       F5", ContextMenuAction::MenuRefresh));
    if (!parent) {
        items.push_back(ui::Rule{});
        items.push_back(item("Copy Path", ContextMenuAction::MenuCopyPath));
        if (remote) {
            // Permissions is offered only on the remote side, and never for the parent row.
            items.push_back(item("Permissions", ContextMenuAction::MenuPermissions));
        }
    }

    // A full-window button under the menu whose press closes it, named for screen readers.
    Element backdrop = Button{.content = ui::Space{.width = ui::fill(), .height = ui::fill()},
                              .on_press = msg::CloseContextMenu{},
                              .style = ui::ButtonStyle::ContextMenuBackdrop,
                              .padding = ui::Padding{0},
                              .width = ui::fill(),
                              .height = ui::fill(),
                              .accessible_name = "Close menu"};
    // The panel's layer covers the window: a press of either button outside the menu lands
    // on it and closes the menu.
    Element panel = MouseArea{
        .content =
            Container{
                .content = Container{.content = Column{.children = std::move(items),
                                                       .spacing = 2,
                                                       .width = ui::fill()},
                                     .style = ui::StyleRole::ContextMenu,
                                     .padding = ui::Padding{8},
                                     .width = ui::px(200)},
                .width = ui::fill(),
                .height = ui::fill(),
                .align_x = ui::Align::Center,
                .align_y = ui::Align::Center,
            },
        .on_press = msg::CloseContextMenu{},
        .on_right_press = msg::CloseContextMenu{},
    };
    // The panel layer is stacked above the backdrop.
    return Stack{.layers = {std::move(backdrop), std::move(panel)}};
}

// Picks one of three states: not connected or without a session shows a red warning; during a
// transfer it says a drop is queued, with an amber tint; otherwise it invites a drop, with a blue
// tint.
Element drop_overlay_view(const Tab& tab) {
    std::string text;
    ui::Color tint;
    if (tab.connection_state != ConnectionState::Connected || !tab.session) {
        text = "Connect to a server first";
        tint = {0.8f, 0.3f, 0.3f};
    } else if (tab.transferring) {
        text = "Drop to queue upload";
        tint = {1.0f, 0.7f, 0.0f};
    } else {
        text = "Drop files to upload";
        tint = {0.0f, 0.5f, 1.0f};
    }
    return Container{
        .content = Column{.children = {ui::Icon{.kind = ui::IconKind::Paperclip, .size = 32},
                                       ui::Text{.content = std::move(text), .size = 16}},
                          .spacing = 8,
                          .align_x = ui::Align::Center},
        .style = ui::StyleRole::DropOverlay,
        .tint = tint,
        .width = ui::fill(),
        .height = ui::fill(),
        .align_x = ui::Align::Center,
        .align_y = ui::Align::Center,
    };
}

}  // namespace tidewell::app
