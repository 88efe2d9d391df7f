// Panes, transfers and the drop queue, file dialogs, context menu and terminal.

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/base/overloaded.hpp"
#include "core/platform/local_name.hpp"
#include "ui/app/update/local_files.hpp"
#include "ui/app/update/update_context.hpp"
#include "ui/helpers/format.hpp"
#include "ui/helpers/listing.hpp"

namespace tidewell {
namespace {

using namespace std::chrono_literals;

// Two clicks on the same row closer together than this are a double click.
constexpr auto DOUBLE_CLICK_INTERVAL = 400ms;

// Example: child_path("/srv", "a") gives "/srv/a", and folder_of reverses it. A folder of "/"
// gives "//a".
std::string child_path(const std::string& dir, const std::string& name) {
    return dir + "/" + name;
}

// Only the name decides, so any entry named ".." counts as the parent row.
bool is_parent_entry(const FileEntry& entry) {
    return entry.name == "..";
}

void close_dialog(Tab& tab) {
    tab.dialog = dialog::NoDialog{};
}

// Wall time is taken in whole seconds since the epoch; a time before the epoch is clamped to 0
// before formatting.
std::string log_time(const Now& now) {
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(now.wall.time_since_epoch()).count();
    return format_mtime(seconds > 0 ? static_cast<std::uint64_t>(seconds) : 0);
}

// ---- Selection and navigation ----------------------------------------------------------

// Rows from `a` to `b` inclusive that the pane's filter shows: a range never takes a row the
// user cannot see.
std::set<std::size_t> visible_range(const PaneRef& pane, std::size_t a, std::size_t b) {
    // Example: with visible rows 2, 3, 5 and 8, a = 7 and b = 3 give {3, 5}. The ends may come in
    // either order.
    std::set<std::size_t> rows;
    for (const std::size_t row : visible_rows(pane.entries, pane.filter)) {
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
    // Every press clears the marker, so only the press that comes right after opening the parent
    // can be swallowed.
    if (parent_opened_at && ctx.now.steady - *parent_opened_at < DOUBLE_CLICK_INTERVAL) {
        return;
    }
    // A double click needs the same row number as the last recorded press and must come within 400
    // ms of it.
    const bool double_click = pane.last_click && pane.last_click->index == row &&
                              ctx.now.steady - pane.last_click->at < DOUBLE_CLICK_INTERVAL;
    // The press is recorded before the bounds check, so a press past the last row still replaces
    // the last click.
    pane.last_click = ClickRecord{row, ctx.now.steady};
    if (row >= pane.entries.size()) {
        return;
    }
    const FileEntry& entry = pane.entries[row];
    // Directories open on a double click, and ".." opens on a single press.
    if (entry.is_dir && (double_click || is_parent_entry(entry))) {
        // True only for a single press on "..", the one case whose second press must be swallowed.
        const bool parent = is_parent_entry(entry) && !double_click;
        open_row(ctx, tab, side, row);
        // Cleared so the next press, which lands in the new listing, is not paired with this one
        // as a double click.
        pane_of(tab, side).last_click.reset();
        if (parent) {
            pane_of(tab, side).parent_opened_at = ctx.now.steady;
        }
        return;
    }
    const Modifiers& held = ctx.app.modifiers;
    // Shift with an anchor selects the visible rows from the anchor to this row and keeps the
    // anchor. Shift without an anchor falls through to a plain select.
    if (held.shift && pane.anchor) {
        pane.selection = visible_range(pane, *pane.anchor, row);
    } else if (held.ctrl && !held.shift) {
        if (!pane.selection.erase(row)) {
            pane.selection.insert(row);
        }
        pane.anchor = row;
    } else {
        // A plain press selects only this row and makes it the anchor.
        pane.selection = {row};
        pane.anchor = row;
    }
}

EntryRef entry_ref(const PaneRef& pane, std::size_t row) {
    // row must be in range; callers check it. The path is the pane's folder joined with the name.
    const FileEntry& entry = pane.entries[row];
    return {child_path(pane.path, entry.name), entry.name, entry.is_dir};
}

// The selected entries in row order, without "..".
std::vector<EntryRef> selected_entries(const PaneRef& pane) {
    std::vector<EntryRef> entries;
    // selected_rows keeps the selection's ascending order and drops rows past the end and "..".
    for (const std::size_t row : selected_rows(pane)) {
        entries.push_back(entry_ref(pane, row));
    }
    return entries;
}

void entry_right_clicked(Tab& tab, PaneSide side, std::size_t row) {
    PaneRef pane = pane_of(tab, side);
    if (row >= pane.entries.size()) {
        return;
    }
    // A right click inside the selection keeps it, so the menu acts on every selected row. Outside
    // the selection, only that row becomes selected.
    if (!pane.selection.contains(row)) {
        pane.selection = {row};
        pane.anchor = row;
    }
    // The menu records its side, its row, the clicked entry and the selected entries by path. A
    // right click on ".." records ".." as the entry and no selected entries.
    tab.context_menu = ContextMenu{side, row, entry_ref(pane, row), selected_entries(pane)};
}

void sort_by(Tab& tab, SortColumn column) {
    // Choosing the same column again flips the direction; a new column starts ascending.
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
        // Both panes are sorted by the tab's single sort setting and passed through
        // replace_entries with their own folder, so the anchor, last click and menu row follow
        // their names.
        const PaneRef pane = pane_of(tab, side);
        std::vector<FileEntry> sorted = pane.entries;
        sort_entries(sorted, tab.sort_column, tab.sort_ascending);
        std::string path = pane.path;
        replace_entries(tab, side, std::move(path), std::move(sorted));
    }
    // The selections remapped just above are then cleared, so of the per-pane state only the
    // anchor and last click survive a sort.
    tab.local_selection.clear();
    tab.remote_selection.clear();
    // A menu left open would point at another row.
    tab.context_menu.reset();
}

void local_navigate(Tab& tab, const std::string& path) {
    // The local folder is shown at once, and its selection and filter are then cleared.
    show_local_dir(tab, path);
    tab.local_selection.clear();
    tab.local_filter.clear();
}

// Lists `path`; the pane shows it (and the tab's remote folder becomes it) only once the
// listing arrives, so a folder that cannot be read never becomes the current one.
void list_remote(UpdateContext& ctx, Tab& tab, const std::string& path) {
    // Nothing is requested without a session. The connect attempt goes with the task, and a
    // listing from an earlier attempt is ignored when it arrives.
    if (tab.session) {
        ctx.start(task::ListRemote{tab.tab_id, tab.session, path, tab.connect_attempt});
    }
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
            [&](pane::GoUp&) { list_remote(ctx, tab, remote_parent(tab.remote_path)); },
            [&](pane::Refresh&) { start_remote_listing(ctx, tab); },
            [&](pane::NavigateTo& m) {
                // The selection and filter are cleared now, although the rows change only when the
                // listing arrives.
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
                // The server is asked for the home folder; nothing is sent without a session.
                if (tab.session) {
                    ctx.start(task::RemoteHome{tab.tab_id, tab.session, tab.connect_attempt});
                }
            },
            [](pane::Activate&) {},
        },
        message);
}

void remote_listed(Tab& tab, msg::RemoteListed& listed) {
    // Rows are built with the tab's hidden setting and sorted with its current sort. Relisting the
    // same folder keeps the selection by name, while a new folder clears it.
    std::vector<FileEntry> rows = entries_from_remote(listed.entries, tab.show_hidden);
    sort_entries(rows, tab.sort_column, tab.sort_ascending);
    replace_entries(tab, PaneSide::Remote, std::move(listed.path), std::move(rows));
}

void toggle_hidden(UpdateContext& ctx, Tab& tab) {
    // Hiding also clears the local filter. The local pane reloads at once, and the remote pane is
    // listed again when a session exists.
    tab.show_hidden = !tab.show_hidden;
    reload_local(tab);
    if (!tab.show_hidden) {
        tab.local_filter.clear();
    }
    start_remote_listing(ctx, tab);
}

// ---- Transfers and the drop queue ------------------------------------------------------

std::string transfer_text(TransferKind kind, std::size_t count) {
    // Example: Download with 3 gives "Downloading 3 item(s)...". DroppedUpload leaves the switch
    // and gets the last text.
    switch (kind) {
        case TransferKind::Download:
            return "Downloading " + std::to_string(count) + " item(s)...";
        case TransferKind::Upload:
            return "Uploading " + std::to_string(count) + " item(s)...";
        case TransferKind::MoveToLocal:
        case TransferKind::MoveToRemote:
            return "Moving " + std::to_string(count) + " item(s)...";
        case TransferKind::DroppedUpload:
            break;
    }
    return "Uploading " + std::to_string(count) + " dropped item(s)...";
}

void start_transfer(UpdateContext& ctx, Tab& tab, std::vector<TransferItem> items,
                    TransferKind kind) {
    // An empty list starts nothing and leaves the transfer state untouched, so transferring stays
    // as it was.
    if (items.empty()) {
        return;
    }
    // The count is taken before the items are moved into the task.
    const std::size_t count = items.size();
    // The progress, byte counts and start time restart for each transfer; progress messages fill
    // them in later.
    tab.transferring = true;
    tab.transfer_progress = 0.0f;
    tab.transfer_started = ctx.now.steady;
    tab.transfer_done_bytes = 0;
    tab.transfer_total_bytes = 0;
    tab.transfer_text = transfer_text(kind, count);
    ctx.start(task::Transfer{tab.tab_id, tab.session, std::move(items), kind, count});
}

// Download, upload and both moves: the selected rows of the source pane.
void transfer_selection(UpdateContext& ctx, Tab& tab, TransferKind kind) {
    if (!tab.session) {
        return;
    }
    // Download and MoveToLocal read the remote pane's selection; Upload and MoveToRemote read the
    // local pane's.
    const bool from_remote = kind == TransferKind::Download || kind == TransferKind::MoveToLocal;
    const PaneRef source = pane_of(tab, from_remote ? PaneSide::Remote : PaneSide::Local);
    std::vector<TransferItem> items;
    for (const std::size_t row : selected_rows(source)) {
        const FileEntry& entry = source.entries[row];
        // A server-supplied name must not reach outside the local target directory.
        if (from_remote && !platform::is_safe_local_name(entry.name)) {
            continue;
        }
        // Each item pairs the same name under the tab's local and remote folders. Example: name
        // "a" with "/home/u" and "/srv" gives "/home/u/a" and "/srv/a".
        items.push_back({child_path(tab.local_path, entry.name),
                         child_path(tab.remote_path, entry.name), entry.is_dir});
    }
    start_transfer(ctx, tab, std::move(items), kind);
}

// The last component of a dropped path; none for a root.
std::optional<std::string> dropped_name(std::string path) {
    // Trailing slashes and backslashes are removed, but at least one character is kept, so "/"
    // stays "/". Example: "/home/u/docs/" becomes "/home/u/docs" and yields "docs".
    while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) {
        path.pop_back();
    }
    std::string name = std::filesystem::path(path).filename().string();
    // A root gives an empty name. That name, ".", and ".." give no name at all, and the caller
    // skips those paths.
    if (name.empty() || name == "." || name == "..") {
        return std::nullopt;
    }
    return name;
}

void files_dropped(UpdateContext& ctx, Tab& tab, std::vector<std::string> paths) {
    tab.drag_hover = false;
    // While a transfer runs, the paths are queued and the status shows the queue's total length;
    // transfer_finished sends them afterwards.
    if (tab.transferring) {
        tab.pending_uploads.insert(tab.pending_uploads.end(), paths.begin(), paths.end());
        tab.status = std::to_string(tab.pending_uploads.size()) +
                     " file(s) queued, waiting for current transfer...";
        return;
    }
    // Without a connection these paths are discarded, and any earlier queue is left in place.
    if (tab.connection_state != ConnectionState::Connected || !tab.session) {
        tab.status = "Connect to a server before dropping files";
        return;
    }
    // Queued paths go first, then the new ones. clear() makes the moved-from vector empty, which
    // the move alone does not promise.
    std::vector<std::string> all = std::move(tab.pending_uploads);
    tab.pending_uploads.clear();
    all.insert(all.end(), paths.begin(), paths.end());
    std::vector<TransferItem> items;
    for (const std::string& path : all) {
        const auto name = dropped_name(path);
        if (!name) {
            continue;
        }
        std::error_code ec;
        // Any error from is_directory yields false, so such a path is sent as a file.
        const bool is_dir = std::filesystem::is_directory(path, ec);
        // Each path lands in the current remote folder under its last component.
        items.push_back({path, child_path(tab.remote_path, *name), is_dir});
    }
    start_transfer(ctx, tab, std::move(items), TransferKind::DroppedUpload);
}

void transfer_finished(UpdateContext& ctx, Tab& tab, std::string summary) {
    // transferring is cleared before the queue is drained, so the files_dropped call below starts
    // a new transfer instead of queueing the paths again.
    tab.transferring = false;
    tab.transfer_progress = 1.0f;
    tab.transfer_started.reset();
    tab.transfer_text = summary;
    tab.status = summary;
    // The summary is logged as a non-error entry with the current wall time.
    tab.log.push_back({std::move(summary), log_time(ctx.now), false});
    // Both panes are relisted, since a transfer or move may have changed either side.
    reload_local(tab);
    start_remote_listing(ctx, tab);
    if (!tab.pending_uploads.empty()) {
        // The queue is moved out and cleared first, because files_dropped merges the tab's queue
        // with its paths. If the tab is no longer connected, these paths are discarded there with
        // a status.
        std::vector<std::string> queued = std::move(tab.pending_uploads);
        tab.pending_uploads.clear();
        files_dropped(ctx, tab, std::move(queued));
    }
}

void transfer_failed(UpdateContext& ctx, Tab& tab, const std::string& error) {
    // The queue is kept on failure; its paths go out with the next drop or the next finished
    // transfer.
    tab.transferring = false;
    tab.transfer_progress = 0.0f;
    tab.transfer_started.reset();
    tab.transfer_text.clear();
    tab.status = "Transfer failed: " + error;
    // Logged as an error entry, with the same text as the status.
    tab.log.push_back({tab.status, log_time(ctx.now), true});
}

// ---- Dialogs ---------------------------------------------------------------------------

// "name" for one entry, "{n} items" for several.
std::string delete_label(const std::vector<EntryRef>& entries) {
    // Example: one entry "a.txt" gives "a.txt", and three give "3 items".
    if (entries.size() == 1) {
        return entries.front().name;
    }
    return std::to_string(entries.size()) + " items";
}

std::vector<task::DeleteItem> delete_items(const std::vector<EntryRef>& entries) {
    // The items keep the entries' order, path and folder flag.
    std::vector<task::DeleteItem> items;
    for (const EntryRef& entry : entries) {
        items.push_back({entry.path, entry.is_dir});
    }
    return items;
}

// The lowest selected row when it exists and is not "..".
const FileEntry* rename_candidate(const PaneRef& pane) {
    if (pane.selection.empty()) {
        return nullptr;
    }
    // The selection is ordered by row, so this is the lowest selected row; a stale row past the
    // end yields none.
    const std::size_t row = *pane.selection.begin();
    if (row >= pane.entries.size() || is_parent_entry(pane.entries[row])) {
        return nullptr;
    }
    return &pane.entries[row];
}

// The permission text as an octal mode; "644" when the server sent none.
std::string octal_from_permissions(const std::string& text) {
    if (text.empty()) {
        return "644";
    }
    // Each of the first nine characters that is not '-' sets its bit. Example: "rw-r--r--" gives
    // 0644 and the text "644"; all dashes give "0".
    static constexpr unsigned BITS[] = {0400, 0200, 0100, 040, 020, 010, 04, 02, 01};
    unsigned mode = 0;
    for (std::size_t i = 0; i < text.size() && i < 9; ++i) {
        if (text[i] != '-') {
            mode |= BITS[i];
        }
    }
    // At most nine bits are set, so at most three octal digits are written.
    char digits[12];
    const auto end = std::to_chars(std::begin(digits), std::end(digits), mode, 8).ptr;
    return std::string(digits, end);
}

// An unsigned 32-bit base-8 number; one leading "+" allowed, nothing else but digits 0-7.
std::optional<std::uint32_t> parse_octal(std::string_view text) {
    // One leading '+' is dropped before checking, since from_chars accepts no sign.
    if (text.starts_with('+')) {
        text.remove_prefix(1);
    }
    // Only the digits 0-7 pass. "755" and "+0755" parse, while "", "+", "-7" and "8" do not.
    if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '7'; })) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    // Example: "755" gives 493. A value too large for 32 bits makes from_chars report an error,
    // and none is returned.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 8);
    if (ec != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

template <typename D, typename F>
void edit_dialog(Tab& tab, F&& edit) {
    // The edit runs only while the tab's dialog holds a D; typing aimed at a closed or replaced
    // dialog is dropped.
    if (auto* open = std::get_if<D>(&tab.dialog)) {
        edit(*open);
    }
}

void show_permissions(Tab& tab) {
    const PaneRef remote = pane_of(tab, PaneSide::Remote);
    // Uses the lowest selected remote row, and opens nothing with no selection or on "..".
    if (const FileEntry* entry = rename_candidate(remote)) {
        tab.dialog = dialog::PermissionsDialog{child_path(tab.remote_path, entry->name),
                                               octal_from_permissions(entry->permissions)};
    }
}

void apply_permissions(UpdateContext& ctx, Tab& tab) {
    const auto* open = std::get_if<dialog::PermissionsDialog>(&tab.dialog);
    if (open == nullptr) {
        return;
    }
    // Copied before close_dialog destroys the dialog that open points at.
    const dialog::PermissionsDialog values = *open;
    close_dialog(tab);
    const auto mode = parse_octal(values.octal);
    // Example: "755" passes, while "10000" (4096) is above 07777 and is refused. A session is also
    // required.
    if (mode && *mode <= 07777 && tab.session) {
        ctx.start(task::SetPermissions{tab.tab_id, tab.session, values.path, *mode, tab.remote_path,
                                       tab.connect_attempt});
    } else {
        tab.status = "Invalid octal: " + values.octal;
    }
}

void create_local_dir(Tab& tab) {
    const auto* open = std::get_if<dialog::NewLocalDir>(&tab.dialog);
    if (open == nullptr) {
        return;
    }
    // Copied because close_dialog destroys the dialog. An empty name just closes it.
    const std::string name = open->name;
    close_dialog(tab);
    if (name.empty()) {
        return;
    }
    // The folder is made under the current local folder; a failure shows in the status and the
    // listing stays as it is.
    if (const auto made = make_local_dir(child_path(tab.local_path, name)); !made) {
        tab.status = "Error: " + made.error();
        return;
    }
    tab.status = "Created directory: " + name;
    reload_local(tab);
}

void confirm_delete_local(Tab& tab) {
    const auto* open = std::get_if<dialog::DeleteLocal>(&tab.dialog);
    if (open == nullptr) {
        return;
    }
    const std::vector<EntryRef> entries = open->entries;
    std::size_t deleted = 0;
    // Deletion stops at the first failure; entries deleted before it stay deleted and later ones
    // are not tried.
    for (const EntryRef& entry : entries) {
        // Only what the dialog named, by path: an entry that went away meanwhile fails like
        // any other (the system's "No such file or directory"), never replaced by whatever
        // took its row.
        if (const auto gone = delete_local(entry.path, entry.is_dir); !gone) {
            tab.status = "Error: " + gone.error();
            break;
        }
        ++deleted;
    }
    // The selection and listing change only when something was deleted; the dialog closes in every
    // case.
    if (deleted > 0) {
        tab.status = "Deleted " + std::to_string(deleted) + " item(s)";
        tab.local_selection.clear();
        reload_local(tab);
    }
    close_dialog(tab);
}

void confirm_rename_local(Tab& tab) {
    const auto* open = std::get_if<dialog::RenameLocal>(&tab.dialog);
    if (open == nullptr) {
        return;
    }
    const dialog::RenameLocal names = *open;
    close_dialog(tab);
    // An empty or unchanged name closes the dialog without touching the disk.
    if (names.new_name.empty() || names.new_name == names.old_name) {
        return;
    }
    const auto renamed =
        rename_local(child_path(names.dir, names.old_name), child_path(names.dir, names.new_name));
    if (!renamed) {
        tab.status = "Error: " + renamed.error();
        return;
    }
    tab.status = "Renamed: " + names.old_name + " -> " + names.new_name;
    tab.local_selection.clear();
    reload_local(tab);
}

void confirm_delete_remote(UpdateContext& ctx, Tab& tab) {
    const auto* open = std::get_if<dialog::DeleteRemote>(&tab.dialog);
    // Without a session the dialog stays open.
    if (open == nullptr || !tab.session) {
        return;
    }
    // The items are built before close_dialog destroys their source; the remote selection is
    // cleared before the server answers.
    auto items = delete_items(open->entries);
    close_dialog(tab);
    tab.remote_selection.clear();
    if (!items.empty()) {
        ctx.start(task::DeleteRemote{tab.tab_id, tab.session, std::move(items), tab.remote_path,
                                     tab.connect_attempt});
    }
}

void confirm_rename_remote(UpdateContext& ctx, Tab& tab) {
    const auto* open = std::get_if<dialog::RenameRemote>(&tab.dialog);
    // In each of these cases the dialog stays open and nothing is sent.
    if (open == nullptr || open->new_name.empty() || open->new_name == open->old_name ||
        !tab.session) {
        return;
    }
    const dialog::RenameRemote names = *open;
    close_dialog(tab);
    ctx.start(task::RenameRemote{tab.tab_id, tab.session, child_path(names.dir, names.old_name),
                                 child_path(names.dir, names.new_name), tab.remote_path,
                                 tab.connect_attempt});
}

void create_remote_dir(UpdateContext& ctx, Tab& tab) {
    const auto* open = std::get_if<dialog::NewRemoteDir>(&tab.dialog);
    if (open == nullptr || open->name.empty() || !tab.session) {
        return;
    }
    // Built before closing, since open points into the dialog that close_dialog destroys.
    const std::string path = child_path(tab.remote_path, open->name);
    close_dialog(tab);
    ctx.start(
        task::MakeRemoteDir{tab.tab_id, tab.session, path, tab.remote_path, tab.connect_attempt});
}

// Opens a dialog only in a connected tab.
void open_when_connected(Tab& tab, Dialog dialog) {
    // In other states, whatever dialog is already open is kept.
    if (tab.connection_state == ConnectionState::Connected) {
        tab.dialog = std::move(dialog);
    }
}

// The folder an entry was listed in.
std::string folder_of(const EntryRef& entry) {
    // Removes "/" and the name from the end. Example: "/srv/a/b.txt" with the name "b.txt" gives
    // "/srv/a". The path must end with "/" followed by the name, as child_path builds it.
    return entry.path.substr(0, entry.path.size() - entry.name.size() - 1);
}

// Opens the delete dialog for exactly these entries.
void open_delete(Tab& tab, PaneSide side, std::vector<EntryRef> entries) {
    // No dialog is opened for an empty list or in a tab that is not connected.
    if (tab.connection_state != ConnectionState::Connected || entries.empty()) {
        return;
    }
    // The label is taken before the entries are moved into the dialog.
    std::string label = delete_label(entries);
    if (side == PaneSide::Remote) {
        tab.dialog = dialog::DeleteRemote{std::move(label), std::move(entries)};
    } else {
        tab.dialog = dialog::DeleteLocal{std::move(label), std::move(entries)};
    }
}

void show_delete(Tab& tab, PaneSide side) {
    // The selected entries are fixed by path when the dialog opens, so a relisting before the
    // confirmation changes nothing.
    open_delete(tab, side, selected_entries(pane_of(tab, side)));
}

void open_rename(Tab& tab, PaneSide side, const EntryRef& entry) {
    if (tab.connection_state != ConnectionState::Connected) {
        return;
    }
    // The folder comes from the entry's own path, not from what the pane shows now.
    std::string dir = folder_of(entry);
    if (side == PaneSide::Remote) {
        tab.dialog = dialog::RenameRemote{entry.name, entry.name, std::move(dir)};
    } else {
        tab.dialog = dialog::RenameLocal{entry.name, entry.name, std::move(dir)};
    }
}

void show_rename(Tab& tab, PaneSide side) {
    const PaneRef pane = pane_of(tab, side);
    // The lowest selected real entry is renamed, with its path built from the pane's current
    // folder.
    if (const FileEntry* entry = rename_candidate(pane)) {
        open_rename(tab, side,
                    EntryRef{child_path(pane.path, entry->name), entry->name, entry->is_dir});
    }
}

// ---- Context menu ------------------------------------------------------------------------

// Enters the menu's directory entry; ".." goes up from the folder it was listed in.
void open_menu_entry(UpdateContext& ctx, Tab& tab, PaneSide side, const EntryRef& entry) {
    // Files are ignored; only directories open.
    if (!entry.is_dir) {
        return;
    }
    const bool up = entry.name == "..";
    if (side == PaneSide::Remote) {
        // The remote anchor is cleared now because the listing arrives later; replace_entries then
        // clears the selection when the folder changes.
        tab.remote_anchor.reset();
        list_remote(ctx, tab, up ? remote_parent(folder_of(entry)) : entry.path);
    } else {
        // The local folder is shown at once, and its selection and anchor are cleared; unlike
        // local_navigate, the filter is kept.
        show_local_dir(tab, up ? local_parent(folder_of(entry)) : entry.path);
        tab.local_selection.clear();
        tab.local_anchor.reset();
    }
}

// The remote row still listed under the menu's entry; none when it went away.
std::optional<std::size_t> row_of_entry(Tab& tab, const EntryRef& entry) {
    const PaneRef pane = pane_of(tab, PaneSide::Remote);
    // The entry must belong to the folder the remote pane shows now; a same-named row in another
    // folder would be the wrong file.
    if (folder_of(entry) != pane.path) {
        return std::nullopt;
    }
    // With duplicate names, the first matching row wins.
    const auto found = std::ranges::find(pane.entries, entry.name, &FileEntry::name);
    if (found == pane.entries.end()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(found - pane.entries.begin());
}

// Every action works on what the menu recorded when it opened, whatever was listed since.
void context_action(UpdateContext& ctx, Tab& tab, ContextMenuAction action) {
    // Copied and then closed before acting, so every action closes the menu and the messages
    // dispatched below run with no menu open.
    const std::optional<ContextMenu> menu = tab.context_menu;
    tab.context_menu.reset();
    // Download and Upload act on the current selection through transfer_selection, whether or not
    // a menu was recorded.
    if (action == ContextMenuAction::MenuDownload) {
        dispatch(ctx, msg::Download{});
        return;
    }
    if (action == ContextMenuAction::MenuUpload) {
        dispatch(ctx, msg::Upload{});
        return;
    }
    if (!menu) {
        return;
    }
    const bool remote = menu->side == PaneSide::Remote;
    switch (action) {
        case ContextMenuAction::MenuOpen:
            open_menu_entry(ctx, tab, menu->side, menu->entry);
            break;
        case ContextMenuAction::MenuRename:
            // The recorded selection leaves out "..", so a menu opened on ".." offers nothing to
            // rename or delete.
            if (!menu->selected.empty()) {
                open_rename(tab, menu->side, menu->selected.front());
            }
            break;
        case ContextMenuAction::MenuDelete:
            open_delete(tab, menu->side, menu->selected);
            break;
        case ContextMenuAction::MenuNewDirectory:
            remote ? dispatch(ctx, msg::ShowNewRemoteDir{}) : dispatch(ctx, msg::ShowNewLocalDir{});
            break;
        case ContextMenuAction::MenuCopyPath:
            copy_to_clipboard(ctx, menu->entry.path);
            tab.status = "Copied: " + menu->entry.path;
            break;
        case ContextMenuAction::MenuRefresh:
            remote ? start_remote_listing(ctx, tab) : reload_local(tab);
            break;
        case ContextMenuAction::MenuPermissions:
            if (remote) {
                // show_permissions reads the lowest selected remote row, so the selection is first
                // narrowed to the menu's entry. When that entry is no longer listed, nothing
                // opens.
                if (const auto row = row_of_entry(tab, menu->entry)) {
                    tab.remote_selection = {*row};
                    dispatch(ctx, msg::ShowPermissions{});
                }
            }
            break;
        case ContextMenuAction::MenuDownload:
        case ContextMenuAction::MenuUpload:
            break;
    }
}

// ---- Terminal ----------------------------------------------------------------------------

std::string trimmed(const std::string& text) {
    // The blanks are space, tab, CR, LF, form feed and vertical tab. Example: "  ls -l\n" gives
    // "ls -l", and input made only of blanks gives "".
    constexpr const char* BLANKS = " \t\r\n\f\v";
    const auto first = text.find_first_not_of(BLANKS);
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(BLANKS) - first + 1);
}

void run_command(UpdateContext& ctx, Tab& tab) {
    std::string command = trimmed(tab.terminal_input);
    // Blank input, or any input while a command runs, is left in place, so only one command is
    // ever outstanding.
    if (command.empty() || tab.command_running) {
        return;
    }
    // The history, cursor and input are updated before the task starts.
    tab.terminal_history.push_back(command);
    tab.history_cursor.reset();
    tab.terminal_input.clear();
    tab.command_running = true;
    if (tab.session) {
        ctx.start(task::RunCommand{tab.tab_id, tab.session, std::move(command)});
    } else {
        // Without a session the command fails here at once, and the running flag is cleared again.
        tab.terminal_output.push_back({std::move(command), "Not connected", true});
        tab.command_running = false;
    }
}

void command_result(Tab& tab, std::string text, bool is_error) {
    // The output is paired with the last history entry, which is the running command since only
    // one runs at a time. An empty history gives an empty command.
    const std::string command = tab.terminal_history.empty() ? "" : tab.terminal_history.back();
    tab.terminal_output.push_back({command, std::move(text), is_error});
    tab.command_running = false;
}

}  // namespace

// ---- Shared with the key bindings --------------------------------------------------------

PaneRef pane_of(Tab& tab, PaneSide side) {
    // Gathers one side's path, rows, selection, anchor, last click, parent-open time and filter,
    // so the same code serves both panes.
    if (side == PaneSide::Remote) {
        return {tab.remote_path,   tab.remote_entries,    tab.remote_selection,
                tab.remote_anchor, tab.remote_last_click, tab.remote_parent_opened_at,
                tab.remote_filter};
    }
    return {tab.local_path,       tab.local_entries,          tab.local_selection, tab.local_anchor,
            tab.local_last_click, tab.local_parent_opened_at, tab.local_filter};
}

// The selection's order is kept, and rows past the end and ".." are dropped.
std::vector<std::size_t> selected_rows(const PaneRef& pane) {
    std::vector<std::size_t> rows;
    for (const std::size_t row : pane.selection) {
        if (row < pane.entries.size() && !is_parent_entry(pane.entries[row])) {
            rows.push_back(row);
        }
    }
    return rows;
}

void replace_entries(Tab& tab, PaneSide side, std::string path, std::vector<FileEntry> entries) {
    PaneRef pane = pane_of(tab, side);
    // Only a relisting of the same folder keeps per-row state; a new folder clears it all.
    const bool same_folder = path == pane.path;
    const auto name_at = [&](std::size_t row) -> std::optional<std::string> {
        if (row < pane.entries.size()) {
            return pane.entries[row].name;
        }
        return std::nullopt;
    };
    // Names are read from the old rows before those rows are replaced.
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
    // The menu's row is followed only when the menu belongs to this side.
    const bool menu_here = tab.context_menu && tab.context_menu->side == side;
    const std::optional<std::string> menu_name =
        menu_here ? name_at(tab.context_menu->index) : std::nullopt;

    pane.path = std::move(path);
    pane.entries = std::move(entries);
    pane.selection.clear();
    pane.anchor.reset();
    // In a new folder, the last click is dropped and this side's menu is closed.
    if (!same_folder) {
        pane.last_click.reset();
        if (menu_here) {
            tab.context_menu.reset();
        }
        return;
    }
    std::optional<std::size_t> menu_row;
    // Example: selected rows {1, 3} named "b" and "d", with "d" now at row 0 and "b" at row 2,
    // give the selection {0, 2}. With duplicate names, every copy is selected, and the anchor and
    // menu take the last match.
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
            // Reset after the first hit, so the click follows the first row with that name.
            clicked_name.reset();
        }
    }
    // The clicked entry is gone, so no double click can pair with it.
    if (clicked_name) {
        pane.last_click.reset();
    }
    // The menu moves to its entry's new row, or closes when that entry is gone.
    if (menu_here) {
        if (menu_row) {
            tab.context_menu->index = *menu_row;
        } else {
            tab.context_menu.reset();
        }
    }
}

void start_remote_listing(UpdateContext& ctx, Tab& tab) {
    // Relists the current remote folder; nothing is sent without a session.
    list_remote(ctx, tab, tab.remote_path);
}

void copy_to_clipboard(UpdateContext& ctx, std::string text) {
    // The text is handed to a clipboard task.
    ctx.start(task::WriteClipboard{std::move(text)});
}

// Enters a directory row (".." goes up); other rows are left alone.
void open_row(UpdateContext& ctx, Tab& tab, PaneSide side, std::size_t row) {
    const PaneRef pane = pane_of(tab, side);
    // The bounds and directory checks come first; the row then takes the same path as the menu's
    // Open.
    if (row >= pane.entries.size() || !pane.entries[row].is_dir) {
        return;
    }
    open_menu_entry(ctx, tab, side, entry_ref(pane, row));
}

// ---- Handlers ------------------------------------------------------------------------------

namespace {

// Applies a result to the tab that started its task; dropped when that tab was closed.
template <typename Apply>
void in_tab(UpdateContext& ctx, std::uint64_t tab_id, Apply&& apply) {
    if (Tab* target = ctx.tab_by_id(tab_id)) {
        apply(*target);
    }
}

template <typename D, typename F>
void edit_open_dialog(UpdateContext& ctx, F&& edit) {
    edit_dialog<D>(ctx.active(), std::forward<F>(edit));
}

}  // namespace

void on(UpdateContext& ctx, msg::LocalPane& m) {
    Tab& tab = ctx.active();
    // The pane becomes the active one before its message is handled.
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
        // A failure from an earlier connect attempt is ignored, like a stale listing.
        if (m.attempt == t.connect_attempt) {
            t.status = "Error: " + m.error;
        }
    });
}

void on(UpdateContext& ctx, msg::OperationFailed& m) {
    in_tab(ctx, m.tab_id, [&](Tab& t) {
        // The same attempt check applies here, so an error from an earlier session does not reach
        // the status.
        if (m.attempt == t.connect_attempt) {
            t.status = "Error: " + m.error;
        }
    });
}

void on(UpdateContext& ctx, msg::Download&) {
    transfer_selection(ctx, ctx.active(), TransferKind::Download);
}

void on(UpdateContext& ctx, msg::Upload&) {
    transfer_selection(ctx, ctx.active(), TransferKind::Upload);
}

void on(UpdateContext& ctx, msg::MoveToLocal&) {
    transfer_selection(ctx, ctx.active(), TransferKind::MoveToLocal);
}

void on(UpdateContext& ctx, msg::MoveToRemote&) {
    transfer_selection(ctx, ctx.active(), TransferKind::MoveToRemote);
}

void on(UpdateContext& ctx, msg::TransferProgress& m) {
    in_tab(ctx, m.tab_id, [&](Tab& t) {
        // A total of 0 is ignored, which also avoids dividing by zero. Example: 512 done of 2048
        // gives 0.25. Transfer messages check only the tab id, not the connect attempt.
        if (m.total == 0) {
            return;
        }
        t.transfer_progress = static_cast<float>(m.done) / static_cast<float>(m.total);
        t.transfer_done_bytes = m.done;
        t.transfer_total_bytes = m.total;
    });
}

void on(UpdateContext& ctx, msg::TransferFinished& m) {
    // The tab's queue is drained from here once the transfer is done.
    in_tab(ctx, m.tab_id, [&](Tab& t) { transfer_finished(ctx, t, std::move(m.summary)); });
}

void on(UpdateContext& ctx, msg::TransferFailed& m) {
    in_tab(ctx, m.tab_id, [&](Tab& t) { transfer_failed(ctx, t, m.error); });
}

void on(UpdateContext& ctx, msg::ShowNewRemoteDir&) {
    open_when_connected(ctx.active(), dialog::NewRemoteDir{});
}

void on(UpdateContext& ctx, msg::NewRemoteDirNameChanged& m) {
    edit_open_dialog<dialog::NewRemoteDir>(
        ctx, [&](dialog::NewRemoteDir& d) { d.name = std::move(m.text); });
}

void on(UpdateContext& ctx, msg::CreateRemoteDir&) {
    create_remote_dir(ctx, ctx.active());
}

void on(UpdateContext& ctx, msg::CancelNewRemoteDir&) {
    // Each cancel closes whatever dialog is open, since close_dialog does not check its kind.
    close_dialog(ctx.active());
}

void on(UpdateContext& ctx, msg::ShowDeleteRemote&) {
    show_delete(ctx.active(), PaneSide::Remote);
}

void on(UpdateContext& ctx, msg::ConfirmDeleteRemote&) {
    confirm_delete_remote(ctx, ctx.active());
}

void on(UpdateContext& ctx, msg::CancelDeleteRemote&) {
    close_dialog(ctx.active());
}

void on(UpdateContext& ctx, msg::ShowRenameRemote&) {
    show_rename(ctx.active(), PaneSide::Remote);
}

void on(UpdateContext& ctx, msg::RenameRemoteChanged& m) {
    edit_open_dialog<dialog::RenameRemote>(
        ctx, [&](dialog::RenameRemote& d) { d.new_name = std::move(m.text); });
}

void on(UpdateContext& ctx, msg::ConfirmRenameRemote&) {
    confirm_rename_remote(ctx, ctx.active());
}

void on(UpdateContext& ctx, msg::CancelRenameRemote&) {
    close_dialog(ctx.active());
}

void on(UpdateContext& ctx, msg::ShowNewLocalDir&) {
    open_when_connected(ctx.active(), dialog::NewLocalDir{});
}

void on(UpdateContext& ctx, msg::NewLocalDirNameChanged& m) {
    edit_open_dialog<dialog::NewLocalDir>(
        ctx, [&](dialog::NewLocalDir& d) { d.name = std::move(m.text); });
}

void on(UpdateContext& ctx, msg::CreateLocalDir&) {
    create_local_dir(ctx.active());
}

void on(UpdateContext& ctx, msg::CancelNewLocalDir&) {
    close_dialog(ctx.active());
}

void on(UpdateContext& ctx, msg::ShowDeleteLocal&) {
    show_delete(ctx.active(), PaneSide::Local);
}

void on(UpdateContext& ctx, msg::ConfirmDeleteLocal&) {
    confirm_delete_local(ctx.active());
}

void on(UpdateContext& ctx, msg::CancelDeleteLocal&) {
    close_dialog(ctx.active());
}

void on(UpdateContext& ctx, msg::ShowRenameLocal&) {
    show_rename(ctx.active(), PaneSide::Local);
}

void on(UpdateContext& ctx, msg::RenameLocalChanged& m) {
    edit_open_dialog<dialog::RenameLocal>(
        ctx, [&](dialog::RenameLocal& d) { d.new_name = std::move(m.text); });
}

void on(UpdateContext& ctx, msg::ConfirmRenameLocal&) {
    confirm_rename_local(ctx.active());
}

void on(UpdateContext& ctx, msg::CancelRenameLocal&) {
    close_dialog(ctx.active());
}

void on(UpdateContext& ctx, msg::ShowPermissions&) {
    show_permissions(ctx.active());
}

void on(UpdateContext& ctx, msg::PermissionsChanged& m) {
    edit_open_dialog<dialog::PermissionsDialog>(
        ctx, [&](dialog::PermissionsDialog& d) { d.octal = std::move(m.text); });
}

void on(UpdateContext& ctx, msg::ApplyPermissions&) {
    apply_permissions(ctx, ctx.active());
}

void on(UpdateContext& ctx, msg::CancelPermissions&) {
    close_dialog(ctx.active());
}

void on(UpdateContext& ctx, msg::ToggleHidden&) {
    toggle_hidden(ctx, ctx.active());
}

void on(UpdateContext& ctx, msg::ToggleTerminal&) {
    Tab& tab = ctx.active();
    tab.terminal_visible = !tab.terminal_visible;
}

void on(UpdateContext& ctx, msg::TerminalInputChanged& m) {
    Tab& tab = ctx.active();
    tab.terminal_input = std::move(m.text);
    // Typing leaves history browsing.
    tab.history_cursor.reset();
}

void on(UpdateContext& ctx, msg::RunCommand&) {
    run_command(ctx, ctx.active());
}

void on(UpdateContext& ctx, msg::CommandOutput& m) {
    in_tab(ctx, m.tab_id, [&](Tab& t) { command_result(t, std::move(m.text), false); });
}

void on(UpdateContext& ctx, msg::CommandFailed& m) {
    in_tab(ctx, m.tab_id, [&](Tab& t) { command_result(t, std::move(m.text), true); });
}

void on(UpdateContext& ctx, msg::ClearTerminal&) {
    // Only the output is cleared; the command history is kept.
    ctx.active().terminal_output.clear();
}

void on(UpdateContext& ctx, msg::ContextAction& m) {
    context_action(ctx, ctx.active(), m.action);
}

void on(UpdateContext& ctx, msg::CloseContextMenu&) {
    // Closes the active tab's menu only.
    ctx.active().context_menu.reset();
}

void on(UpdateContext& ctx, msg::FilesDropped& m) {
    // Dropped paths are queued while a transfer runs and refused when the tab is not connected.
    files_dropped(ctx, ctx.active(), std::move(m.paths));
}

void on(UpdateContext& ctx, msg::DragHover& m) {
    ctx.active().drag_hover = m.hover;
}

void on(UpdateContext& ctx, msg::BrowseUpload&) {
    Tab& tab = ctx.active();
    // The picker opens only in a connected tab with a session, and its result comes back as
    // UploadFilesPicked carrying this tab's id.
    if (tab.connection_state == ConnectionState::Connected && tab.session) {
        ctx.start(task::PickUploadFiles{tab.tab_id});
    } else {
        tab.status = "Connect to a server before uploading files";
    }
}

void on(UpdateContext& ctx, msg::UploadFilesPicked& m) {
    in_tab(ctx, m.tab_id, [&](Tab& t) {
        // A pick with no paths, or an empty list, does nothing; otherwise the paths take the same
        // way as a drop, including the queue and the connection check.
        if (m.paths && !m.paths->empty()) {
            files_dropped(ctx, t, std::move(*m.paths));
        }
    });
}

}  // namespace tidewell
