/*
 * Tests the smaller panel builders separately from main_view, calling each directly on a bare Tab
 * or log vector. It covers the transfer line and box, the log panel, the terminal panel, the
 * status line and the function-key bar. The checks pin exact strings, colours, clamping and the
 * messages bound to inputs and buttons. Byte sizes throughout are shown in 1024-based units.
 */
#include "ui/app/views/panels_view.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

#include "tests/app/view_fixtures.hpp"
#include "tests/app/view_query.hpp"

namespace tidewell::app {
namespace {

using namespace view_query;
using namespace view_fixtures;
using std::chrono::milliseconds;

// A fixed start instant lets each case choose its elapsed time exactly.
const Instant START = Instant{} + std::chrono::hours(1);

TEST(TransferBoxView, ShowsRateOnlyAfterATenthOfASecond) {
    Tab tab;
    tab.transferring = true;
    tab.transfer_text = "Uploading 2 item(s)...";
    tab.transfer_done_bytes = 1048576;
    tab.transfer_total_bytes = 4194304;
    struct Case {
        std::optional<Instant> started;
        Instant now;
        std::string text;
    };
    // The rate is shown only when a start time exists and more than 100 ms have elapsed, so
    // exactly 100 ms and a clock that runs backwards both fall back to the plain text. At 2000 ms,
    // 1048576 bytes / 2 s = 512.0 KB/s. At 101 ms, 1048576 / 0.101 ≈ 10381940 B/s ≈ 9.9 MB/s.
    const Case cases[] = {
        {std::nullopt, START, "Uploading 2 item(s)..."},
        {START, START + milliseconds(100), "Uploading 2 item(s)..."},
        {START, START - milliseconds(500), "Uploading 2 item(s)..."},
        {START, START + milliseconds(2000), "1.0 MB / 4.0 MB (512.0 KB/s)"},
        {START, START + milliseconds(101), "1.0 MB / 4.0 MB (9.9 MB/s)"},
    };
    for (const Case& c : cases) {
        tab.transfer_started = c.started;
        EXPECT_EQ(transfer_line(tab, c.now), c.text);
    }
    tab.transfer_started = START;
    // UINT64_MAX bytes is 16384.0 PB. Over 0.2 s the true rate would be five times that, but the
    // shown rate saturates at the same 16384.0 PB/s.
    tab.transfer_done_bytes = UINT64_MAX;
    EXPECT_EQ(transfer_line(tab, START + milliseconds(200)), "16384.0 PB / 4.0 MB (16384.0 PB/s)");
}

TEST(TransferBoxView, ProgressBarIsClamped) {
    Tab tab;
    tab.transfer_text = "x";
    // Progress is clamped to [0, 1]: -0.5 shows 0, 3.0 shows 1, and NaN shows 0.
    for (const auto& [progress, shown] :
         {std::pair{-0.5f, 0.0f}, std::pair{0.25f, 0.25f}, std::pair{3.0f, 1.0f},
          std::pair{std::numeric_limits<float>::quiet_NaN(), 0.0f}}) {
        tab.transfer_progress = progress;
        const Element box = transfer_box_view(tab, START);
        const auto bars = all<ui::ProgressBar>(box);
        ASSERT_EQ(bars.size(), 1u);
        EXPECT_EQ(bars[0]->value, shown);
    }
}

TEST(LogPanelView, ShowsTheNewestFiftyNewestFirst) {
    // An empty log, or a hidden panel, yields no panel at all.
    EXPECT_FALSE(log_panel_view({}, true));
    std::vector<LogEntry> log;
    for (int i = 0; i < 51; ++i) {
        // Only entry 50 carries the error flag (the third field), so it is the one drawn red.
        log.push_back({"entry " + std::to_string(i), "2024-01-01 00:00", i == 50});
    }
    EXPECT_FALSE(log_panel_view(log, false));
    const auto panel = log_panel_view(log, true);
    ASSERT_TRUE(panel);
    // Of 51 entries only the newest 50 appear, newest first, each as "[timestamp] message". Entry
    // 0 is dropped and entry 1 comes last, in green.
    const auto lines = all<ui::Text>(*panel);
    ASSERT_EQ(lines.size(), 50u);
    EXPECT_EQ(lines.front()->content, "[2024-01-01 00:00] entry 50");
    EXPECT_EQ(lines.back()->content, "[2024-01-01 00:00] entry 1");
    EXPECT_EQ(lines.front()->color, (ui::Color{0.9f, 0.3f, 0.3f}));
    EXPECT_EQ(lines.back()->color, (ui::Color{0.5f, 0.9f, 0.5f}));
}

TEST(TerminalPanelView, EchoesCommandsAndGuardsEnterWhileRunning) {
    Tab tab;
    tab.terminal_output = {{"ls", "a\nb\n", false}, {"true", "", false}, {"bad", "oops", true}};
    tab.terminal_input = "pwd";
    Element idle = terminal_panel_view(tab);
    // Each command is echoed as "$ cmd" in blue, and its output follows only when it is non-empty,
    // which is why nothing follows "$ true". Error output is red and normal output grey.
    EXPECT_EQ(texts(idle), (std::vector<std::string>{"SSH Terminal", "$ ls", "a\nb\n", "$ true",
                                                     "$ bad", "oops", "Clear"}));
    EXPECT_EQ(text(idle, "oops").color, (ui::Color{0.9f, 0.3f, 0.3f}));
    EXPECT_EQ(text(idle, "a\nb\n").color, (ui::Color{0.8f, 0.8f, 0.8f}));
    EXPECT_EQ(text(idle, "$ ls").color, (ui::Color{0.4f, 0.8f, 1.0f}));
    const TextInput* input = find_input(idle, "$ ");
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->value, "pwd");
    EXPECT_EQ(*input->on_submit, Message{msg::RunCommand{}});
    EXPECT_EQ(input->on_change("ls -l"), Message{msg::TerminalInputChanged{"ls -l"}});

    // While a command runs, the input's placeholder becomes "Running..." and submitting does
    // nothing, but Clear still works.
    tab.command_running = true;
    Element running = terminal_panel_view(tab);
    const TextInput* busy = find_input(running, "Running...");
    ASSERT_NE(busy, nullptr);
    EXPECT_FALSE(busy->on_submit);
    EXPECT_EQ(press_of(running, "Clear"), Message{msg::ClearTerminal{}});
}

TEST(StatusLineView, SummarisesBothPanes) {
    // The list holds the parent entry, one directory and eleven files of 1–11 KB. The parent is
    // not counted, so it shows as 12 items.
    std::vector<helpers::FileEntry> twelve{parent_entry(), dir("d")};
    for (int i = 1; i <= 11; ++i) {
        twelve.push_back(file("f" + std::to_string(i), 1024 * static_cast<std::uint64_t>(i)));
    }
    struct Case {
        std::vector<helpers::FileEntry> local;
        std::set<std::size_t> local_selection;
        std::vector<helpers::FileEntry> remote;
        std::set<std::size_t> remote_selection;
        std::string text;
    };
    // The count is the raw size of the selection, including the parent and the out-of-range index
    // 40, while the size sums only the files: f1 + f2 + f3 = 6.0 KB, and {0,1,2,40} gives 1.0 KB.
    // When the selected bytes total zero, the text reads "(N selected)" instead. 2^50 bytes reads
    // 1.0 PB.
    const Case cases[] = {
        {{}, {}, {}, {}, "Local: 0 items | Remote: 0 items"},
        {{parent_entry()}, {}, {}, {}, "Local: 0 items | Remote: 0 items"},
        {twelve, {2, 3, 4}, {}, {}, "Local: 12 items (3 sel, 6.0 KB) | Remote: 0 items"},
        {twelve, {0}, twelve, {1}, "Local: 12 items (1 selected) | Remote: 12 items (1 selected)"},
        {twelve, {0, 1, 2, 40}, {}, {}, "Local: 12 items (4 sel, 1.0 KB) | Remote: 0 items"},
        {{parent_entry(), file("huge", 1ull << 50)},
         {1},
         {},
         {},
         "Local: 1 items (1 sel, 1.0 PB) | Remote: 0 items"},
    };
    for (const Case& c : cases) {
        Tab tab;
        tab.local_entries = c.local;
        tab.local_selection = c.local_selection;
        tab.remote_entries = c.remote;
        tab.remote_selection = c.remote_selection;
        EXPECT_EQ(status_line_text(tab), c.text);
        EXPECT_TRUE(has_text(status_line_view(tab), c.text));
    }
}

TEST(FunctionKeyBarView, RaisesTheCommandsOfTheActivePane) {
    const std::vector<std::string> labels{"F2 Rename", "F4 Term",  "F5 Copy",
                                          "F6 Move",   "F7 Mkdir", "F8 Delete"};
    const std::vector<Message> remote{msg::ShowRenameRemote{}, msg::ToggleTerminal{},
                                      msg::Download{},         msg::MoveToLocal{},
                                      msg::ShowNewRemoteDir{}, msg::ShowDeleteRemote{}};
    const std::vector<Message> local{msg::ShowRenameLocal{}, msg::ToggleTerminal{},
                                     msg::Upload{},          msg::MoveToRemote{},
                                     msg::ShowNewLocalDir{}, msg::ShowDeleteLocal{}};
    // Both panes share the same six labels, but each key raises the command for the given side.
    // Every button gets an equal portion(1) width.
    for (const auto& [side, expected] :
         {std::pair{PaneSide::Remote, remote}, std::pair{PaneSide::Local, local}}) {
        const Element bar = function_key_bar_view(side);
        EXPECT_EQ(button_labels(bar), labels);
        std::vector<Message> raised;
        for (const Button* b : all<Button>(bar)) {
            raised.push_back(*b->on_press);
            EXPECT_EQ(b->width, ui::portion(1));
        }
        EXPECT_EQ(raised, expected);
    }
}

}  // namespace
}  // namespace tidewell::app
