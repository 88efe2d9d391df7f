#pragma once

// Small states for the view tests.

#include <string>
#include <utility>
#include <vector>

#include "ui/app/model/state.hpp"

namespace tidewell::view_fixtures {

inline FileEntry dir(std::string name) {
    FileEntry entry;
    entry.name = std::move(name);
    entry.is_dir = true;
    return entry;
}

inline FileEntry parent_entry() {
    return dir("..");
}

inline FileEntry file(std::string name, std::uint64_t size = 0) {
    FileEntry entry;
    entry.name = std::move(name);
    entry.modified = "2024-03-09 14:05";
    entry.permissions = "rw-r--r--";
    entry.size = size;
    return entry;
}

inline ConnectionProfile profile(std::string name, std::string host, std::uint16_t port,
                                 std::string username, ProfileAuth auth, bool favourite) {
    ConnectionProfile p;
    p.name = std::move(name);
    p.host = std::move(host);
    p.port = port;
    p.username = std::move(username);
    p.auth = std::move(auth);
    p.favorite = favourite;
    return p;
}

inline App app_with_tabs(std::size_t count) {
    App app;
    for (std::size_t i = 0; i < count; ++i) {
        Tab tab;
        tab.tab_id = app.next_tab_id++;
        app.tabs.push_back(std::move(tab));
    }
    return app;
}

// A connected tab; views only test that a session is present, never use it.
inline Tab connected_tab() {
    Tab tab;
    tab.connection_state = ConnectionState::Connected;
    tab.session = std::make_shared<const RemoteSession>();
    tab.status = "Connected to example.org";
    tab.remote_path = "/home/user";
    tab.local_entries = {parent_entry(), dir("src"), file("a.txt", 1024)};
    tab.remote_entries = {parent_entry(), dir("docs"), file("notes.txt", 2048)};
    return tab;
}

inline App connected_app() {
    App app = app_with_tabs(1);
    app.tabs[0] = connected_tab();
    return app;
}

}  // namespace tidewell::view_fixtures
