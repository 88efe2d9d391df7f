// Connection form, connect and disconnect, profiles, tabs, theme and install mode.

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>

#include "core/base/overloaded.hpp"
#include "core/platform/paths.hpp"
#include "ui/app/model/form_profile.hpp"
#include "ui/app/persist/profiles_file.hpp"
#include "ui/app/persist/settings_file.hpp"
#include "ui/app/update/new_tab.hpp"
#include "ui/app/update/update_context.hpp"
#include "ui/helpers/listing.hpp"

namespace tidewell::app {
namespace {

std::string in_quotes(const std::string& name) {
    return "\"" + name + "\"";
}

// One profile list for the whole window: `edit` is applied to the profiles file as it is now
// (another tab may have written it since this one read it), the result is written and every
// tab's form shows it. The lists stay changed whether or not the file could be written.
// The passwords go to the keyring on a worker once the file no longer holds any; `save`
// numbers the result the tab reports on (0: none). An edit that returns false changed
// nothing, and nothing is written.
//
// A file that exists but cannot be read whole (an editor's half-written file, a folder, no
// permission) is not the user's list: writing over it would drop every profile it holds, and
// the keyring task would then delete their passwords. The change is then made to the lists
// shown only, and nothing is written or deleted.
template <typename Edit>
void change_profiles(UpdateContext& ctx, const Tab& tab, std::uint64_t save, Edit&& edit) {
    std::optional<std::vector<ConnectionProfile>> on_disk = reread_profiles(ctx.app.config_dir);
    const bool whole = on_disk.has_value();
    std::vector<ConnectionProfile> profiles = whole ? std::move(*on_disk) : tab.form.profiles;
    // A file that could not be written still names the keyring's old entries: the keyring
    // stays as it is too.
    if (edit(profiles) && whole && save_profiles(ctx.app.config_dir, profiles)) {
        ctx.start(task::SavePasswords{tab.tab_id, save, profiles});
    }
    for (Tab& each : ctx.app.tabs) {
        each.form.profiles = profiles;
    }
}

// A connect needs the keyring's answer first while a read runs for a login the form still
// names with an empty password field.
bool awaits_keyring(const Tab& tab) {
    if (!tab.password_lookup) {
        return false;
    }
    return std::ranges::any_of(keyring_logins(tab.form), [&](const platform::SecretLogin& login) {
        return std::ranges::find(tab.password_lookup->logins, login) !=
               tab.password_lookup->logins.end();
    });
}

// The profile named `name` shown in the form, its passwords read from the keyring.
void show_profile(UpdateContext& ctx, Tab& tab, const std::string& name) {
    const auto found = std::ranges::find(tab.form.profiles, name, &ConnectionProfile::name);
    if (found != tab.form.profiles.end()) {
        show_profile(ctx, tab, ConnectionProfile(*found));
    }
}

// The saved remote directory of a restored tab, while the form still names its server.
std::optional<std::string> restored_start_dir(const Tab& tab) {
    if (!tab.restore_server) {
        return std::nullopt;
    }
    const SavedServer& server = *tab.restore_server;
    if (server.host == tab.form.host && std::to_string(server.port) == tab.form.port &&
        server.username == tab.form.username) {
        return server.remote_path;
    }
    return std::nullopt;
}

void remember_profile(UpdateContext& ctx, const Tab& tab) {
    change_profiles(ctx, tab, 0, [&](std::vector<ConnectionProfile>& profiles) {
        ConnectionProfile fresh = profile_from_form(tab.form, user_at_host(tab.form));
        const auto same_server = std::ranges::find_if(profiles, [&](const ConnectionProfile& p) {
            return p.host == fresh.host && p.username == fresh.username && p.port == fresh.port;
        });
        if (same_server != profiles.end()) {
            same_server->auth = std::move(fresh.auth);
            same_server->jump_host = std::move(fresh.jump_host);
        } else {
            profiles.push_back(std::move(fresh));
        }
        return true;
    });
}

void session_opened(UpdateContext& ctx, msg::SessionOpened& opened) {
    Tab* tab = ctx.tab_by_id(opened.tab_id);
    // A session of a superseded attempt (reconnected, disconnected or closed meanwhile) is
    // closed on a worker: closing waits on the connection's I/O.
    if (tab == nullptr || opened.attempt != tab->connect_attempt) {
        ctx.start(task::CloseSession{std::move(opened.session), std::nullopt});
        return;
    }
    if (tab->session) {
        ctx.start(task::CloseSession{std::move(tab->session), std::nullopt});
    }
    tab->restore_server.reset();
    tab->title = user_at_host(tab->form);
    tab->status = "Connected to " + tab->form.host;
    tab->connection_state = ConnectionState::Connected;
    tab->session = std::move(opened.session);
    std::vector<helpers::FileEntry> rows =
        helpers::entries_from_remote(opened.entries, tab->show_hidden);
    helpers::sort_entries(rows, tab->sort_column, tab->sort_ascending);
    // Another server: nothing selected there carries over, even in a folder of the same name.
    tab->remote_path.clear();
    replace_entries(*tab, PaneSide::Remote, std::move(opened.home), std::move(rows));
    tab->connected_at = ctx.now.steady;
    remember_profile(ctx, *tab);
}

void disconnect(UpdateContext& ctx) {
    Tab& tab = ctx.active();
    session::SessionPtr session = std::move(tab.session);
    tab.session.reset();
    // A connect still under way ends here too: its late result is dropped.
    ++tab.connect_attempt;
    tab.waiting_connect.reset();
    tab.restore_server.reset();
    tab.connection_state = ConnectionState::Disconnected;
    tab.status = "Disconnecting...";
    tab.remote_entries.clear();
    tab.connected_at.reset();
    tab.terminal_output.clear();
    tab.terminal_input.clear();
    tab.terminal_history.clear();
    tab.history_cursor.reset();
    tab.terminal_visible = false;
    if (session) {
        ctx.start(task::CloseSession{std::move(session), tab.tab_id, tab.connect_attempt});
    }
}

void add_tab(App& app, Tab tab) {
    app.tabs.push_back(std::move(tab));
    app.active_tab = app.tabs.size() - 1;
}

void close_tab(UpdateContext& ctx, std::size_t index) {
    App& app = ctx.app;
    if (index >= app.tabs.size()) {
        return;
    }
    session::SessionPtr session = std::move(app.tabs[index].session);
    const ListedProfiles listed = listed_profiles(app);
    app.tabs.erase(app.tabs.begin() + static_cast<std::ptrdiff_t>(index));
    if (session) {
        ctx.start(task::CloseSession{std::move(session), std::nullopt});
    }
    if (app.tabs.empty()) {
        add_tab(app, new_tab(ctx, listed));
    } else if (app.active_tab >= app.tabs.size()) {
        app.active_tab = app.tabs.size() - 1;
    }
}

void confirm_save_connection(UpdateContext& ctx) {
    Tab& tab = ctx.active();
    const auto* open = std::get_if<dialog::SaveConnectionDialog>(&tab.dialog);
    if (open != nullptr && !open->name.empty()) {
        const std::string name = open->name;
        // Its keyring result says whether the password was kept (PasswordsSaved).
        change_profiles(
            ctx, tab, ++tab.password_saves, [&](std::vector<ConnectionProfile>& profiles) {
                ConnectionProfile profile = profile_from_form(tab.form, name);
                const auto same_name = std::ranges::find(profiles, name, &ConnectionProfile::name);
                if (same_name != profiles.end()) {
                    *same_name = std::move(profile);
                } else {
                    profiles.push_back(std::move(profile));
                }
                return true;
            });
        tab.status = "Saved connection " + in_quotes(name);
    }
    close_dialog(tab);
}

void choose_install(UpdateContext& ctx) {
    ctx.app.install_mode = InstallMode::Installed;
    save_settings(ctx.app.config_dir, ctx.app.install_mode, ctx.app.theme);
    ctx.start(task::Install{});
}

void set_install_mode(UpdateContext& ctx, bool installed) {
    if (installed) {
        choose_install(ctx);
        return;
    }
    const auto before = ctx.app.install_mode;
    ctx.app.install_mode = InstallMode::Portable;
    save_settings(ctx.app.config_dir, ctx.app.install_mode, ctx.app.theme);
    if (before == InstallMode::Installed) {
        ctx.start(task::Uninstall{});
    }
}

void report_install(Tab& tab, const Result<std::string>& result, const char* failed) {
    tab.status = result ? *result : failed + result.error();
}

std::optional<std::string> key_dialog_start() {
    const auto home = platform::home_dir();
    if (!home) {
        return std::nullopt;
    }
    return (std::filesystem::path(*home) / ".ssh").string();
}

void delete_profile(UpdateContext& ctx, const std::string& name) {
    change_profiles(ctx, ctx.active(), 0, [&](std::vector<ConnectionProfile>& profiles) {
        std::erase_if(profiles, [&](const ConnectionProfile& p) { return p.name == name; });
        return true;
    });
    Tab& tab = ctx.active();
    if (tab.form.selected_profile == name) {
        tab.form.selected_profile.reset();
    }
    tab.status = "Deleted profile " + in_quotes(name);
}

void toggle_favorite(UpdateContext& ctx, const std::string& name) {
    std::optional<bool> now_favorite;
    change_profiles(ctx, ctx.active(), 0, [&](std::vector<ConnectionProfile>& profiles) {
        const auto found = std::ranges::find(profiles, name, &ConnectionProfile::name);
        if (found == profiles.end()) {
            return false;
        }
        found->favorite = !found->favorite;
        now_favorite = found->favorite;
        return true;
    });
    if (now_favorite) {
        ctx.active().status = (*now_favorite ? "Favorited " : "Unfavorited ") + in_quotes(name);
    }
}

void handle_form(UpdateContext& ctx, FormMessage message) {
    Tab& tab = ctx.active();
    ConnectionForm& form = tab.form;
    std::visit(Overloaded{
                   [&](form::HostChanged& m) { form.host = std::move(m.text); },
                   [&](form::PortChanged& m) { form.port = std::move(m.text); },
                   [&](form::UsernameChanged& m) { form.username = std::move(m.text); },
                   [&](form::PasswordChanged& m) { form.password = std::move(m.text); },
                   [&](form::AuthMethodSelected& m) { form.auth_method = m.method; },
                   [&](form::KeyPathChanged& m) { form.key_path = std::move(m.text); },
                   [&](form::KeyPassphraseChanged& m) { form.key_passphrase = std::move(m.text); },
                   [&](form::BrowseKeyFile& m) {
                       ctx.start(task::PickKeyFile{key_dialog_start(), m.field});
                   },
                   [&](form::KeyFilePicked& m) {
                       if (m.path) {
                           (m.field == KeyField::Jump ? form.jump_key_path : form.key_path) =
                               std::move(*m.path);
                       }
                   },
                   [&](form::JumpEnabledToggled& m) { form.jump_enabled = m.enabled; },
                   [&](form::JumpHostChanged& m) { form.jump_host = std::move(m.text); },
                   [&](form::JumpPortChanged& m) { form.jump_port = std::move(m.text); },
                   [&](form::JumpUsernameChanged& m) { form.jump_username = std::move(m.text); },
                   [&](form::JumpPasswordChanged& m) { form.jump_password = std::move(m.text); },
                   [&](form::JumpAuthMethodSelected& m) { form.jump_auth_method = m.method; },
                   [&](form::JumpKeyPathChanged& m) { form.jump_key_path = std::move(m.text); },
                   [&](form::JumpKeyPassphraseChanged& m) {
                       form.jump_key_passphrase = std::move(m.text);
                   },
                   [&](form::Connect&) { start_connect(ctx, tab, restored_start_dir(tab)); },
                   [&](form::ResetForm&) {
                       form = default_form(ctx, tab.tab_id, form.profiles);
                       tab.password_lookup.reset();
                   },
                   [&](form::SelectProfile& m) { show_profile(ctx, tab, m.name); },
                   [&](form::ConnectProfile& m) {
                       App& app = ctx.app;
                       if (tab.connection_state == ConnectionState::Connected) {
                           Tab fresh = new_tab(ctx, listed_profiles(app));
                           fresh.form.profiles = tab.form.profiles;
                           add_tab(app, std::move(fresh));
                       }
                       show_profile(ctx, ctx.active(), m.name);
                       dispatch(ctx, msg::Form{form::Connect{}});
                   },
                   [&](form::DeleteProfile& m) { delete_profile(ctx, m.name); },
                   [&](form::ToggleFavorite& m) { toggle_favorite(ctx, m.name); },
               },
               message);
}

}  // namespace

void show_profile(UpdateContext& ctx, Tab& tab, const ConnectionProfile& profile) {
    load_profile_into_form(tab.form, profile);
    std::vector<platform::SecretLogin> logins = keyring_logins(tab.form);
    if (logins.empty()) {
        tab.password_lookup.reset();
        return;
    }
    // A read still under way for an earlier profile is superseded: its result is dropped.
    tab.password_lookup = PasswordLookup{++tab.password_lookups, logins};
    ctx.start(task::LoadPasswords{tab.tab_id, tab.password_lookup->id, std::move(logins)});
}

void start_connect(UpdateContext& ctx, Tab& tab, std::optional<std::string> start_dir) {
    tab.connection_state = ConnectionState::Connecting;
    ++tab.connect_attempt;
    if (awaits_keyring(tab)) {
        tab.status = "Reading the saved password from the system keyring...";
        tab.waiting_connect = WaitingConnect{std::move(start_dir)};
        return;
    }
    tab.waiting_connect.reset();
    tab.status = "Connecting to " + tab.form.host + ":" + tab.form.port + "...";
    ctx.start(task::Connect{tab.tab_id, connect_params_from_form(tab.form), std::move(start_dir),
                            tab.connect_attempt});
}

void on(UpdateContext& ctx, msg::Form& m) {
    handle_form(ctx, std::move(m.message));
}

void on(UpdateContext& ctx, msg::Disconnect&) {
    disconnect(ctx);
}

void on(UpdateContext& ctx, msg::SessionOpened& m) {
    session_opened(ctx, m);
}

void on(UpdateContext& ctx, msg::ConnectFailed& m) {
    Tab* tab = ctx.tab_by_id(m.tab_id);
    // A failure of a superseded attempt must not turn a connected tab into a failed one.
    if (tab != nullptr && m.attempt == tab->connect_attempt) {
        tab->connection_state = ConnectionState::Disconnected;
        tab->status = "Failed: " + m.error;
    }
}

void on(UpdateContext& ctx, msg::PasswordsLoaded& m) {
    Tab* tab = ctx.tab_by_id(m.tab_id);
    if (tab == nullptr || !tab->password_lookup || tab->password_lookup->id != m.lookup) {
        return;
    }
    tab->password_lookup.reset();
    // Only into a field still empty under the login it was read for: what the user typed
    // or chose meanwhile wins.
    const std::vector<platform::SecretLogin> wanted = keyring_logins(tab->form);
    for (StoredPassword& stored : m.found) {
        if (std::ranges::find(wanted, stored.login) != wanted.end()) {
            (stored.login.role == platform::SecretRole::Jump ? tab->form.jump_password
                                                             : tab->form.password) =
                std::move(stored.password);
        }
    }
    if (tab->waiting_connect && tab->connection_state == ConnectionState::Connecting) {
        // Without a password from the keyring the connect goes ahead as typed, as it would
        // with no keyring at all; the server's refusal says what is missing.
        std::optional<std::string> start_dir = std::move(tab->waiting_connect->start_dir);
        start_connect(ctx, *tab, std::move(start_dir));
    }
}

void on(UpdateContext& ctx, msg::PasswordsSaved& m) {
    Tab* tab = ctx.tab_by_id(m.tab_id);
    // Only the tab's latest explicit save reports: an earlier one's outcome is stale.
    if (tab != nullptr && m.save != 0 && m.save == tab->password_saves &&
        m.outcome.password_not_kept) {
        // An explicit save that silently dropped the password would surprise at the next
        // connect; say so instead.
        tab->status = std::string(PASSWORD_NOT_KEPT_STATUS);
    }
}

void on(UpdateContext& ctx, msg::DisconnectFinished& m) {
    Tab* tab = ctx.tab_by_id(m.tab_id);
    // A connect started since the disconnect owns the status line ("Connecting to ...").
    if (tab != nullptr && m.attempt == tab->connect_attempt) {
        tab->status = "Disconnected";
    }
}

void on(UpdateContext& ctx, msg::ShowSaveConnection&) {
    Tab& tab = ctx.active();
    if (tab.connection_state == ConnectionState::Connected) {
        tab.dialog = dialog::SaveConnectionDialog{user_at_host(tab.form)};
    }
}

void on(UpdateContext& ctx, msg::SaveConnectionNameChanged& m) {
    if (auto* open = std::get_if<dialog::SaveConnectionDialog>(&ctx.active().dialog)) {
        open->name = std::move(m.text);
    }
}

void on(UpdateContext& ctx, msg::ConfirmSaveConnection&) {
    confirm_save_connection(ctx);
}

void on(UpdateContext& ctx, msg::CancelSaveConnection&) {
    close_dialog(ctx.active());
}

void on(UpdateContext& ctx, msg::NewTab&) {
    add_tab(ctx.app, new_tab(ctx, listed_profiles(ctx.app)));
}

void on(UpdateContext& ctx, msg::CloseTab& m) {
    close_tab(ctx, m.index);
}

void on(UpdateContext& ctx, msg::SelectTab& m) {
    if (m.index < ctx.app.tabs.size()) {
        ctx.app.active_tab = m.index;
    }
}

void on(UpdateContext& ctx, msg::NextTab&) {
    ctx.app.active_tab = (ctx.app.active_tab + 1) % ctx.app.tabs.size();
}

void on(UpdateContext& ctx, msg::PrevTab&) {
    App& app = ctx.app;
    app.active_tab = app.active_tab == 0 ? app.tabs.size() - 1 : app.active_tab - 1;
}

void on(UpdateContext& ctx, msg::SetTheme& m) {
    ctx.app.theme = m.theme;
    save_theme(ctx.app.config_dir, m.theme);
    close_dialog(ctx.active());
}

void on(UpdateContext& ctx, msg::ChoosePortable&) {
    ctx.app.install_mode = InstallMode::Portable;
    save_settings(ctx.app.config_dir, ctx.app.install_mode, ctx.app.theme);
    close_dialog(ctx.active());
}

void on(UpdateContext& ctx, msg::ChooseInstall&) {
    choose_install(ctx);
    close_dialog(ctx.active());
}

void on(UpdateContext& ctx, msg::SetInstallMode& m) {
    set_install_mode(ctx, m.installed);
}

void on(UpdateContext& ctx, msg::InstallFinished& m) {
    report_install(ctx.active(), m.result, "Install failed: ");
}

void on(UpdateContext& ctx, msg::UninstallFinished& m) {
    report_install(ctx.active(), m.result, "Uninstall failed: ");
}

void on(UpdateContext& ctx, msg::OpenSettings&) {
    ctx.active().dialog = dialog::SettingsDialog{};
}

void on(UpdateContext& ctx, msg::CloseDialog&) {
    close_dialog(ctx.active());
}

void on(UpdateContext& ctx, msg::ToggleBookmarks&) {
    ctx.app.show_bookmarks = !ctx.app.show_bookmarks;
}

void on(UpdateContext& ctx, msg::ToggleLog&) {
    ctx.app.show_log = !ctx.app.show_log;
}

}  // namespace tidewell::app
