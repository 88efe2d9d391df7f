#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/helpers/file_entry.hpp"

namespace tidewell {

struct SavedServer {
    std::string host;
    std::uint16_t port = 22;
    std::string username;
    std::string remote_path;

    bool operator==(const SavedServer&) const = default;
};

struct SavedTab {
    std::optional<SavedServer> server;
    std::string local_path;
    SortColumn sort_column = SortColumn::Name;
    bool sort_ascending = true;

    bool operator==(const SavedTab&) const = default;
};

struct SavedSession {
    std::vector<SavedTab> tabs;
    std::uint64_t active_tab = 0;

    bool operator==(const SavedSession&) const = default;
};

// The session in `text`: nothing when it is not a valid session file.
std::optional<SavedSession> parse_session(std::string_view text);
// The exact bytes written for `session`: nothing when a path or name is not valid UTF-8.
std::optional<std::string> session_json(const SavedSession& session);

// Reads "session.json" in `config_dir`; nothing when missing or invalid in any part.
std::optional<SavedSession> load_session(const std::string& config_dir);
// Writes through "session.json.tmp" and a rename; failures are silent.
void save_session(const std::string& config_dir, const SavedSession& session);

}  // namespace tidewell
