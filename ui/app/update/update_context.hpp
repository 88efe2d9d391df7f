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

namespace tidewell {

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

// Connection, profiles, tabs, theme and install mode.
void handle_form(UpdateContext& ctx, FormMessage message);
// Each returns false for a message it does not handle.
bool handle_connection(UpdateContext& ctx, Message& message);

// Sets the tab connecting and starts the connect task.
void start_connect(UpdateContext& ctx, Tab& tab, std::optional<std::string> start_dir);

// Panes, transfers, dialogs, context menu and terminal.
void handle_pane(UpdateContext& ctx, PaneSide side, PaneMessage message);
bool handle_files(UpdateContext& ctx, Message& message);

// Key bindings.
void handle_key(UpdateContext& ctx, const msg::KeyPressed& key);

// One pane's fields of a tab.
struct PaneRef {
    std::string& path;
    std::vector<FileEntry>& entries;
    std::set<std::size_t>& selection;
    std::optional<std::size_t>& anchor;
    std::optional<ClickRecord>& last_click;
    std::string& filter;
};
PaneRef pane_of(Tab& tab, PaneSide side);

// Selected rows in ascending order, without the ".." row and rows past the end.
std::vector<std::size_t> selected_rows(const PaneRef& pane);

// Pieces the key bindings share with the file handlers.
void open_row(UpdateContext& ctx, Tab& tab, PaneSide side, std::size_t row);
void copy_to_clipboard(UpdateContext& ctx, std::string text);
void start_remote_listing(UpdateContext& ctx, Tab& tab);

}  // namespace tidewell
