#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui/app/model/state.hpp"
#include "ui/app/views/tree.hpp"

namespace tidewell::app {

// The most entries the log panel lists, newest first.
inline constexpr std::size_t LOG_ROWS_SHOWN = 50;

// The transfer line: byte counts and rate once the transfer has run for more than 0.1 s,
// before that the tab's transfer text.
std::string transfer_line(const Tab& tab, Instant now);

// Text and progress bar of the running transfer.
Element transfer_box_view(const Tab& tab, Instant now);

// The newest log entries, newest first; none while hidden or empty.
std::optional<Element> log_panel_view(const std::vector<LogEntry>& log, bool shown);

// Command history with output, and the command line.
Element terminal_panel_view(const Tab& tab);

// "Local: 12 items (3 sel, 6.0 KB) | Remote: 0 items"
std::string status_line_text(const Tab& tab);
Element status_line_view(const Tab& tab);

// F2 to F8 as buttons, raising the commands of the active pane.
Element function_key_bar_view(PaneSide active_pane);

}  // namespace tidewell::app
