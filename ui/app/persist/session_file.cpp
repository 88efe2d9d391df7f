/*
 * Reads and writes the tab snapshot in "session.json" in the configuration folder. parse_session
 * accepts a session only when every tab and every field is valid, and session_json builds the
 * matching ordered JSON so that a written file parses back the same. Sort columns are stored by
 * name through one table, whose order must follow the SortColumn enum. save_session gives the file
 * owner-only access.
 */
#include "ui/app/persist/session_file.hpp"

#include <array>

#include "ui/app/persist/config_file_io.hpp"
#include "ui/app/persist/profiles_file.hpp"
#include "ui/app/persist/strict_json.hpp"

namespace tidewell::app {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Stored names in enum order.
constexpr std::array<std::string_view, 4> SORT_COLUMN_NAMES = {"Name", "Size", "Modified",
                                                               "Permissions"};

// Indexes outside the table are written as "Name", so writing a column never fails.
std::string_view sort_column_name(helpers::SortColumn column) {
    auto index = static_cast<std::size_t>(column);
    return index < SORT_COLUMN_NAMES.size() ? SORT_COLUMN_NAMES[index] : SORT_COLUMN_NAMES[0];
}

// Matches exactly and case-sensitively by table position, so "Modified" gives enum value 2. An
// unknown name rejects the tab, and with it the whole session.
std::optional<helpers::SortColumn> sort_column_from_name(std::string_view name) {
    for (std::size_t i = 0; i < SORT_COLUMN_NAMES.size(); ++i) {
        if (SORT_COLUMN_NAMES[i] == name) {
            return static_cast<helpers::SortColumn>(i);
        }
    }
    return std::nullopt;
}

std::string session_path(const std::string& config_dir) {
    return config_dir + "/session.json";
}

// A required text field of `object`.
std::optional<std::string> required_text(const json& object, const char* key) {
    const json* value = find_key(object, key);
    return value ? text_value(*value) : std::nullopt;
}

// Every field is required. A port above 65535, or a negative one, fails through port_value: port
// 70000, for example, drops the whole session.
std::optional<SavedServer> read_server(const json& value) {
    if (!value.is_object()) {
        return std::nullopt;
    }
    auto host = required_text(value, "host");
    const json* port_json = find_key(value, "port");
    auto port = port_json ? port_value(*port_json) : std::nullopt;
    auto username = required_text(value, "username");
    auto remote_path = required_text(value, "remote_path");
    if (!host || !port || !username || !remote_path) {
        return std::nullopt;
    }
    return SavedServer{std::move(*host), *port, std::move(*username), std::move(*remote_path)};
}

std::optional<SavedTab> read_tab(const json& value) {
    if (!value.is_object()) {
        return std::nullopt;
    }
    SavedTab tab;
    // A missing or null server means a local tab. A malformed server rejects the tab rather than
    // turning it into a local one.
    if (const json* server = find_key(value, "server"); server && !server->is_null()) {
        tab.server = read_server(*server);
        if (!tab.server) {
            return std::nullopt;
        }
    }
    auto local_path = required_text(value, "local_path");
    auto column_name = required_text(value, "sort_column");
    auto column = column_name ? sort_column_from_name(*column_name) : std::nullopt;
    const json* ascending_json = find_key(value, "sort_ascending");
    auto ascending = ascending_json ? bool_value(*ascending_json) : std::nullopt;
    if (!local_path || !column || !ascending) {
        return std::nullopt;
    }
    tab.local_path = std::move(*local_path);
    tab.sort_column = *column;
    tab.sort_ascending = *ascending;
    return tab;
}

}  // namespace

std::optional<SavedSession> parse_session(std::string_view text) {
    auto json = parse_strict_json(text);
    if (!json || !json->is_object()) {
        return std::nullopt;
    }
    const nlohmann::json* tabs = find_key(*json, "tabs");
    const nlohmann::json* active = find_key(*json, "active_tab");
    if (!tabs || !tabs->is_array() || !active) {
        return std::nullopt;
    }
    // Any unsigned integer passes, and -0 passes as 0. Nothing here compares active_tab with the
    // number of tabs.
    auto active_tab = unsigned_value(*active);
    if (!active_tab) {
        return std::nullopt;
    }
    SavedSession session;
    session.active_tab = *active_tab;
    session.tabs.reserve(tabs->size());
    // One bad tab fails the whole parse, so a session is used complete or not at all.
    for (const auto& value : *tabs) {
        auto tab = read_tab(value);
        if (!tab) {
            return std::nullopt;
        }
        session.tabs.push_back(std::move(*tab));
    }
    return session;
}

// Keys are written in a fixed order, and a local tab gets an explicit null server, which read_tab
// treats like a missing key. Nothing comes back when a text is not valid UTF-8.
std::optional<std::string> session_json(const SavedSession& session) {
    ordered_json tabs = ordered_json::array();
    for (const auto& tab : session.tabs) {
        ordered_json entry;
        if (tab.server) {
            ordered_json server;
            server["host"] = tab.server->host;
            server["port"] = tab.server->port;
            server["username"] = tab.server->username;
            server["remote_path"] = tab.server->remote_path;
            entry["server"] = std::move(server);
        } else {
            entry["server"] = nullptr;
        }
        entry["local_path"] = tab.local_path;
        entry["sort_column"] = sort_column_name(tab.sort_column);
        entry["sort_ascending"] = tab.sort_ascending;
        tabs.push_back(std::move(entry));
    }
    ordered_json json;
    json["tabs"] = std::move(tabs);
    json["active_tab"] = session.active_tab;
    return pretty_json(json);
}

// A missing, unreadable or invalid file gives the same empty result.
std::optional<SavedSession> load_session(const std::string& config_dir) {
    auto text = read_whole_file(session_path(config_dir));
    if (!text) {
        return std::nullopt;
    }
    return parse_session(*text);
}

void save_session(const std::string& config_dir, const SavedSession& session) {
    // Failures stay silent: the caller tries again at the next change of the snapshot.
    // The file names the user's servers, accounts and folders: private like the profiles.
    (void)create_directories(config_dir);
    // When the dump fails, nothing is written and the previous file stays.
    if (auto text = session_json(session)) {
        (void)replace_file(session_path(config_dir), *text, FileAccess::OwnerOnly);
    }
}

}  // namespace tidewell::app
