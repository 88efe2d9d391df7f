/*
 * Plain value types for the saved tab snapshot that session_file reads and writes. Defaulted
 * equality lets a parsed session be compared with the one in memory.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui/helpers/file_entry.hpp"

namespace tidewell::app {

struct SavedServer {
    std::string host;
    std::uint16_t port = 22;
    std::string username;
    std::string remote_path;

    bool operator==(const SavedServer&) const = default;
};

struct SavedTab {
    // Empty for a tab with no server, which is written as null.
    std::optional<SavedServer> server;
    std::string local_path;
    helpers::SortColumn sort_column = helpers::SortColumn::Name;
    bool sort_ascending = true;

    bool operator==(const SavedTab&) const = default;
};

struct SavedSession {
    std::vector<SavedTab> tabs;
    // An index into tabs as stored; nothing here keeps it below tabs.size().
    std::uint64_t active_tab = 0;

    bool operator==(const SavedSession&) const = default;
};

}  // namespace tidewell::app
