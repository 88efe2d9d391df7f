// Panes and listings: selection, navigation, sorting, the remote folder's listings and the
// hidden files switch.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/base/overloaded.hpp"
#include "ui/app/update/local_files.hpp"
#include "ui/app/update/update_context.hpp"
#include "ui/helpers/format.hpp"
#include "ui/helpers/listing.hpp"

namespace tidewell::app {
namespace {

using namespace std::chrono_literals;

// Two clicks on the same row closer together than this are a double click.
constexpr auto DOUBLE_CLICK_INTERVAL = 400ms;

// Rows from `a` to `b` inclusive that the pane's filter shows: a range never takes a row the
// user cannot see.
std::set<std::size_t> visible_range(const PaneRef& pane, std::size_t a, std::size_t b) {
    std::set<std::size_t> rows;
    for (const std::size_t row : helpers::visible_rows(pane.entries, pane.filter)) {
        if (row >= std::min(a, b) && row <= std::max(a, b)) {
            rows.insert(row);
        }
    }
    return rows;
}

void entry_clicked(UpdateContext& ctx, Tab& tab, PaneSide side, std::size_t row) {
    PaneRef pane = pane_of(tab, side);
    // A press on ".." opens the parent at once; the second press of that double click then
    // lands in the parent's rows (or on ".." again) and must not act a second time.
    const std::optional<Instant> parent_opened_at = std::exchange(pane.parent_opened_at, {});
    if (parent_opened_at && ctx.now.steady - *parent_opened_at < DOUBLE_CLICK_INTERVAL) {
        return;
    }
    const bool double_click = pane.last_click && pane.last_click->index == row &&
                              ctx.now.steady - pane.last_click->at < DOUBLE_CLICK_INTERVAL;
    pane.last_click = ClickRecord{row, ctx.now.steady};
    if (row >= pane.entries.size()) {
        return;
    }
    const helpers::FileEntry& entry = pane.entries[row];
    if (entry.is_dir && (double_click || is_parent_entry(entry))) {
        const bool parent = is_parent_entry(entry) && !double_click;
        open_row(ctx, tab, side, row);
        pane_of(tab, side).last_click.reset();
        if (parent) {
            pane_of(tab, side).parent_opened_at = ctx.now.steady;
        }
        return;
    }
    const Modifiers& held = ctx.app.modifiers;
    if (held.shift && pane.anchor) {
        pane.selection = visible_range(pane, *pane.anchor, row);
    } else if (held.ctrl && !held.shift) {
        if (!pane.selection.erase(row)) {
            pane.selection.insert(row);
        }
        pane.anchor = row;
    } else {
        pane.selection = {row};
        pane.anchor = row;
    }
}

void entry_right_clicked(Tab& tab, PaneSide side, std::size_t row) {
    PaneRef pane = pane_of(tab, side);
    if (row >= pane.entries.size()) {
        return;
    }
    if (!pane.selection.contains(row)) {
        pane.selection = {row};
        pane.anchor = row;
    }
    tab.context_menu = ContextMenu{side, row, entry_ref(pane, row), selected_entries(pane)};
}

void sort_by(Tab& tab, helpers::SortColumn column) {
    if (column == tab.sort_column) {
        tab.sort_ascending = !tab.sort_ascending;
    } else {
        tab.sort_column = column;
        tab.sort_ascending = true;
    }
    // Rows move: the anchor and the last click follow their entries by name, so a Shift
    // range starts at the entry it started at and a click after the sort is no double click
    // on whatever took the clicked row.
    for (const PaneSide side : {PaneSide::Local, PaneSide::Remote}) {
        const PaneRef pane = pane_of(tab, side);
        std::vector<helpers::FileEntry> sorted = pane.entries;
        helpers::sort_entries(sorted, tab.sort_column, tab.sort_ascending);
        std::string path = pane.path;
        replace_entries(tab, side, std::move(path), std::move(sorted));
    }
    tab.local_selection.clear();
    tab.remote_selection.clear();
    // A menu left open would point at another row.
    tab.context_menu.reset();
}

void local_navigate(Tab& tab, const std::string& path) {
    show_local_dir(tab, path);
    tab.local_selection.clear();
    tab.local_filter.clear();
}

void handle_local_pane(UpdateContext& ctx, Tab& tab, PaneMessage& message) {
    std::visit(
        Overloaded{
            [&](pane::EntryClicked& m) { entry_clicked(ctx, tab, PaneSide::Local, m.row); },
            [&](pane::GoUp&) { local_navigate(tab, local_parent(tab.local_path)); },
            [&](pane::Refresh&) { reload_local(tab); },
            [&](pane::NavigateTo& m) { local_navigate(tab, m.path); },
            [&](pane::EntryRightClicked& m) { entry_right_clicked(tab, PaneSide::Local, m.row); },
            [&](pane::FilterChanged& m) {
                tab.local_filter = std::move(m.text);
                tab.local_selection.clear();
            },
            [&](pane::SortBy& m) { sort_by(tab, m.column); },
            [&](pane::GoHome&) { local_navigate(tab, home_or_root()); },
            [](pane::Activate&) {},  // the pane became the active one on arrival
        },
        message);
}

void handle_remote_pane(UpdateContext& ctx, Tab& tab, PaneMessage& message) {
    std::visit(
        Overloaded{
            [&](pane::EntryClicked& m) { entry_clicked(ctx, tab, PaneSide::Remote, m.row); },
            [&](pane::GoUp&) { list_remote(ctx, tab, helpers::remote_parent(tab.remote_path)); },
            [&](pane::Refresh&) { start_remote_listing(ctx, tab); },
            [&](pane::NavigateTo& m) {
                tab.remote_selection.clear();
                tab.remote_filter.clear();
                list_remote(ctx, tab, m.path);
            },
            [&](pane::EntryRightClicked& m) { entry_right_clicked(tab, PaneSide::Remote, m.row); },
            [&](pane::FilterChanged& m) {
                tab.remote_filter = std::move(m.text);
                tab.remote_selection.clear();
            },
            [&](pane::SortBy& m) { sort_by(tab, m.column); },
            [&](pane::GoHome&) {
                if (tab.session) {
                    ctx.start(task::RemoteHome{tab.tab_id, tab.session, tab.connect_attempt});
                }
            },
            [](pane::Activate&) {},
        },
        message);
}

void remote_listed(Tab& tab, msg::RemoteListed& listed) {
    std::vector<helpers::FileEntry> rows =
        helpers::entries_from_remote(listed.entries, tab.show_hidden);
    helpers::sort_entries(rows, tab.sort_column, tab.sort_ascending);
    replace_entries(tab, PaneSide::Remote, std::move(listed.path), std::move(rows));
}

void toggle_hidden(UpdateContext& ctx, Tab& tab) {
    tab.show_hidden = !tab.show_hidden;
    reload_local(tab);
    if (!tab.show_hidden) {
        tab.local_filter.clear();
    }
    start_remote_listing(ctx, tab);
}

}  // namespace

PaneRef pane_of(Tab& tab, PaneSide side) {
    if (side == PaneSide::Remote) {
        return {tab.remote_path,   tab.remote_entries,    tab.remote_selection,
                tab.remote_anchor, tab.remote_last_click, tab.remote_parent_opened_at,
                tab.remote_filter};
    }
    return {tab.local_path,       tab.local_entries,          tab.local_selection, tab.local_anchor,
            tab.local_last_click, tab.local_parent_opened_at, tab.local_filter};
}

std::vector<std::size_t> selected_rows(const PaneRef& pane) {
    std::vector<std::size_t> rows;
    for (const std::size_t row : pane.selection) {
        if (row < pane.entries.size() && !is_parent_entry(pane.entries[row])) {
            rows.push_back(row);
        }
    }
    return rows;
}

void replace_entries(Tab& tab, PaneSide side, std::string path,
                     std::vector<helpers::FileEntry> entries) {
    PaneRef pane = pane_of(tab, side);
    const bool same_folder = path == pane.path;
    const auto name_at = [&](std::size_t row) -> std::optional<std::string> {
        if (row < pane.entries.size()) {
            return pane.entries[row].name;
        }
        return std::nullopt;
    };
    std::set<std::string> selected_names;
    for (const std::size_t row : pane.selection) {
        if (auto name = name_at(row)) {
            selected_names.insert(std::move(*name));
        }
    }
    const std::optional<std::string> anchor_name =
        pane.anchor ? name_at(*pane.anchor) : std::nullopt;
    std::optional<std::string> clicked_name =
        pane.last_click ? name_at(pane.last_click->index) : std::nullopt;
    const bool menu_here = tab.context_menu && tab.context_menu->side == side;
    const std::optional<std::string> menu_name =
        menu_here ? name_at(tab.context_menu->index) : std::nullopt;

    pane.path = std::move(path);
    pane.entries = std::move(entries);
    pane.selection.clear();
    pane.anchor.reset();
    if (!same_folder) {
        pane.last_click.reset();
        if (menu_here) {
            tab.context_menu.reset();
        }
        return;
    }
    std::optional<std::size_t> menu_row;
    for (std::size_t row = 0; row < pane.entries.size(); ++row) {
        const std::string& name = pane.entries[row].name;
        if (selected_names.contains(name)) {
            pane.selection.insert(row);
        }
        if (anchor_name == name) {
            pane.anchor = row;
        }
        if (menu_name == name) {
            menu_row = row;
        }
        // A double click must hit the same entry twice, not the same row number.
        if (clicked_name == name && pane.last_click) {
            pane.last_click->index = row;
            clicked_name.reset();
        }
    }
    if (clicked_name) {
        pane.last_click.reset();
    }
    if (menu_here) {
        if (menu_row) {
            tab.context_menu->index = *menu_row;
        } else {
            tab.context_menu.reset();
        }
    }
}

void start_remote_listing(UpdateContext& ctx, Tab& tab) {
    list_remote(ctx, tab, tab.remote_path);
}

// Enters a directory row (".." goes up); other rows are left alone.
void open_row(UpdateContext& ctx, Tab& tab, PaneSide side, std::size_t row) {
    const PaneRef pane = pane_of(tab, side);
    if (row >= pane.entries.size() || !pane.entries[row].is_dir) {
        return;
    }
    open_entry(ctx, tab, side, entry_ref(pane, row));
}

EntryRef entry_ref(const PaneRef& pane, std::size_t row) {
    const helpers::FileEntry& entry = pane.entries[row];
    return {child_path(pane.path, entry.name), entry.name, entry.is_dir};
}

// The selected entries in row order, without "..".
std::vector<EntryRef> selected_entries(const PaneRef& pane) {
    std::vector<EntryRef> entries;
    for (const std::size_t row : selected_rows(pane)) {
        entries.push_back(entry_ref(pane, row));
    }
    return entries;
}

// Lists `path`; the pane shows it (and the tab's remote folder becomes it) only once the
// listing arrives, so a folder that cannot be read never becomes the current one.
void list_remote(UpdateContext& ctx, Tab& tab, const std::string& path) {
    if (tab.session) {
        ctx.start(task::ListRemote{tab.tab_id, tab.session, path, tab.connect_attempt});
    }
}

// The folder an entry was listed in.
std::string folder_of(const EntryRef& entry) {
    return entry.path.substr(0, entry.path.size() - entry.name.size() - 1);
}

// Enters a directory entry; ".." goes up from the folder it was listed in.
void open_entry(UpdateContext& ctx, Tab& tab, PaneSide side, const EntryRef& entry) {
    if (!entry.is_dir) {
        return;
    }
    const bool up = entry.name == "..";
    if (side == PaneSide::Remote) {
        tab.remote_anchor.reset();
        list_remote(ctx, tab, up ? helpers::remote_parent(folder_of(entry)) : entry.path);
    } else {
        show_local_dir(tab, up ? local_parent(folder_of(entry)) : entry.path);
        tab.local_selection.clear();
        tab.local_anchor.reset();
    }
}

void on(UpdateContext& ctx, msg::LocalPane& m) {
    Tab& tab = ctx.active();
    tab.active_pane = PaneSide::Local;
    handle_local_pane(ctx, tab, m.message);
}

void on(UpdateContext& ctx, msg::RemotePane& m) {
    Tab& tab = ctx.active();
    tab.active_pane = PaneSide::Remote;
    handle_remote_pane(ctx, tab, m.message);
}

// A result of an earlier session of the tab (it reconnected, perhaps to another server,
// or disconnected) describes a folder the tab no longer shows.
void on(UpdateContext& ctx, msg::RemoteListed& m) {
    in_tab(ctx, m.tab_id, [&](Tab& t) {
        if (m.attempt == t.connect_attempt) {
            remote_listed(t, m);
        }
    });
}

void on(UpdateContext& ctx, msg::ListFailed& m) {
    in_tab(ctx, m.tab_id, [&](Tab& t) {
        if (m.attempt == t.connect_attempt) {
            t.status = "Error: " + m.error;
        }
    });
}

void on(UpdateContext& ctx, msg::OperationFailed& m) {
    in_tab(ctx, m.tab_id, [&](Tab& t) {
        if (m.attempt == t.connect_attempt) {
            t.status = "Error: " + m.error;
        }
    });
}

void on(UpdateContext& ctx, msg::ToggleHidden&) {
    toggle_hidden(ctx, ctx.active());
}

}  // namespace tidewell::app
