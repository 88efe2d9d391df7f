/*
 * Builds the application's first state and the tasks it starts with: settings, a first tab, then
 * tabs restored from the session file. Each restored tab gets its local path and sort order back.
 * A tab whose server exactly matches a saved profile loads that profile and starts connecting, so
 * its connect tasks land in the returned Startup through the shared UpdateContext. The final
 * snapshot is kept so the next save can compare against what was loaded.
 */
#include "ui/app/loop/startup.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "ui/app/loop/session_snapshot.hpp"
#include "ui/app/model/form_profile.hpp"
#include "ui/app/persist/profiles_file.hpp"
#include "ui/app/persist/settings_file.hpp"
#include "ui/app/update/local_files.hpp"
#include "ui/app/update/new_tab.hpp"
#include "ui/app/update/update_context.hpp"
#include "ui/helpers/listing.hpp"

namespace tidewell::app {
namespace {

Tab restored_tab(UpdateContext& ctx, const SavedTab& saved) {
    Tab tab = new_tab(ctx);
    std::error_code ec;
    // A saved local path that is no longer a directory is ignored, leaving new_tab's default; the
    // error_code overload keeps a failing check from throwing.
    if (std::filesystem::is_directory(saved.local_path, ec)) {
        tab.local_path = saved.local_path;
    }
    tab.sort_column = saved.sort_column;
    tab.sort_ascending = saved.sort_ascending;
    reload_local(tab);
    if (!saved.server) {
        return tab;
    }
    const SavedServer& server = *saved.server;
    tab.title = server.username + "@" + server.host;
    const auto profile = std::ranges::find_if(tab.form.profiles, [&](const ConnectionProfile& p) {
        return p.host == server.host && p.port == server.port && p.username == server.username;
    });
    // With no profile matching host, port and username all three, the form is only filled in: no
    // connect starts and restore_server stays unset.
    if (profile == tab.form.profiles.end()) {
        tab.form.host = server.host;
        tab.form.port = std::to_string(server.port);
        tab.form.username = server.username;
        return tab;
    }
    // This very profile: another one may carry the same name.
    show_profile(ctx, tab, ConnectionProfile(*profile));
    tab.restore_server = server;
    start_connect(ctx, tab, server.remote_path);
    return tab;
}

}  // namespace

Startup startup(std::string config_dir, const Now& now) {
    Startup result;
    App& app = result.app;
    app.config_dir = std::move(config_dir);
    const Settings settings = load_settings(app.config_dir);
    app.install_mode = settings.install_mode;
    app.theme = settings.theme;
    UpdateContext ctx{app, now, result.tasks};
    app.tabs.push_back(new_tab(ctx));
    if (!app.install_mode) {
        app.tabs.front().dialog = dialog::Welcome{};
    }

    const auto session = load_session(app.config_dir);
    if (session && !session->tabs.empty()) {
        // The dialog of the first tab, such as the welcome dialog on a first run, is kept and
        // moved onto the restored active tab.
        const Dialog first_dialog = app.tabs.front().dialog;
        app.tabs.clear();
        for (const SavedTab& saved : session->tabs) {
            app.tabs.push_back(restored_tab(ctx, saved));
        }
        // The saved index is clamped to the last tab, e.g. active_tab 5 with 3 restored tabs gives
        // 2; tabs is non-empty here because the session had tabs.
        app.active_tab = std::min<std::uint64_t>(session->active_tab, app.tabs.size() - 1);
        app.tabs[app.active_tab].dialog = first_dialog;
    }

    // Taken after every tab is restored, so it matches what was loaded, and only then is session
    // saving switched on.
    app.saved_session = session_snapshot(app);
    app.session_saving = true;
    return result;
}

}  // namespace tidewell::app
