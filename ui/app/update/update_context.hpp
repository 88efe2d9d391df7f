#pragma once

// Shared by the update handlers; not part of the update logic's interface.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ui/app/model/messages.hpp"
#include "ui/app/model/state.hpp"
#include "ui/app/model/tasks.hpp"
#include "ui/app/update/update.hpp"

namespace tidewell::app {

struct UpdateContext {
    App& app;
    const Now& now;
    std::vector<Task>& tasks;

    Tab& active() { return app.tabs[app.active_tab]; }
    // The tab a late result belongs to; null when it was closed meanwhile.
    Tab* tab_by_id(std::uint64_t tab_id);
    void start(Task task) { tasks.push_back(std::move(task)); }
};

// Handles a message at once, inside the current update call.
void dispatch(UpdateContext& ctx, Message message);

// One handler per message. `dispatch` visits the message set and calls the overload of the
// message's type; there is no fallback overload, so a message without a handler does not
// build.

// Connection, profiles, tabs, theme and install mode (update_connection.cpp).
void on(UpdateContext& ctx, msg::Form& m);
void on(UpdateContext& ctx, msg::Disconnect& m);
void on(UpdateContext& ctx, msg::SessionOpened& m);
void on(UpdateContext& ctx, msg::ConnectFailed& m);
void on(UpdateContext& ctx, msg::DisconnectFinished& m);
void on(UpdateContext& ctx, msg::PasswordsLoaded& m);
void on(UpdateContext& ctx, msg::PasswordsSaved& m);
void on(UpdateContext& ctx, msg::ShowSaveConnection& m);
void on(UpdateContext& ctx, msg::SaveConnectionNameChanged& m);
void on(UpdateContext& ctx, msg::ConfirmSaveConnection& m);
void on(UpdateContext& ctx, msg::CancelSaveConnection& m);
void on(UpdateContext& ctx, msg::SetTheme& m);
void on(UpdateContext& ctx, msg::ToggleBookmarks& m);
void on(UpdateContext& ctx, msg::ToggleLog& m);
void on(UpdateContext& ctx, msg::ChoosePortable& m);
void on(UpdateContext& ctx, msg::ChooseInstall& m);
void on(UpdateContext& ctx, msg::OpenSettings& m);
void on(UpdateContext& ctx, msg::CloseDialog& m);
void on(UpdateContext& ctx, msg::SetInstallMode& m);
void on(UpdateContext& ctx, msg::InstallFinished& m);
void on(UpdateContext& ctx, msg::UninstallFinished& m);
void on(UpdateContext& ctx, msg::NewTab& m);
void on(UpdateContext& ctx, msg::CloseTab& m);
void on(UpdateContext& ctx, msg::SelectTab& m);
void on(UpdateContext& ctx, msg::NextTab& m);
void on(UpdateContext& ctx, msg::PrevTab& m);

// Panes and listings (update_panes.cpp).
void on(UpdateContext& ctx, msg::LocalPane& m);
void on(UpdateContext& ctx, msg::RemotePane& m);
void on(UpdateContext& ctx, msg::RemoteListed& m);
void on(UpdateContext& ctx, msg::ListFailed& m);
void on(UpdateContext& ctx, msg::OperationFailed& m);
void on(UpdateContext& ctx, msg::ToggleHidden& m);

// Transfers, dropped and picked files (update_transfers.cpp).
void on(UpdateContext& ctx, msg::Download& m);
void on(UpdateContext& ctx, msg::Upload& m);
void on(UpdateContext& ctx, msg::MoveToLocal& m);
void on(UpdateContext& ctx, msg::MoveToRemote& m);
void on(UpdateContext& ctx, msg::TransferProgress& m);
void on(UpdateContext& ctx, msg::TransferFinished& m);
void on(UpdateContext& ctx, msg::TransferFailed& m);
void on(UpdateContext& ctx, msg::FilesDropped& m);
void on(UpdateContext& ctx, msg::DragHover& m);
void on(UpdateContext& ctx, msg::BrowseUpload& m);
void on(UpdateContext& ctx, msg::UploadFilesPicked& m);

// File dialogs: new folder, delete, rename, permissions (update_file_dialogs.cpp).
void on(UpdateContext& ctx, msg::ShowNewRemoteDir& m);
void on(UpdateContext& ctx, msg::NewRemoteDirNameChanged& m);
void on(UpdateContext& ctx, msg::CreateRemoteDir& m);
void on(UpdateContext& ctx, msg::CancelNewRemoteDir& m);
void on(UpdateContext& ctx, msg::ShowDeleteRemote& m);
void on(UpdateContext& ctx, msg::ConfirmDeleteRemote& m);
void on(UpdateContext& ctx, msg::CancelDeleteRemote& m);
void on(UpdateContext& ctx, msg::ShowRenameRemote& m);
void on(UpdateContext& ctx, msg::RenameRemoteChanged& m);
void on(UpdateContext& ctx, msg::ConfirmRenameRemote& m);
void on(UpdateContext& ctx, msg::CancelRenameRemote& m);
void on(UpdateContext& ctx, msg::ShowNewLocalDir& m);
void on(UpdateContext& ctx, msg::NewLocalDirNameChanged& m);
void on(UpdateContext& ctx, msg::CreateLocalDir& m);
void on(UpdateContext& ctx, msg::CancelNewLocalDir& m);
void on(UpdateContext& ctx, msg::ShowDeleteLocal& m);
void on(UpdateContext& ctx, msg::ConfirmDeleteLocal& m);
void on(UpdateContext& ctx, msg::CancelDeleteLocal& m);
void on(UpdateContext& ctx, msg::ShowRenameLocal& m);
void on(UpdateContext& ctx, msg::RenameLocalChanged& m);
void on(UpdateContext& ctx, msg::ConfirmRenameLocal& m);
void on(UpdateContext& ctx, msg::CancelRenameLocal& m);
void on(UpdateContext& ctx, msg::ShowPermissions& m);
void on(UpdateContext& ctx, msg::PermissionsChanged& m);
void on(UpdateContext& ctx, msg::ApplyPermissions& m);
void on(UpdateContext& ctx, msg::CancelPermissions& m);

// Context menu (update_context_menu.cpp).
void on(UpdateContext& ctx, msg::ContextAction& m);
void on(UpdateContext& ctx, msg::CloseContextMenu& m);

// Terminal (update_terminal.cpp).
void on(UpdateContext& ctx, msg::ToggleTerminal& m);
void on(UpdateContext& ctx, msg::TerminalInputChanged& m);
void on(UpdateContext& ctx, msg::RunCommand& m);
void on(UpdateContext& ctx, msg::CommandOutput& m);
void on(UpdateContext& ctx, msg::CommandFailed& m);
void on(UpdateContext& ctx, msg::ClearTerminal& m);

// Keys and modifiers (update_keys.cpp).
void on(UpdateContext& ctx, msg::KeyPressed& m);
void on(UpdateContext& ctx, msg::ModifiersChanged& m);

// Sets the tab connecting under a new attempt and starts the connect task, or, while the
// keyring is still being read for the form's password, lets it wait for that answer.
void start_connect(UpdateContext& ctx, Tab& tab, std::optional<std::string> start_dir);

// Copies this very profile into the form and starts reading from the keyring the passwords
// the profile leaves there (`profile` may be an element of the form's list).
void show_profile(UpdateContext& ctx, Tab& tab, const ConnectionProfile& profile);

// One pane's fields of a tab.
struct PaneRef {
    std::string& path;
    std::vector<helpers::FileEntry>& entries;
    std::set<std::size_t>& selection;
    std::optional<std::size_t>& anchor;
    std::optional<ClickRecord>& last_click;
    std::optional<Instant>& parent_opened_at;
    std::string& filter;
};
PaneRef pane_of(Tab& tab, PaneSide side);

// Selected rows in ascending order, without the ".." row and rows past the end.
std::vector<std::size_t> selected_rows(const PaneRef& pane);

// Replaces a pane's rows by a new listing of `path`. In the same folder the selection and the
// anchor follow their entries by name (vanished ones drop out); in another folder both are
// cleared. The tab's open context menu follows its row the same way.
void replace_entries(Tab& tab, PaneSide side, std::string path,
                     std::vector<helpers::FileEntry> entries);

// Pieces the key bindings share with the file handlers.
void open_row(UpdateContext& ctx, Tab& tab, PaneSide side, std::size_t row);
void copy_to_clipboard(UpdateContext& ctx, std::string text);
void start_remote_listing(UpdateContext& ctx, Tab& tab);

// ---- Shared by the handlers of the files (update_panes.cpp and its neighbours) -------------

inline std::string child_path(const std::string& dir, const std::string& name) {
    return dir + "/" + name;
}

inline bool is_parent_entry(const helpers::FileEntry& entry) {
    return entry.name == "..";
}

inline void close_dialog(Tab& tab) {
    tab.dialog = dialog::NoDialog{};
}

// Applies a result to the tab that started its task; dropped when that tab was closed.
template <typename Apply>
void in_tab(UpdateContext& ctx, std::uint64_t tab_id, Apply&& apply) {
    if (Tab* target = ctx.tab_by_id(tab_id)) {
        apply(*target);
    }
}

// The entry on a pane's row, with its full path.
EntryRef entry_ref(const PaneRef& pane, std::size_t row);

// The selected entries in row order, without "..".
std::vector<EntryRef> selected_entries(const PaneRef& pane);

// The folder an entry was listed in.
std::string folder_of(const EntryRef& entry);

// Lists `path`; the pane shows it (and the tab's remote folder becomes it) only once the
// listing arrives, so a folder that cannot be read never becomes the current one.
void list_remote(UpdateContext& ctx, Tab& tab, const std::string& path);

// Enters a directory entry; ".." goes up from the folder it was listed in.
void open_entry(UpdateContext& ctx, Tab& tab, PaneSide side, const EntryRef& entry);

// Open the delete dialog for exactly these entries, and the rename dialog for this one, in a
// connected tab (update_file_dialogs.cpp).
void open_delete(Tab& tab, PaneSide side, std::vector<EntryRef> entries);
void open_rename(Tab& tab, PaneSide side, const EntryRef& entry);

}  // namespace tidewell::app
