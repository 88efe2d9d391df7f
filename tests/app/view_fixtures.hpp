/*
 * Builds small, fixed model states for the view tests: file entries, profiles, apps with blank
 * tabs, and a connected tab with sample listings on both sides. Each helper returns a fresh value,
 * so a test may change what it gets without affecting any other test.
 */
#pragma once

// Small states for the view tests.

#include <string>
#include <utility>
#include <vector>

#include "ui/app/model/state.hpp"

namespace tidewell::view_fixtures {

// A directory entry sets only its name and the directory flag. Its size, permissions and modified
// time keep the FileEntry defaults, which is why a folder row shows blank cells for them.
inline helpers::FileEntry dir(std::string name) {
    helpers::FileEntry entry;
    entry.name = std::move(name);
    entry.is_dir = true;
    return entry;
}

inline helpers::FileEntry parent_entry() {
    return dir("..");
}

// Files get a fixed modified time and fixed permissions, so tests can match the exact cells of a
// row. The size defaults to zero.
inline helpers::FileEntry file(std::string name, std::uint64_t size = 0) {
    helpers::FileEntry entry;
    entry.name = std::move(name);
    entry.modified = "2024-03-09 14:05";
    entry.permissions = "rw-r--r--";
    entry.size = size;
    return entry;
}

inline app::ConnectionProfile profile(std::string name, std::string host, std::uint16_t port,
                                      std::string username, app::ProfileAuth auth, bool favourite) {
    app::ConnectionProfile p;
    p.name = std::move(name);
    p.host = std::move(host);
    p.port = port;
    p.username = std::move(username);
    p.auth = std::move(auth);
    p.favorite = favourite;
    return p;
}

// Each tab takes the next id from the app's counter, so the ids are distinct and the counter ends
// just past the last one. A count of zero gives an app with no tabs.
inline app::App app_with_tabs(std::size_t count) {
    app::App app;
    for (std::size_t i = 0; i < count; ++i) {
        app::Tab tab;
        tab.tab_id = app.next_tab_id++;
        app.tabs.push_back(std::move(tab));
    }
    return app;
}

// A connected tab; views only test that a session is present, never use it.
inline app::Tab connected_tab() {
    app::Tab tab;
    tab.connection_state = app::ConnectionState::Connected;
    tab.session = std::make_shared<const session::RemoteSession>();
    tab.status = "Connected to example.org";
    tab.remote_path = "/home/user";
    tab.local_entries = {parent_entry(), dir("src"), file("a.txt", 1024)};
    tab.remote_entries = {parent_entry(), dir("docs"), file("notes.txt", 2048)};
    return tab;
}

// The one blank tab is replaced whole, so its tab_id becomes whatever a default Tab holds, not the
// id that app_with_tabs gave it.
inline app::App connected_app() {
    app::App app = app_with_tabs(1);
    app.tabs[0] = connected_tab();
    return app;
}

}  // namespace tidewell::view_fixtures
