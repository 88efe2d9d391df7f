/*
 * Turns the live tabs into the SavedSession the session file stores: for each tab its server,
 * local path and sort settings, plus the index of the active tab.
 */
#include "ui/app/loop/session_snapshot.hpp"

#include "ui/app/model/form_profile.hpp"

namespace tidewell::app {
namespace {

std::optional<SavedServer> saved_server(const Tab& tab) {
    if (tab.connection_state == ConnectionState::Connected && tab.session) {
        return SavedServer{tab.form.host, port_or_default(tab.form.port), tab.form.username,
                           tab.remote_path};
    }
    // A tab that is not connected with a session keeps the server it was restored with, if any, so
    // a reconnect still in progress survives the next snapshot.
    return tab.restore_server;
}

}  // namespace

SavedSession session_snapshot(const App& app) {
    SavedSession session;
    session.active_tab = app.active_tab;
    for (const Tab& tab : app.tabs) {
        session.tabs.push_back(
            {saved_server(tab), tab.local_path, tab.sort_column, tab.sort_ascending});
    }
    return session;
}

}  // namespace tidewell::app
