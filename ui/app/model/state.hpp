#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "core/platform/secret_store.hpp"
#include "core/session/remote_session.hpp"
#include "ui/app/saved/profiles.hpp"
#include "ui/app/saved/session.hpp"
#include "ui/app/saved/settings.hpp"
#include "ui/helpers/file_entry.hpp"

namespace tidewell::app {

using Instant = std::chrono::steady_clock::time_point;

enum class AuthMethod { Password = 0, KeyFile = 1, Agent = 2 };

enum class ConnectionState { Disconnected = 0, Connecting = 1, Connected = 2 };

enum class PaneSide { Local, Remote };

// The modifier keys held down; only shift and ctrl drive behaviour.
struct Modifiers {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    bool logo = false;

    bool operator==(const Modifiers&) const = default;
};

struct ConnectionForm {
    std::string host;
    std::string port = "22";
    std::string username;
    std::string password;
    AuthMethod auth_method = AuthMethod::Password;
    std::string key_path;
    std::string key_passphrase;
    bool jump_enabled = false;
    std::string jump_host;
    std::string jump_port = "22";
    std::string jump_username;
    std::string jump_password;
    AuthMethod jump_auth_method = AuthMethod::KeyFile;
    std::string jump_key_path;
    std::string jump_key_passphrase;
    std::vector<ConnectionProfile> profiles;
    std::optional<std::string> selected_profile;

    bool operator==(const ConnectionForm&) const = default;
};

// One pane entry named by what it is, so a re-list of its folder cannot turn it into another.
struct EntryRef {
    std::string path;  // full path: the folder, "/", the name
    std::string name;
    bool is_dir = false;

    bool operator==(const EntryRef&) const = default;
};

// `index` places the menu beside its row; the actions use `entry` and `selected`, recorded
// when the menu opened.
struct ContextMenu {
    PaneSide side = PaneSide::Local;
    std::size_t index = 0;
    EntryRef entry;
    std::vector<EntryRef> selected;  // the pane's selected entries, without ".."

    bool operator==(const ContextMenu&) const = default;
};

struct ClickRecord {
    std::size_t index = 0;
    Instant at;

    bool operator==(const ClickRecord&) const = default;
};

struct LogEntry {
    std::string message;
    std::string time;  // UTC, to the minute
    bool is_error = false;

    bool operator==(const LogEntry&) const = default;
};

struct TerminalEntry {
    std::string command;
    std::string output;
    bool is_error = false;

    bool operator==(const TerminalEntry&) const = default;
};

namespace dialog {

struct NoDialog {
    bool operator==(const NoDialog&) const = default;
};
struct NewRemoteDir {
    std::string name;
    bool operator==(const NewRemoteDir&) const = default;
};
struct DeleteRemote {
    std::string label;
    std::vector<EntryRef> entries;  // what the dialog names; deleted exactly
    bool operator==(const DeleteRemote&) const = default;
};
struct RenameRemote {
    std::string old_name;
    std::string new_name;
    std::string dir;  // the folder the entry was in when the dialog opened
    bool operator==(const RenameRemote&) const = default;
};
struct NewLocalDir {
    std::string name;
    bool operator==(const NewLocalDir&) const = default;
};
struct DeleteLocal {
    std::string label;
    std::vector<EntryRef> entries;
    bool operator==(const DeleteLocal&) const = default;
};
struct RenameLocal {
    std::string old_name;
    std::string new_name;
    std::string dir;
    bool operator==(const RenameLocal&) const = default;
};
struct SaveConnectionDialog {
    std::string name;
    bool operator==(const SaveConnectionDialog&) const = default;
};
struct PermissionsDialog {
    std::string path;
    std::string octal;
    bool operator==(const PermissionsDialog&) const = default;
};
struct Welcome {
    bool operator==(const Welcome&) const = default;
};
struct SettingsDialog {
    bool operator==(const SettingsDialog&) const = default;
};

}  // namespace dialog

struct PasswordLookup {
    std::uint64_t id = 0;
    std::vector<platform::SecretLogin> logins;

    bool operator==(const PasswordLookup&) const = default;
};

struct WaitingConnect {
    std::optional<std::string> start_dir;

    bool operator==(const WaitingConnect&) const = default;
};

// At most one modal dialog per tab; NoDialog when none is open.
using Dialog = std::variant<dialog::NoDialog, dialog::NewRemoteDir, dialog::DeleteRemote,
                            dialog::RenameRemote, dialog::NewLocalDir, dialog::DeleteLocal,
                            dialog::RenameLocal, dialog::SaveConnectionDialog,
                            dialog::PermissionsDialog, dialog::Welcome, dialog::SettingsDialog>;

// One connection with its two panes. Row indices index the full entry lists (row 0 is "..").
struct Tab {
    std::uint64_t tab_id = 0;
    std::string title = "New Connection";
    ConnectionForm form;
    ConnectionState connection_state = ConnectionState::Disconnected;
    // The connect attempt whose results the tab takes; every connect and disconnect moves it
    // on, so a result of a superseded attempt is recognised and dropped.
    std::uint64_t connect_attempt = 0;
    session::SessionPtr session;
    std::string status = "Not connected";
    std::optional<SavedServer> restore_server;
    // The keyring read for the passwords of the profile the form shows, while it runs.
    std::optional<PasswordLookup> password_lookup;
    std::uint64_t password_lookups = 0;  // numbers the reads; only the latest is taken
    // A connect that waits for that read: it starts once the passwords are in the form.
    std::optional<WaitingConnect> waiting_connect;
    std::uint64_t password_saves = 0;  // numbers the saves this tab reports on

    std::string local_path;
    std::vector<helpers::FileEntry> local_entries;
    std::set<std::size_t> local_selection;
    std::optional<std::size_t> local_anchor;
    std::optional<ClickRecord> local_last_click;
    std::optional<Instant> local_parent_opened_at;  // by a press on ".."
    std::string local_filter;

    std::string remote_path;
    std::vector<helpers::FileEntry> remote_entries;
    std::set<std::size_t> remote_selection;
    std::optional<std::size_t> remote_anchor;
    std::optional<ClickRecord> remote_last_click;
    std::optional<Instant> remote_parent_opened_at;  // by a press on ".."
    std::string remote_filter;

    PaneSide active_pane = PaneSide::Local;
    bool show_hidden = false;
    helpers::SortColumn sort_column = helpers::SortColumn::Name;
    bool sort_ascending = true;
    std::optional<ContextMenu> context_menu;
    Dialog dialog;

    bool transferring = false;
    float transfer_progress = 0.0f;
    std::uint64_t transfer_done_bytes = 0;
    std::uint64_t transfer_total_bytes = 0;
    std::optional<Instant> transfer_started;
    std::string transfer_text;
    std::vector<std::string> pending_uploads;
    std::optional<Instant> connected_at;
    std::vector<LogEntry> log;

    bool terminal_visible = false;
    std::string terminal_input;
    std::vector<std::string> terminal_history;
    std::optional<std::size_t> history_cursor;
    std::vector<TerminalEntry> terminal_output;
    bool command_running = false;

    bool drag_hover = false;
};

struct App {
    // Where settings, profiles and the session live; set once at start-up.
    std::string config_dir;
    std::vector<Tab> tabs;  // never empty once built
    std::size_t active_tab = 0;
    std::uint64_t next_tab_id = 0;
    Modifiers modifiers;
    std::optional<InstallMode> install_mode;
    ui::AppTheme theme = ui::AppTheme::Dark;
    bool show_bookmarks = true;
    bool show_log = false;
    std::optional<SavedSession> saved_session;
    bool session_saving = false;
};

}  // namespace tidewell::app
