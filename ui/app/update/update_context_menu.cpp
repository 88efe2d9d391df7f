// The context menu of a row: its actions work on what the menu recorded when it opened.

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "ui/app/update/local_files.hpp"
#include "ui/app/update/update_context.hpp"

namespace tidewell::app {
namespace {

// The remote row still listed under the menu's entry; none when it went away.
std::optional<std::size_t> row_of_entry(Tab& tab, const EntryRef& entry) {
    // Only the remote pane is searched, and the entry must belong to the folder the pane shows
    // now; otherwise a same-named row in another folder would be picked.
    const PaneRef pane = pane_of(tab, PaneSide::Remote);
    if (folder_of(entry) != pane.path) {
        return std::nullopt;
    }
    // With duplicate names, the first matching row wins.
    const auto found = std::ranges::find(pane.entries, entry.name, &helpers::FileEntry::name);
    if (found == pane.entries.end()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(found - pane.entries.begin());
}

// Every action works on what the menu recorded when it opened, whatever was listed since.
void context_action(UpdateContext& ctx, Tab& tab, ContextMenuAction action) {
    // The menu is copied and then closed before anything runs, so every action closes it and the
    // messages dispatched below run with no menu open.
    const std::optional<ContextMenu> menu = tab.context_menu;
    tab.context_menu.reset();
    // Download and Upload ignore the recorded menu and act on the panes' current selection, so
    // they still run when no menu was recorded.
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
            open_entry(ctx, tab, menu->side, menu->entry);
            break;
        case ContextMenuAction::MenuRename:
            // The recorded selection leaves out "..", so a right click on ".." leaves it empty and
            // neither rename nor delete opens a dialog.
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
                // The permissions dialog reads the lowest selected remote row, so the selection is
                // first narrowed to the menu's entry; when that entry is no longer listed, nothing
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

}  // namespace

void copy_to_clipboard(UpdateContext& ctx, std::string text) {
    ctx.start(task::WriteClipboard{std::move(text)});
}

void on(UpdateContext& ctx, msg::ContextAction& m) {
    context_action(ctx, ctx.active(), m.action);
}

void on(UpdateContext& ctx, msg::CloseContextMenu&) {
    ctx.active().context_menu.reset();
}

}  // namespace tidewell::app
