// Panes, transfers and the drop queue, file dialogs, context menu and terminal.

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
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

std::string child_path(const std::string& dir, const std::string& name) {
    return dir + "/" + name;
}

bool is_parent_entry(const FileEntry& entry) {
    return entry.name == "..";
}

void close_dialog(Tab& tab) {
    tab.dialog = dialog::NoDialog{};
}

std::string log_time(const Now& now) {
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(now.wall.time_since_epoch()).count();
    return format_mtime(seconds > 0 ? static_cast<std::uint64_t>(seconds) : 0);
}

// ---- Selection and navigation ----------------------------------------------------------

void entry_clicked(UpdateContext& ctx, Tab& tab, PaneSide side, std::size_t row) {
    PaneRef pane = pane_of(tab, side);
    const bool double_click = pane.last_click && pane.last_click->index == row &&
                              ctx.now.steady - pane.last_click->at < DOUBLE_CLICK_INTERVAL;
    pane.last_click = ClickRecord{row, ctx.now.steady};
    if (row >= pane.entries.size()) {
        return;
    }
    const FileEntry& entry = pane.entries[row];
    if (entry.is_dir && (double_click || is_parent_entry(entry))) {
        open_row(ctx, tab, side, row);
        pane_of(tab, side).last_click.reset();
        return;
    }
    const Modifiers& held = ctx.app.modifiers;
    if (held.shift && pane.anchor) {
        pane.selection.clear();
        for (std::size_t i = std::min(*pane.anchor, row); i <= std::max(*pane.anchor, row); ++i) {
            pane.selection.insert(i);
        }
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
    tab.context_menu = ContextMenu{side, row};
}

void sort_by(Tab& tab, SortColumn column) {
    if (column == tab.sort_column) {
        tab.sort_ascending = !tab.sort_ascending;
    } else {
        tab.sort_column = column;
        tab.sort_ascending = true;
    }
    sort_entries(tab.local_entries, tab.sort_column, tab.sort_ascending);
    sort_entries(tab.remote_entries, tab.sort_column, tab.sort_ascending);
    tab.local_selection.clear();
    tab.remote_selection.clear();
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
        },
        message);
}

void handle_remote_pane(UpdateContext& ctx, Tab& tab, PaneMessage& message) {
    std::visit(
        Overloaded{
            [&](pane::EntryClicked& m) { entry_clicked(ctx, tab, PaneSide::Remote, m.row); },
            [&](pane::GoUp&) {
                tab.remote_path = remote_parent(tab.remote_path);
                start_remote_listing(ctx, tab);
            },
            [&](pane::Refresh&) { start_remote_listing(ctx, tab); },
            [&](pane::NavigateTo& m) {
                tab.remote_path = std::move(m.path);
                tab.remote_selection.clear();
                tab.remote_filter.clear();
                start_remote_listing(ctx, tab);
            },
            [&](pane::EntryRightClicked& m) { entry_right_clicked(tab, PaneSide::Remote, m.row); },
            [&](pane::FilterChanged& m) {
                tab.remote_filter = std::move(m.text);
                tab.remote_selection.clear();
            },
            [&](pane::SortBy& m) { sort_by(tab, m.column); },
            [&](pane::GoHome&) {
                if (tab.session) {
                    ctx.start(task::RemoteHome{tab.tab_id, tab.session});
                }
            },
        },
        message);
}

void remote_listed(Tab& tab, msg::RemoteListed& listed) {
    tab.remote_path = std::move(listed.path);
    tab.remote_entries = entries_from_remote(listed.entries, tab.show_hidden);
    sort_entries(tab.remote_entries, tab.sort_column, tab.sort_ascending);
    tab.remote_selection.clear();
}

void toggle_hidden(UpdateContext& ctx, Tab& tab) {
    tab.show_hidden = !tab.show_hidden;
    reload_local(tab);
    if (!tab.show_hidden) {
        tab.local_filter.clear();
    }
    start_remote_listing(ctx, tab);
}

// ---- Transfers and the drop queue ------------------------------------------------------

std::string transfer_text(TransferKind kind, std::size_t count) {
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
    if (items.empty()) {
        return;
    }
    const std::size_t count = items.size();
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
    const bool from_remote = kind == TransferKind::Download || kind == TransferKind::MoveToLocal;
    const PaneRef source = pane_of(tab, from_remote ? PaneSide::Remote : PaneSide::Local);
    std::vector<TransferItem> items;
    for (const std::size_t row : selected_rows(source)) {
        const FileEntry& entry = source.entries[row];
        // A server-supplied name must not reach outside the local target directory.
        if (from_remote && !platform::is_safe_local_name(entry.name)) {
            continue;
        }
        items.push_back({child_path(tab.local_path, entry.name),
                         child_path(tab.remote_path, entry.name), entry.is_dir});
    }
    start_transfer(ctx, tab, std::move(items), kind);
}

// The last component of a dropped path; none for a root.
std::optional<std::string> dropped_name(std::string path) {
    while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) {
        path.pop_back();
    }
    std::string name = std::filesystem::path(path).filename().string();
    if (name.empty() || name == "." || name == "..") {
        return std::nullopt;
    }
    return name;
}

void files_dropped(UpdateContext& ctx, Tab& tab, std::vector<std::string> paths) {
    tab.drag_hover = false;
    if (tab.transferring) {
        tab.pending_uploads.insert(tab.pending_uploads.end(), paths.begin(), paths.end());
        tab.status = std::to_string(tab.pending_uploads.size()) +
                     " file(s) queued, waiting for current transfer...";
        return;
    }
    if (tab.connection_state != ConnectionState::Connected || !tab.session) {
        tab.status = "Connect to a server before dropping files";
        return;
    }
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
        const bool is_dir = std::filesystem::is_directory(path, ec);
        items.push_back({path, child_path(tab.remote_path, *name), is_dir});
    }
    start_transfer(ctx, tab, std::move(items), TransferKind::DroppedUpload);
}

void transfer_finished(UpdateContext& ctx, Tab& tab, std::string summary) {
    tab.transferring = false;
    tab.transfer_progress = 1.0f;
    tab.transfer_started.reset();
    tab.transfer_text = summary;
    tab.status = summary;
    tab.log.push_back({std::move(summary), log_time(ctx.now), false});
    reload_local(tab);
    start_remote_listing(ctx, tab);
    if (!tab.pending_uploads.empty()) {
        std::vector<std::string> queued = std::move(tab.pending_uploads);
        tab.pending_uploads.clear();
        files_dropped(ctx, tab, std::move(queued));
    }
}

void transfer_failed(UpdateContext& ctx, Tab& tab, const std::string& error) {
    tab.transferring = false;
    tab.transfer_progress = 0.0f;
    tab.transfer_started.reset();
    tab.transfer_text.clear();
    tab.status = "Transfer failed: " + error;
    tab.log.push_back({tab.status, log_time(ctx.now), true});
}

// ---- Dialogs ---------------------------------------------------------------------------

// "name" for one row, "{n} items" for several; none when nothing but ".." is selected.
std::optional<std::string> delete_label(const PaneRef& pane) {
    const auto rows = selected_rows(pane);
    if (rows.empty()) {
        return std::nullopt;
    }
    if (rows.size() == 1) {
        return pane.entries[rows.front()].name;
    }
    return std::to_string(rows.size()) + " items";
}

std::vector<task::DeleteItem> delete_items(const PaneRef& pane) {
    std::vector<task::DeleteItem> items;
    for (const std::size_t row : selected_rows(pane)) {
        items.push_back({child_path(pane.path, pane.entries[row].name), pane.entries[row].is_dir});
    }
    return items;
}

// The lowest selected row when it exists and is not "..".
const FileEntry* rename_candidate(const PaneRef& pane) {
    if (pane.selection.empty()) {
        return nullptr;
    }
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
    static constexpr unsigned BITS[] = {0400, 0200, 0100, 040, 020, 010, 04, 02, 01};
    unsigned mode = 0;
    for (std::size_t i = 0; i < text.size() && i < 9; ++i) {
        if (text[i] != '-') {
            mode |= BITS[i];
        }
    }
    char digits[12];
    const auto end = std::to_chars(std::begin(digits), std::end(digits), mode, 8).ptr;
    return std::string(digits, end);
}

// An unsigned 32-bit base-8 number; one leading "+" allowed, nothing else but digits 0-7.
std::optional<std::uint32_t> parse_octal(std::string_view text) {
    if (text.starts_with('+')) {
        text.remove_prefix(1);
    }
    if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '7'; })) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 8);
    if (ec != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

template <typename D, typename F>
void edit_dialog(Tab& tab, F&& edit) {
    if (auto* open = std::get_if<D>(&tab.dialog)) {
        edit(*open);
    }
}

void show_permissions(Tab& tab) {
    const PaneRef remote = pane_of(tab, PaneSide::Remote);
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
    const dialog::PermissionsDialog values = *open;
    close_dialog(tab);
    const auto mode = parse_octal(values.octal);
    if (mode && *mode <= 07777 && tab.session) {
        ctx.start(
            task::SetPermissions{tab.tab_id, tab.session, values.path, *mode, tab.remote_path});
    } else {
        tab.status = "Invalid octal: " + values.octal;
    }
}

void create_local_dir(Tab& tab) {
    const auto* open = std::get_if<dialog::NewLocalDir>(&tab.dialog);
    if (open == nullptr) {
        return;
    }
    const std::string name = open->name;
    close_dialog(tab);
    if (name.empty()) {
        return;
    }
    if (const auto made = make_local_dir(child_path(tab.local_path, name)); !made) {
        tab.status = "Error: " + made.error();
        return;
    }
    tab.status = "Created directory: " + name;
    reload_local(tab);
}

void confirm_delete_local(Tab& tab) {
    if (!std::holds_alternative<dialog::DeleteLocal>(tab.dialog)) {
        return;
    }
    std::size_t deleted = 0;
    for (const task::DeleteItem& item : delete_items(pane_of(tab, PaneSide::Local))) {
        if (const auto gone = delete_local(item.path, item.is_dir); !gone) {
            tab.status = "Error: " + gone.error();
            break;
        }
        ++deleted;
    }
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
    if (names.new_name.empty() || names.new_name == names.old_name) {
        return;
    }
    const auto renamed = rename_local(child_path(tab.local_path, names.old_name),
                                      child_path(tab.local_path, names.new_name));
    if (!renamed) {
        tab.status = "Error: " + renamed.error();
        return;
    }
    tab.status = "Renamed: " + names.old_name + " -> " + names.new_name;
    tab.local_selection.clear();
    reload_local(tab);
}

void confirm_delete_remote(UpdateContext& ctx, Tab& tab) {
    if (!std::holds_alternative<dialog::DeleteRemote>(tab.dialog) || !tab.session) {
        return;
    }
    auto items = delete_items(pane_of(tab, PaneSide::Remote));
    close_dialog(tab);
    tab.remote_selection.clear();
    if (!items.empty()) {
        ctx.start(task::DeleteRemote{tab.tab_id, tab.session, std::move(items), tab.remote_path});
    }
}

void confirm_rename_remote(UpdateContext& ctx, Tab& tab) {
    const auto* open = std::get_if<dialog::RenameRemote>(&tab.dialog);
    if (open == nullptr || open->new_name.empty() || open->new_name == open->old_name ||
        !tab.session) {
        return;
    }
    const dialog::RenameRemote names = *open;
    close_dialog(tab);
    ctx.start(task::RenameRemote{tab.tab_id, tab.session,
                                 child_path(tab.remote_path, names.old_name),
                                 child_path(tab.remote_path, names.new_name), tab.remote_path});
}

void create_remote_dir(UpdateContext& ctx, Tab& tab) {
    const auto* open = std::get_if<dialog::NewRemoteDir>(&tab.dialog);
    if (open == nullptr || open->name.empty() || !tab.session) {
        return;
    }
    const std::string path = child_path(tab.remote_path, open->name);
    close_dialog(tab);
    ctx.start(task::MakeRemoteDir{tab.tab_id, tab.session, path, tab.remote_path});
}

// Opens a dialog only in a connected tab.
void open_when_connected(Tab& tab, Dialog dialog) {
    if (tab.connection_state == ConnectionState::Connected) {
        tab.dialog = std::move(dialog);
    }
}

void show_delete(Tab& tab, PaneSide side) {
    if (tab.connection_state != ConnectionState::Connected) {
        return;
    }
    if (auto label = delete_label(pane_of(tab, side))) {
        if (side == PaneSide::Remote) {
            tab.dialog = dialog::DeleteRemote{std::move(*label)};
        } else {
            tab.dialog = dialog::DeleteLocal{std::move(*label)};
        }
    }
}

void show_rename(Tab& tab, PaneSide side) {
    if (tab.connection_state != ConnectionState::Connected) {
        return;
    }
    if (const FileEntry* entry = rename_candidate(pane_of(tab, side))) {
        if (side == PaneSide::Remote) {
            tab.dialog = dialog::RenameRemote{entry->name, entry->name};
        } else {
            tab.dialog = dialog::RenameLocal{entry->name, entry->name};
        }
    }
}

// ---- Context menu ------------------------------------------------------------------------

void context_action(UpdateContext& ctx, Tab& tab, ContextMenuAction action) {
    const std::optional<ContextMenu> menu = tab.context_menu;
    tab.context_menu.reset();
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
            open_row(ctx, tab, menu->side, menu->index);
            break;
        case ContextMenuAction::MenuRename:
            remote ? dispatch(ctx, msg::ShowRenameRemote{}) : dispatch(ctx, msg::ShowRenameLocal{});
            break;
        case ContextMenuAction::MenuDelete:
            remote ? dispatch(ctx, msg::ShowDeleteRemote{}) : dispatch(ctx, msg::ShowDeleteLocal{});
            break;
        case ContextMenuAction::MenuNewDirectory:
            remote ? dispatch(ctx, msg::ShowNewRemoteDir{}) : dispatch(ctx, msg::ShowNewLocalDir{});
            break;
        case ContextMenuAction::MenuCopyPath: {
            const PaneRef pane = pane_of(tab, menu->side);
            if (menu->index < pane.entries.size()) {
                const std::string path = child_path(pane.path, pane.entries[menu->index].name);
                copy_to_clipboard(ctx, path);
                tab.status = "Copied: " + path;
            }
            break;
        }
        case ContextMenuAction::MenuRefresh:
            remote ? start_remote_listing(ctx, tab) : reload_local(tab);
            break;
        case ContextMenuAction::MenuPermissions:
            if (remote) {
                tab.remote_selection = {menu->index};
                dispatch(ctx, msg::ShowPermissions{});
            }
            break;
        case ContextMenuAction::MenuDownload:
        case ContextMenuAction::MenuUpload:
            break;
    }
}

// ---- Terminal ----------------------------------------------------------------------------

std::string trimmed(const std::string& text) {
    constexpr const char* BLANKS = " \t\r\n\f\v";
    const auto first = text.find_first_not_of(BLANKS);
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(BLANKS) - first + 1);
}

void run_command(UpdateContext& ctx, Tab& tab) {
    std::string command = trimmed(tab.terminal_input);
    if (command.empty() || tab.command_running) {
        return;
    }
    tab.terminal_history.push_back(command);
    tab.history_cursor.reset();
    tab.terminal_input.clear();
    tab.command_running = true;
    if (tab.session) {
        ctx.start(task::RunCommand{tab.tab_id, tab.session, std::move(command)});
    } else {
        tab.terminal_output.push_back({std::move(command), "Not connected", true});
        tab.command_running = false;
    }
}

void command_result(Tab& tab, std::string text, bool is_error) {
    const std::string command = tab.terminal_history.empty() ? "" : tab.terminal_history.back();
    tab.terminal_output.push_back({command, std::move(text), is_error});
    tab.command_running = false;
}

}  // namespace

// ---- Shared with the key bindings --------------------------------------------------------

PaneRef pane_of(Tab& tab, PaneSide side) {
    if (side == PaneSide::Remote) {
        return {tab.remote_path,   tab.remote_entries,    tab.remote_selection,
                tab.remote_anchor, tab.remote_last_click, tab.remote_filter};
    }
    return {tab.local_path,   tab.local_entries,    tab.local_selection,
            tab.local_anchor, tab.local_last_click, tab.local_filter};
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

void start_remote_listing(UpdateContext& ctx, Tab& tab) {
    if (tab.session) {
        ctx.start(task::ListRemote{tab.tab_id, tab.session, tab.remote_path});
    }
}

void copy_to_clipboard(UpdateContext& ctx, std::string text) {
    ctx.start(task::WriteClipboard{std::move(text)});
}

// Enters a directory row (".." goes up); other rows are left alone.
void open_row(UpdateContext& ctx, Tab& tab, PaneSide side, std::size_t row) {
    PaneRef pane = pane_of(tab, side);
    if (row >= pane.entries.size() || !pane.entries[row].is_dir) {
        return;
    }
    const FileEntry& entry = pane.entries[row];
    const bool up = is_parent_entry(entry);
    if (side == PaneSide::Remote) {
        tab.remote_path =
            up ? remote_parent(tab.remote_path) : child_path(tab.remote_path, entry.name);
        tab.remote_selection.clear();
        tab.remote_anchor.reset();
        start_remote_listing(ctx, tab);
    } else {
        const std::string target =
            up ? local_parent(tab.local_path) : child_path(tab.local_path, entry.name);
        show_local_dir(tab, target);
        tab.local_selection.clear();
        tab.local_anchor.reset();
    }
}

void handle_pane(UpdateContext& ctx, PaneSide side, PaneMessage message) {
    Tab& tab = ctx.active();
    tab.active_pane = side;
    if (side == PaneSide::Local) {
        handle_local_pane(ctx, tab, message);
    } else {
        handle_remote_pane(ctx, tab, message);
    }
}

bool handle_files(UpdateContext& ctx, Message& message) {
    Tab& tab = ctx.active();
    const auto in_tab = [&](std::uint64_t tab_id, auto&& apply) {
        if (Tab* target = ctx.tab_by_id(tab_id)) {
            apply(*target);
        }
        return true;
    };
    const auto on_active = [](auto&& apply) {
        apply();
        return true;
    };
    return std::visit(
        Overloaded{
            [&](msg::RemoteListed& m) {
                return in_tab(m.tab_id, [&](Tab& t) { remote_listed(t, m); });
            },
            [&](msg::ListFailed& m) {
                return in_tab(m.tab_id, [&](Tab& t) { t.status = "Error: " + m.error; });
            },
            [&](msg::OperationFailed& m) {
                return in_tab(m.tab_id, [&](Tab& t) { t.status = "Error: " + m.error; });
            },
            [&](msg::Download&) {
                return on_active([&] { transfer_selection(ctx, tab, TransferKind::Download); });
            },
            [&](msg::Upload&) {
                return on_active([&] { transfer_selection(ctx, tab, TransferKind::Upload); });
            },
            [&](msg::MoveToLocal&) {
                return on_active([&] { transfer_selection(ctx, tab, TransferKind::MoveToLocal); });
            },
            [&](msg::MoveToRemote&) {
                return on_active([&] { transfer_selection(ctx, tab, TransferKind::MoveToRemote); });
            },
            [&](msg::TransferProgress& m) {
                return in_tab(m.tab_id, [&](Tab& t) {
                    if (m.total == 0) {
                        return;
                    }
                    t.transfer_progress = static_cast<float>(m.done) / static_cast<float>(m.total);
                    t.transfer_done_bytes = m.done;
                    t.transfer_total_bytes = m.total;
                });
            },
            [&](msg::TransferFinished& m) {
                return in_tab(m.tab_id,
                              [&](Tab& t) { transfer_finished(ctx, t, std::move(m.summary)); });
            },
            [&](msg::TransferFailed& m) {
                return in_tab(m.tab_id, [&](Tab& t) { transfer_failed(ctx, t, m.error); });
            },
            [&](msg::ShowNewRemoteDir&) {
                return on_active([&] { open_when_connected(tab, dialog::NewRemoteDir{}); });
            },
            [&](msg::NewRemoteDirNameChanged& m) {
                return on_active([&] {
                    edit_dialog<dialog::NewRemoteDir>(
                        tab, [&](dialog::NewRemoteDir& d) { d.name = std::move(m.text); });
                });
            },
            [&](msg::CreateRemoteDir&) { return on_active([&] { create_remote_dir(ctx, tab); }); },
            [&](msg::CancelNewRemoteDir&) { return on_active([&] { close_dialog(tab); }); },
            [&](msg::ShowDeleteRemote&) {
                return on_active([&] { show_delete(tab, PaneSide::Remote); });
            },
            [&](msg::ConfirmDeleteRemote&) {
                return on_active([&] { confirm_delete_remote(ctx, tab); });
            },
            [&](msg::CancelDeleteRemote&) { return on_active([&] { close_dialog(tab); }); },
            [&](msg::ShowRenameRemote&) {
                return on_active([&] { show_rename(tab, PaneSide::Remote); });
            },
            [&](msg::RenameRemoteChanged& m) {
                return on_active([&] {
                    edit_dialog<dialog::RenameRemote>(
                        tab, [&](dialog::RenameRemote& d) { d.new_name = std::move(m.text); });
                });
            },
            [&](msg::ConfirmRenameRemote&) {
                return on_active([&] { confirm_rename_remote(ctx, tab); });
            },
            [&](msg::CancelRenameRemote&) { return on_active([&] { close_dialog(tab); }); },
            [&](msg::ShowNewLocalDir&) {
                return on_active([&] { open_when_connected(tab, dialog::NewLocalDir{}); });
            },
            [&](msg::NewLocalDirNameChanged& m) {
                return on_active([&] {
                    edit_dialog<dialog::NewLocalDir>(
                        tab, [&](dialog::NewLocalDir& d) { d.name = std::move(m.text); });
                });
            },
            [&](msg::CreateLocalDir&) { return on_active([&] { create_local_dir(tab); }); },
            [&](msg::CancelNewLocalDir&) { return on_active([&] { close_dialog(tab); }); },
            [&](msg::ShowDeleteLocal&) {
                return on_active([&] { show_delete(tab, PaneSide::Local); });
            },
            [&](msg::ConfirmDeleteLocal&) { return on_active([&] { confirm_delete_local(tab); }); },
            [&](msg::CancelDeleteLocal&) { return on_active([&] { close_dialog(tab); }); },
            [&](msg::ShowRenameLocal&) {
                return on_active([&] { show_rename(tab, PaneSide::Local); });
            },
            [&](msg::RenameLocalChanged& m) {
                return on_active([&] {
                    edit_dialog<dialog::RenameLocal>(
                        tab, [&](dialog::RenameLocal& d) { d.new_name = std::move(m.text); });
                });
            },
            [&](msg::ConfirmRenameLocal&) { return on_active([&] { confirm_rename_local(tab); }); },
            [&](msg::CancelRenameLocal&) { return on_active([&] { close_dialog(tab); }); },
            [&](msg::ShowPermissions&) { return on_active([&] { show_permissions(tab); }); },
            [&](msg::PermissionsChanged& m) {
                return on_active([&] {
                    edit_dialog<dialog::PermissionsDialog>(
                        tab, [&](dialog::PermissionsDialog& d) { d.octal = std::move(m.text); });
                });
            },
            [&](msg::ApplyPermissions&) { return on_active([&] { apply_permissions(ctx, tab); }); },
            [&](msg::CancelPermissions&) { return on_active([&] { close_dialog(tab); }); },
            [&](msg::ToggleHidden&) { return on_active([&] { toggle_hidden(ctx, tab); }); },
            [&](msg::ToggleTerminal&) {
                return on_active([&] { tab.terminal_visible = !tab.terminal_visible; });
            },
            [&](msg::TerminalInputChanged& m) {
                return on_active([&] {
                    tab.terminal_input = std::move(m.text);
                    tab.history_cursor.reset();
                });
            },
            [&](msg::RunCommand&) { return on_active([&] { run_command(ctx, tab); }); },
            [&](msg::CommandOutput& m) {
                return in_tab(m.tab_id,
                              [&](Tab& t) { command_result(t, std::move(m.text), false); });
            },
            [&](msg::CommandFailed& m) {
                return in_tab(m.tab_id,
                              [&](Tab& t) { command_result(t, std::move(m.text), true); });
            },
            [&](msg::ClearTerminal&) { return on_active([&] { tab.terminal_output.clear(); }); },
            [&](msg::ContextAction& m) {
                return on_active([&] { context_action(ctx, tab, m.action); });
            },
            [&](msg::CloseContextMenu&) { return on_active([&] { tab.context_menu.reset(); }); },
            [&](msg::FilesDropped& m) {
                return on_active([&] { files_dropped(ctx, tab, std::move(m.paths)); });
            },
            [&](msg::DragHover& m) { return on_active([&] { tab.drag_hover = m.hover; }); },
            [&](msg::BrowseUpload&) {
                return on_active([&] {
                    if (tab.connection_state == ConnectionState::Connected && tab.session) {
                        ctx.start(task::PickUploadFiles{tab.tab_id});
                    } else {
                        tab.status = "Connect to a server before uploading files";
                    }
                });
            },
            [&](msg::UploadFilesPicked& m) {
                return in_tab(m.tab_id, [&](Tab& t) {
                    if (m.paths && !m.paths->empty()) {
                        files_dropped(ctx, t, std::move(*m.paths));
                    }
                });
            },
            [](auto&) { return false; },
        },
        message);
}

}  // namespace tidewell
