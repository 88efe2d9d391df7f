// The file dialogs: new folder, delete, rename and remote permissions, on either side.

#include <charconv>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/app/model/octal_mode.hpp"
#include "ui/app/update/local_files.hpp"
#include "ui/app/update/update_context.hpp"

namespace tidewell::app {
namespace {

// "name" for one entry, "{n} items" for several.
std::string delete_label(const std::vector<EntryRef>& entries) {
    // Example: a single entry "a.txt" gives "a.txt" and three entries give "3 items"; open_delete
    // refuses an empty list, so it never asks for "0 items".
    if (entries.size() == 1) {
        return entries.front().name;
    }
    return std::to_string(entries.size()) + " items";
}

// Each item keeps the entry's full path and whether it is a folder, in the same order as the
// entries.
std::vector<task::DeleteItem> delete_items(const std::vector<EntryRef>& entries) {
    std::vector<task::DeleteItem> items;
    for (const EntryRef& entry : entries) {
        items.push_back({entry.path, entry.is_dir});
    }
    return items;
}

// The lowest selected row when it exists and is not "..".
const helpers::FileEntry* rename_candidate(const PaneRef& pane) {
    // The selection is ordered by row, so begin() is the lowest selected row.
    if (pane.selection.empty()) {
        return nullptr;
    }
    const std::size_t row = *pane.selection.begin();
    // A selected row past the end yields no candidate, and neither does "..".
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
    // Each of the first nine characters that is not '-' sets its bit, and later characters are
    // ignored. Example: "rwxr-xr-x" sets 0400, 0200, 0100, 040, 010, 04 and 01, giving 0755 and
    // the text "755"; "---------" gives "0".
    static constexpr unsigned BITS[] = {0400, 0200, 0100, 040, 020, 010, 04, 02, 01};
    unsigned mode = 0;
    for (std::size_t i = 0; i < text.size() && i < 9; ++i) {
        if (text[i] != '-') {
            mode |= BITS[i];
        }
    }
    // At most nine bits can be set, so the octal text has at most three digits and fits the
    // buffer.
    char digits[12];
    const auto end = std::to_chars(std::begin(digits), std::end(digits), mode, 8).ptr;
    return std::string(digits, end);
}

// The edit runs only while the tab's dialog holds a D, so text typed for a dialog that has since
// been closed or replaced is dropped.
template <typename D, typename F>
void edit_dialog(Tab& tab, F&& edit) {
    if (auto* open = std::get_if<D>(&tab.dialog)) {
        edit(*open);
    }
}

void show_permissions(Tab& tab) {
    const PaneRef remote = pane_of(tab, PaneSide::Remote);
    // The same rule as rename applies: the lowest selected remote row, and nothing opens when
    // there is no selection or the row is "..".
    if (const helpers::FileEntry* entry = rename_candidate(remote)) {
        tab.dialog = dialog::PermissionsDialog{child_path(tab.remote_path, entry->name),
                                               octal_from_permissions(entry->permissions)};
    }
}

void apply_permissions(UpdateContext& ctx, Tab& tab) {
    const auto* open = std::get_if<dialog::PermissionsDialog>(&tab.dialog);
    if (open == nullptr) {
        return;
    }
    // The values are copied first, because close_dialog replaces the variant and destroys the
    // dialog that open points at.
    const dialog::PermissionsDialog values = *open;
    close_dialog(tab);
    const auto mode = parse_octal_mode(values.octal);
    // The mode must parse and be at most 07777 (the nine permission bits plus setuid, setgid and
    // sticky), and a session must exist to send it.
    if (mode && *mode <= 07777 && tab.session) {
        // The task carries the tab id and connect attempt, so its result can be matched to the tab
        // and session that started it.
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
    // The name is copied for the same reason: close_dialog destroys the dialog object. An empty
    // name just closes the dialog.
    const std::string name = open->name;
    close_dialog(tab);
    if (name.empty()) {
        return;
    }
    // The folder is made under the pane's current local folder. On failure, the error goes to the
    // status and the listing is left as it is.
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
    // Deletion stops at the first failure: entries before it stay deleted and later ones are not
    // tried.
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
    // The selection and listing change only when at least one entry was deleted; the dialog closes
    // in every case.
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
    // Both paths use the folder recorded when the dialog opened, not the folder the pane shows
    // now.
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
    // Without a session the dialog stays open and nothing is sent.
    if (open == nullptr || !tab.session) {
        return;
    }
    // The items are built before close_dialog destroys the dialog that holds the entries. The
    // selection is cleared at once, before the server answers.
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
    // In each of these cases the dialog stays open: an empty or unchanged name, or no session.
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
    // The path is built before closing, since open points into the dialog that close_dialog
    // destroys.
    const std::string path = child_path(tab.remote_path, open->name);
    close_dialog(tab);
    ctx.start(
        task::MakeRemoteDir{tab.tab_id, tab.session, path, tab.remote_path, tab.connect_attempt});
}

// Opens a dialog only in a connected tab.
void open_when_connected(Tab& tab, Dialog dialog) {
    // In any other state, whatever dialog is already open is kept.
    if (tab.connection_state == ConnectionState::Connected) {
        tab.dialog = std::move(dialog);
    }
}

}  // namespace

// Opens the delete dialog for exactly these entries.
void open_delete(Tab& tab, PaneSide side, std::vector<EntryRef> entries) {
    // The dialog is never opened with an empty list or in a tab that is not connected.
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

void open_rename(Tab& tab, PaneSide side, const EntryRef& entry) {
    if (tab.connection_state != ConnectionState::Connected) {
        return;
    }
    // The folder comes from the entry's own path, so a rename started from a menu opened on an
    // older listing still targets that folder.
    std::string dir = folder_of(entry);
    if (side == PaneSide::Remote) {
        // Both names start as the current one, and confirming an unchanged name does nothing.
        tab.dialog = dialog::RenameRemote{entry.name, entry.name, std::move(dir)};
    } else {
        tab.dialog = dialog::RenameLocal{entry.name, entry.name, std::move(dir)};
    }
}

namespace {

void show_delete(Tab& tab, PaneSide side) {
    // The entries come in row order without "..". The dialog keeps them by path, so a later
    // relisting does not change what gets deleted.
    open_delete(tab, side, selected_entries(pane_of(tab, side)));
}

void show_rename(Tab& tab, PaneSide side) {
    const PaneRef pane = pane_of(tab, side);
    // The lowest selected real entry is renamed, with its path built from the pane's current
    // folder.
    if (const helpers::FileEntry* entry = rename_candidate(pane)) {
        open_rename(tab, side,
                    EntryRef{child_path(pane.path, entry->name), entry->name, entry->is_dir});
    }
}

template <typename D, typename F>
void edit_open_dialog(UpdateContext& ctx, F&& edit) {
    // Only the active tab's dialog is edited.
    edit_dialog<D>(ctx.active(), std::forward<F>(edit));
}

}  // namespace

void on(UpdateContext& ctx, msg::ShowNewRemoteDir&) {
    // Opens only in a connected tab.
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
    // close_dialog sets NoDialog whatever kind of dialog is open, so each cancel closes any
    // dialog.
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
    // Opens on the lowest selected remote row; nothing opens with no selection or on "..".
    show_permissions(ctx.active());
}

void on(UpdateContext& ctx, msg::PermissionsChanged& m) {
    edit_open_dialog<dialog::PermissionsDialog>(
        ctx, [&](dialog::PermissionsDialog& d) { d.octal = std::move(m.text); });
}

// Permissions are sent only for a mode of 07777 or below and only with a session.
void on(UpdateContext& ctx, msg::ApplyPermissions&) {
    apply_permissions(ctx, ctx.active());
}

void on(UpdateContext& ctx, msg::CancelPermissions&) {
    close_dialog(ctx.active());
}

}  // namespace tidewell::app
