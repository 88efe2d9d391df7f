/*
 * Builds the panels and bars below the file panes: the transfer box, log panel, terminal panel,
 * status line and function key bar. Every view only reads the Tab, and times are measured to the
 * given now. transfer_line turns byte counters and the start time into a size, total and rate
 * string; whole_rate first brings the double rate into the unsigned range. The status line
 * summarises each side with summarise, which counts the rows minus ".." and sums the sizes of
 * selected files.
 */
#include "ui/app/views/panels_view.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <utility>

#include "ui/app/views/controls_view.hpp"
#include "ui/helpers/format.hpp"

namespace tidewell::app {

namespace {

// Bytes per second as a whole count: toward zero, saturating at the 64-bit maximum, 0 for
// anything negative or not a number.
std::uint64_t whole_rate(double rate) {
    // Written as !(rate > 0) so that NaN also fails the test, since every comparison with NaN is
    // false. NaN, zero and negative rates therefore all give 0.
    if (!(rate > 0)) {
        return 0;
    }
    // A double at or above 2^64 cannot be converted to uint64 without leaving its range, so it
    // saturates instead. For example, 1e20 returns the maximum.
    if (rate >= 18446744073709551616.0) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    // The conversion truncates toward zero, so 1536.9 becomes 1536.
    return static_cast<std::uint64_t>(rate);
}

// items is the row count without ".."; selection is the formatted suffix written right after "
// items".
struct SideSummary {
    std::size_t items = 0;
    std::string selection;
};

SideSummary summarise(const std::vector<helpers::FileEntry>& entries,
                      const std::set<std::size_t>& selection) {
    std::uint64_t bytes = 0;
    for (const std::size_t index : selection) {
        // Row 0 is ".." and never counts toward the size.
        if (index == 0 || index >= entries.size() || entries[index].is_dir) {
            continue;
        }
        bytes += entries[index].size;
    }
    // The ".." row is subtracted, so 13 entries give 12 items, and an empty listing gives 0
    // instead of wrapping. The count passed on is selection.size(), which includes every selected
    // index.
    return {entries.empty() ? 0 : entries.size() - 1,
            helpers::format_selection_summary(selection.size(), bytes)};
}

}  // namespace

std::string transfer_line(const Tab& tab, Instant now) {
    if (tab.transfer_started) {
        const double elapsed = std::chrono::duration<double>(now - *tab.transfer_started).count();
        // Waiting for 0.1 s keeps the rate from dividing by a near-zero time. For example,
        // 2,000,000 bytes after 0.5 s gives 4,000,000 bytes/s before formatting.
        if (elapsed > 0.1) {
            const double rate = static_cast<double>(tab.transfer_done_bytes) / elapsed;
            return helpers::format_size(tab.transfer_done_bytes) + " / " +
                   helpers::format_size(tab.transfer_total_bytes) + " (" +
                   helpers::format_size(whole_rate(rate)) + "/s)";
        }
    }
    // Reached when there is no start time yet or the transfer is younger than 0.1 s.
    return tab.transfer_text;
}

Element transfer_box_view(const Tab& tab, Instant now) {
    // NaN is mapped to 0 first, because std::clamp returns NaN when given NaN. Other values are
    // clamped, so 1.3 becomes 1.0 and -0.2 becomes 0.
    const float progress =
        std::isnan(tab.transfer_progress) ? 0.0f : std::clamp(tab.transfer_progress, 0.0f, 1.0f);
    return Container{
        .content = Column{.children = {ui::Text{.content = transfer_line(tab, now), .size = 12},
                                       ui::ProgressBar{.value = progress, .height = 12}},
                          .spacing = 4,
                          .width = ui::fill()},
        .padding = ui::Padding{6, 12},
        .width = ui::fill(),
    };
}

std::optional<Element> log_panel_view(const std::vector<LogEntry>& log, bool shown) {
    if (!shown || log.empty()) {
        return std::nullopt;
    }
    std::vector<Element> rows;
    const std::size_t count = std::min(log.size(), LOG_ROWS_SHOWN);
    rows.reserve(count);
    // Walks back from the last (newest) entry. With 120 entries, it shows entries 119 down to 70.
    for (auto entry = log.rbegin(); entry != log.rbegin() + static_cast<std::ptrdiff_t>(count);
         ++entry) {
        rows.push_back(ui::Text{
            .content = "[" + entry->time + "] " + entry->message,
            .size = 11,
            .color = entry->is_error ? text_color::LOG_ERROR : text_color::LOG_OK,
        });
    }
    // The list scrolls inside a fixed height of 120 px.
    return Container{
        .content = Scrollable{.content = Column{.children = std::move(rows),
                                                .spacing = 2,
                                                .padding = ui::Padding{6},
                                                .width = ui::fill()},
                              .height = ui::px(120)},
        .style = ui::StyleRole::LogPanel,
        .width = ui::fill(),
    };
}

Element terminal_panel_view(const Tab& tab) {
    std::vector<Element> lines;
    for (const TerminalEntry& entry : tab.terminal_output) {
        lines.push_back(ui::Text{.content = "$ " + entry.command,
                                 .size = 12,
                                 .color = text_color::TERMINAL_COMMAND,
                                 .monospace = true});
        // Each command always gets its own line, while its output gets a line only when it is
        // non-empty.
        if (!entry.output.empty()) {
            lines.push_back(ui::Text{
                .content = entry.output,
                .size = 11,
                .color = entry.is_error ? text_color::TERMINAL_ERROR : text_color::TERMINAL_OUTPUT,
                .wrap = true,
                .monospace = true});
        }
    }
    std::optional<Message> submit;
    // While a command runs, on_submit stays empty so pressing Enter sends nothing, and the
    // placeholder reads "Running...".
    if (!tab.command_running) {
        submit = msg::RunCommand{};
    }
    Element command_line = Row{
        .children = {TextInput{.value = tab.terminal_input,
                               .placeholder = tab.command_running ? "Running..." : "$ ",
                               .on_change = [](std::string text) -> Message {
                                   return msg::TerminalInputChanged{std::move(text)};
                               },
                               .on_submit = std::move(submit),
                               .size = 12,
                               .padding = ui::Padding{4},
                               .accessible_name = "Command"},
                     text_button("Clear", 11, ui::Padding{5, 10}, msg::ClearTerminal{})},
        .spacing = 4,
        .width = ui::fill(),
        .align_y = ui::Align::Center,
    };
    return Container{
        .content = Column{.children = {ui::Text{.content = "SSH Terminal", .size = 12},
                                       Scrollable{.content = Column{.children = std::move(lines),
                                                                    .spacing = 2,
                                                                    .padding = ui::Padding{6},
                                                                    .width = ui::fill()},
                                                  .height = ui::px(150),
                                                  .stick_to_end = true},
                                       std::move(command_line)},
                          .spacing = 4,
                          .padding = ui::Padding{6},
                          .width = ui::fill()},
        .style = ui::StyleRole::TerminalPanel,
        .width = ui::fill(),
    };
}

std::string status_line_text(const Tab& tab) {
    const SideSummary local = summarise(tab.local_entries, tab.local_selection);
    const SideSummary remote = summarise(tab.remote_entries, tab.remote_selection);
    // For example, "Local: 12 items" followed by the local suffix, then " | Remote: " with the
    // same parts for the remote side.
    return "Local: " + std::to_string(local.items) + " items" + local.selection +
           " | Remote: " + std::to_string(remote.items) + " items" + remote.selection;
}

Element status_line_view(const Tab& tab) {
    return Container{
        .content = ui::Text{.content = status_line_text(tab), .size = 12, .status = true},
        .style = ui::StyleRole::StatusLine,
        .padding = ui::Padding{4, 12},
        .width = ui::fill()};
}

Element function_key_bar_view(PaneSide active_pane) {
    const bool remote = active_pane == PaneSide::Remote;
    // Each key sends the command for the active pane; F4 toggles the terminal on either side. On
    // the remote pane F5 downloads, on the local pane it uploads.
    const std::pair<const char*, Message> keys[] = {
        {"F2 Rename", remote ? Message{msg::ShowRenameRemote{}} : Message{msg::ShowRenameLocal{}}},
        {"F4 Term", msg::ToggleTerminal{}},
        {"F5 Copy", remote ? Message{msg::Download{}} : Message{msg::Upload{}}},
        {"F6 Move", remote ? Message{msg::MoveToLocal{}} : Message{msg::MoveToRemote{}}},
        {"F7 Mkdir", remote ? Message{msg::ShowNewRemoteDir{}} : Message{msg::ShowNewLocalDir{}}},
        {"F8 Delete", remote ? Message{msg::ShowDeleteRemote{}} : Message{msg::ShowDeleteLocal{}}},
    };
    std::vector<Element> buttons;
    for (const auto& [label, message] : keys) {
        // Unlike the transfer buttons, these always carry their message and are never gated on
        // idleness or selection.
        Button button = text_button(label, 11, ui::Padding{4, 8}, message);
        // Giving each button portion(1) splits the row into six equal shares.
        button.width = ui::portion(1);
        buttons.push_back(std::move(button));
    }
    return Container{
        .content = Row{.children = std::move(buttons), .spacing = 2, .width = ui::fill()},
        .style = ui::StyleRole::FunctionKeyBar,
        .width = ui::fill()};
}

}  // namespace tidewell::app
