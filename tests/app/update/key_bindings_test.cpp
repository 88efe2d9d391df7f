/*
 * Tests for the keyboard shortcuts of the update step, driven through the fixture's key helper.
 * Most bindings sit in one table, each row with an optional setup, the active pane, the key, the
 * modifiers and a check. Before each row the whole app is restored from a copy taken after SetUp,
 * so rows cannot affect one another. The later tests cover sequences a single row cannot: repeated
 * Shift+Down, Escape order between a menu and a dialog, an unconnected tab and an empty directory.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "tests/app/app_fixture.hpp"

namespace tidewell::testing {
namespace {

namespace fs = std::filesystem;

// Short builders for the two key kinds the table uses.
app::Key named(app::NamedKey k) {
    return app::key::Named{k};
}
app::Key chr(const char* text) {
    return app::key::Character{text};
}
// Modifier sets for the table; key() records them in app.modifiers, which each row checks.
constexpr app::Modifiers NONE{};
constexpr app::Modifiers SHIFT{.shift = true};
constexpr app::Modifiers CTRL{.ctrl = true};
constexpr app::Modifiers CTRL_SHIFT{.shift = true, .ctrl = true};

// A connected tab: local pane with ".." + d1 + f1..f4, remote pane with ".." + sub + r1 + r2.
class KeyBindings : public AppFixture {
  protected:
    // Tab 0 is connected. Tab 1 is opened after the connect, so it stays unconnected;
    // NothingInATabThatIsNotConnected uses it. Tab 0 is selected again before navigating. Rows are
    // local 0 "..", 1 d1, 2..5 f1..f4, and remote 0 "..", 1 sub, 2 r1, 3 r2.
    void SetUp() override {
        AppFixture::SetUp();
        work = in_home("work").string();
        fs::create_directories(work + "/d1");
        for (const char* name : {"f1", "f2", "f3", "f4"}) {
            touch(fs::path(work) / name);
        }
        connect("example.org", "ann", {dir("sub"), file("r1"), file("r2")});
        send(app::msg::NewTab{});  // a second tab for the tab shortcuts
        send(app::msg::SelectTab{0});
        local(app::pane::NavigateTo{work});
    }
    std::string work;
};

// One table row: the setup, pane, key and modifiers to send, and a check given the app, its active
// tab and the tasks that were returned.
struct Binding {
    const char* what;
    // An empty function skips setup; the loop tests it before calling it.
    std::function<void(app::App&)> before;  // may be empty
    app::PaneSide pane;
    app::Key key;
    app::Modifiers mods;
    // The check runs after the key; its tab argument is the active tab at that moment.
    std::function<void(const app::App&, const app::Tab&, const std::vector<app::Task>&)> expect;
};

// True when any returned task holds type T; order and count do not matter.
template <typename T>
bool has(const std::vector<app::Task>& tasks) {
    return std::ranges::any_of(tasks, [](const app::Task& t) { return app::task::holds<T>(t); });
}

// True when the tab's open dialog is of type T.
template <typename T>
bool shows(const app::Tab& tab) {
    return std::holds_alternative<T>(tab.dialog);
}

// Indexes tabs by active_tab without bounds checks.
app::Tab& active(app::App& app) {
    return app.tabs[app.active_tab];
}

// Table of single key presses.
TEST_F(KeyBindings, Table) {
    using Sel = std::set<std::size_t>;
    // Builds a setup that writes rows and an anchor straight into one pane's state, with no click,
    // so the last click stays as SetUp left it.
    const auto select = [](app::PaneSide side, Sel rows, std::optional<std::size_t> anchor) {
        return [=](app::App& app) {
            app::Tab& tab = active(app);
            (side == app::PaneSide::Local ? tab.local_selection : tab.remote_selection) = rows;
            (side == app::PaneSide::Local ? tab.local_anchor : tab.remote_anchor) = anchor;
        };
    };
    // Builds a check of the local selection and anchor only.
    const auto local_sel = [](Sel rows, std::optional<std::size_t> anchor) {
        return [=](const app::App&, const app::Tab& tab, const std::vector<app::Task>&) {
            EXPECT_EQ(tab.local_selection, rows);
            EXPECT_EQ(tab.local_anchor, anchor);
        };
    };
    const auto L = app::PaneSide::Local;
    const auto R = app::PaneSide::Remote;

    // Space on {2} anchor 2 gives {3} anchor 3. Without an anchor, Space and the arrows below have
    // no starting row, except Down, which starts from the lowest selected row: {3,4} gives {4}. Up
    // with nothing selected lands on row 0, and End on row 5.
    const Binding
        table
            [] =
                {
                    {"Enter on a directory enters it", select(L, {1}, std::nullopt), L,
                     named(app::NamedKey::Enter), NONE,
                     [&](const app::App&, const app::Tab& tab, auto&) {
                         // Row 1 is d1, a directory, so Enter navigates into it.
                         EXPECT_EQ(tab.local_path, work + "/d1");
                     }},
                    {"Enter on '..' goes up", select(L, {0}, std::nullopt), L,
                     named(app::NamedKey::Enter), NONE,
                     [&](const app::App&, const app::Tab& tab, auto&) {
                         // Enter on row 0, "..", goes up from work to the home directory.
                         EXPECT_EQ(tab.local_path, home().string());
                     }},
                    {"Enter on a remote file downloads the selection",
                     select(R, {2, 3}, std::nullopt), R, named(app::NamedKey::Enter), NONE,
                     [](const app::App&, const app::Tab&, const std::vector<app::Task>& tasks) {
                         const auto transfer = app::task::get<app::task::Transfer>(tasks.at(0));
                         EXPECT_EQ(transfer.kind, session::TransferKind::Download);
                         // Rows 2 and 3 are the files r1 and r2, so one download of two items is
                         // returned.
                         EXPECT_EQ(transfer.count, 2u);
                     }},
                    {"Enter without selection",
                     {},
                     L,
                     named(app::NamedKey::Enter),
                     NONE,
                     [](const app::App&, const app::Tab&, const std::vector<app::Task>& tasks) {
                         // With nothing selected Enter has no row to act on and returns no task.
                         EXPECT_TRUE(tasks.empty());
                     }},
                    {"Tab flips the pane",
                     {},
                     L,
                     named(app::NamedKey::Tab),
                     NONE,
                     [](const app::App&, const app::Tab& tab, auto&) {
                         EXPECT_EQ(tab.active_pane, app::PaneSide::Remote);
                     }},
                    {"Ctrl+Tab next tab",
                     {},
                     L,
                     named(app::NamedKey::Tab),
                     CTRL,
                     [](const app::App& app, const app::Tab&, auto&) {
                         // Ctrl+Tab from tab 0 moves to tab 1.
                         EXPECT_EQ(app.active_tab, 1u);
                     }},
                    {"Ctrl+Shift+Tab previous tab",
                     {},
                     L,
                     named(app::NamedKey::Tab),
                     CTRL_SHIFT,
                     [](const app::App& app, const app::Tab&, auto&) {
                         // Ctrl+Shift+Tab from tab 0 wraps to the last tab, which is 1 with two
                         // tabs.
                         EXPECT_EQ(app.active_tab, 1u);
                     }},
                    {"Space toggles and moves the anchor", select(L, {2}, 2), L,
                     named(app::NamedKey::Space), NONE, local_sel({3}, 3)},
                    {"Space on the last row keeps it", select(L, {5}, 5), L,
                     named(app::NamedKey::Space), NONE, local_sel({5}, 5)},
                    {"Space without anchor", select(L, {2}, std::nullopt), L,
                     named(app::NamedKey::Space), NONE, local_sel({2}, std::nullopt)},
                    {"Down moves the selection", select(L, {2}, 2), L,
                     named(app::NamedKey::ArrowDown), NONE, local_sel({3}, 3)},
                    {"Shift+Down extends", select(L, {2}, 2), L, named(app::NamedKey::ArrowDown),
                     SHIFT, local_sel({2, 3}, 3)},
                    {"Down on the last row", select(L, {5}, 5), L, named(app::NamedKey::ArrowDown),
                     NONE, local_sel({5}, 5)},
                    {"Down from the lowest selected without anchor",
                     select(L, {3, 4}, std::nullopt), L, named(app::NamedKey::ArrowDown), NONE,
                     local_sel({4}, 4)},
                    {"Up on row 0", select(L, {0}, 0), L, named(app::NamedKey::ArrowUp), NONE,
                     local_sel({0}, 0)},
                    {"Up with nothing selected",
                     {},
                     L,
                     named(app::NamedKey::ArrowUp),
                     NONE,
                     local_sel({0}, 0)},
                    {"Home", select(L, {3, 4}, 4), L, named(app::NamedKey::Home), NONE,
                     local_sel({0}, 0)},
                    {"End", select(L, {1}, 1), L, named(app::NamedKey::End), NONE,
                     local_sel({5}, 5)},
                    {"Backspace goes up",
                     {},
                     L,
                     named(app::NamedKey::Backspace),
                     NONE,
                     [&](const app::App&, const app::Tab& tab, auto&) {
                         // Backspace goes up like GoUp, from work to home.
                         EXPECT_EQ(tab.local_path, home().string());
                     }},
                    {"Backspace in the remote pane lists the parent",
                     {},
                     R,
                     named(app::NamedKey::Backspace),
                     NONE,
                     [](const app::App&, const app::Tab&, const std::vector<app::Task>& tasks) {
                         // The remote pane starts in /home/ann, so its parent /home is listed
                         // through a task.
                         EXPECT_EQ(app::task::get<app::task::ListRemote>(tasks.at(0)).path,
                                   "/home");
                     }},
                    {"Delete", select(L, {2}, 2), L, named(app::NamedKey::Delete), NONE,
                     [](const app::App&, const app::Tab& tab, auto&) {
                         EXPECT_TRUE(shows<app::dialog::DeleteLocal>(tab));
                     }},
                    {"F8", select(R, {2}, 2), R, named(app::NamedKey::F8), NONE,
                     [](const app::App&, const app::Tab& tab, auto&) {
                         EXPECT_TRUE(shows<app::dialog::DeleteRemote>(tab));
                     }},
                    {"F2", select(R, {2}, 2), R, named(app::NamedKey::F2), NONE,
                     [](const app::App&, const app::Tab& tab, auto&) {
                         EXPECT_TRUE(shows<app::dialog::RenameRemote>(tab));
                     }},
                    {"F3 does nothing", select(L, {2}, 2), L, named(app::NamedKey::F3), NONE,
                     local_sel({2}, 2)},
                    {"F4 terminal",
                     {},
                     L,
                     named(app::NamedKey::F4),
                     NONE,
                     [](const app::App&, const app::Tab& tab, auto&) {
                         EXPECT_TRUE(tab.terminal_visible);
                     }},
                    {"F5 uploads", select(L, {2}, 2), L, named(app::NamedKey::F5), NONE,
                     [](const app::App&, const app::Tab&, const std::vector<app::Task>& tasks) {
                         // F5 uploads the local selection.
                         EXPECT_EQ(app::task::get<app::task::Transfer>(tasks.at(0)).kind,
                                   session::TransferKind::Upload);
                     }},
                    {"Ctrl+F5 does nothing", select(L, {2}, 2), L, named(app::NamedKey::F5), CTRL,
                     [](const app::App&, const app::Tab&, const std::vector<app::Task>& tasks) {
                         // Ctrl changes F5, which then does nothing.
                         EXPECT_TRUE(tasks.empty());
                     }},
                    {"F6 moves down", select(R, {2}, 2), R, named(app::NamedKey::F6), NONE,
                     [](const app::App&, const app::Tab&, const std::vector<app::Task>& tasks) {
                         // F6 on a remote row returns a MoveToLocal transfer.
                         EXPECT_EQ(app::task::get<app::task::Transfer>(tasks.at(0)).kind,
                                   session::TransferKind::MoveToLocal);
                     }},
                    {"F7",
                     {},
                     L,
                     named(app::NamedKey::F7),
                     NONE,
                     [](const app::App&, const app::Tab& tab, auto&) {
                         EXPECT_TRUE(shows<app::dialog::NewLocalDir>(tab));
                     }},
                    {"Arrow Left does nothing", select(L, {2}, 2), L,
                     named(app::NamedKey::ArrowLeft), NONE, local_sel({2}, 2)},
                    {"Unidentified key", select(L, {2}, 2), L, app::key::Unidentified{}, NONE,
                     local_sel({2}, 2)},
                    {"Ctrl+A selects all but '..'", select(L, {0}, 2), L, chr("a"), CTRL,
                     local_sel({1, 2, 3, 4, 5}, 2)},
                    {"'a' without Ctrl", select(L, {0}, 2), L, chr("a"), NONE, local_sel({0}, 2)},
                    {"Ctrl+I inverts", select(L, {0, 2, 3}, 3), L, chr("i"), CTRL,
                     local_sel({1, 4, 5}, 3)},
                    {"Ctrl+C copies paths", select(L, {0, 4, 2}, 2), L, chr("c"), CTRL,
                     [&](const app::App&, const app::Tab& tab,
                         const std::vector<app::Task>& tasks) {
                         // Rows 2 and 4 are f1 and f3. Paths come in row order, one per line, and
                         // ".." in the selection is left out, giving 2 paths.
                         EXPECT_EQ(app::task::get<app::task::WriteClipboard>(tasks.at(0)).text,
                                   work + "/f1\n" + work + "/f3");
                         EXPECT_EQ(tab.status, "Copied 2 path(s)");
                     }},
                    {"Ctrl+C with only '..'", select(L, {0}, 0), L, chr("c"), CTRL,
                     [](const app::App&, const app::Tab&, const std::vector<app::Task>& tasks) {
                         // With only ".." selected there is nothing to copy, so no clipboard task.
                         EXPECT_TRUE(tasks.empty());
                     }},
                    {"Ctrl+H",
                     {},
                     L,
                     chr("h"),
                     CTRL,
                     [](const app::App&, const app::Tab& tab, auto&) {
                         EXPECT_TRUE(tab.show_hidden);
                     }},
                    {"Ctrl+B",
                     {},
                     L,
                     chr("b"),
                     CTRL,
                     [](const app::App& app, const app::Tab&, auto&) {
                         // The check expects bookmarks to be hidden after Ctrl+B.
                         EXPECT_FALSE(app.show_bookmarks);
                     }},
                    {"Ctrl+`",
                     {},
                     L,
                     chr("`"),
                     CTRL,
                     [](const app::App&, const app::Tab& tab, auto&) {
                         EXPECT_TRUE(tab.terminal_visible);
                     }},
                    {"Ctrl+T",
                     {},
                     L,
                     chr("t"),
                     CTRL,
                     [](const app::App& app, const app::Tab&, auto&) {
                         // Ctrl+T adds a third tab and makes it active.
                         EXPECT_EQ(app.tabs.size(), 3u);
                         EXPECT_EQ(app.active_tab, 2u);
                     }},
                    {"Ctrl+W",
                     {},
                     L,
                     chr("w"),
                     CTRL,
                     [](const app::App& app, const app::Tab&, const std::vector<app::Task>& tasks) {
                         // Ctrl+W closes the active tab and returns a task to close its session.
                         EXPECT_EQ(app.tabs.size(), 1u);
                         EXPECT_TRUE(has<app::task::CloseSession>(tasks));
                     }},
                    {"Ctrl+2",
                     {},
                     L,
                     chr("2"),
                     CTRL,
                     [](const app::App& app, const app::Tab&, auto&) {
                         // Digits pick tabs counting from one: Ctrl+2 selects index 1.
                         EXPECT_EQ(app.active_tab, 1u);
                     }},
                    {"Ctrl+0",
                     {},
                     L,
                     chr("0"),
                     CTRL,
                     [](const app::App& app, const app::Tab&, auto&) {
                         EXPECT_EQ(app.active_tab, 0u);
                     }},
                    {"Ctrl+3 with two tabs",
                     {},
                     L,
                     chr("3"),
                     CTRL,
                     [](const app::App& app, const app::Tab&, auto&) {
                         // Ctrl+3 names a tab that does not exist, so the active tab stays 0.
                         EXPECT_EQ(app.active_tab, 0u);
                     }},
                };

    // Snapshot of the app after SetUp, restored before every row.
    const app::App fresh = app;
    for (const Binding& b : table) {
        SCOPED_TRACE(b.what);
        app = fresh;
        // The pane is set before the setup so that, like a real key, the binding acts on it.
        tab().active_pane = b.pane;
        if (b.before) {
            b.before(app);
        }
        const auto tasks = key(b.key, b.mods);
        // key() must store the modifiers it was given; later messages read them from the app.
        EXPECT_EQ(app.modifiers, b.mods);
        b.expect(app, tab(), tasks);
    }
}

// Each Shift+Down adds the next row and moves the anchor there: from 2, three presses give
// {2,3,4,5} with anchor 5.
TEST_F(KeyBindings, ShiftDownThreeTimesFromAClickedRow) {
    local(app::pane::EntryClicked{2});
    for (int i = 0; i < 3; ++i) {
        key(named(app::NamedKey::ArrowDown), SHIFT);
    }
    EXPECT_EQ(tab().local_selection, (std::set<std::size_t>{2, 3, 4, 5}));
    EXPECT_EQ(tab().local_anchor, 5u);
}

// With a context menu over an open dialog, the first Escape closes only the menu and the second
// closes the dialog.
TEST_F(KeyBindings, EscapeClosesTheMenuBeforeTheDialog) {
    tab().local_selection = {2};
    send(app::msg::ShowRenameLocal{});
    local(app::pane::EntryRightClicked{2});
    key(named(app::NamedKey::Escape));
    EXPECT_FALSE(tab().context_menu);
    EXPECT_TRUE(std::holds_alternative<app::dialog::RenameLocal>(tab().dialog));
    key(named(app::NamedKey::Escape));
    EXPECT_EQ(tab().dialog, app::Dialog{app::dialog::NoDialog{}});

    // Another key with a menu open closes it and then acts; with a dialog open it does nothing.
    local(app::pane::EntryRightClicked{2});
    // A key other than Escape closes the open menu and then acts, so F4 still shows the terminal.
    key(named(app::NamedKey::F4));
    EXPECT_FALSE(tab().context_menu);
    EXPECT_TRUE(tab().terminal_visible);
    send(app::msg::ShowRenameLocal{});
    // With the rename dialog open, F4 does nothing and the dialog stays.
    key(named(app::NamedKey::F4));
    EXPECT_TRUE(tab().terminal_visible);
    EXPECT_TRUE(std::holds_alternative<app::dialog::RenameLocal>(tab().dialog));
}

// Tab 1 has no connection: shortcuts return no task, add no tab and leave the selection alone.
TEST_F(KeyBindings, NothingInATabThatIsNotConnected) {
    send(app::msg::SelectTab{1});
    tab().local_selection = {1};
    for (const auto& [k, mods] :
         {std::pair{chr("t"), CTRL}, std::pair{named(app::NamedKey::F5), NONE},
          std::pair{named(app::NamedKey::ArrowDown), NONE}}) {
        EXPECT_TRUE(key(k, mods).empty());
    }
    EXPECT_EQ(app.tabs.size(), 2u);
    EXPECT_EQ(tab().local_selection, std::set<std::size_t>{1});
    // Escape with no dialog open does nothing here; the next Escape, after a dialog is set, must
    // close it even in this tab.
    key(named(app::NamedKey::Escape));  // still closes a dialog
    tab().dialog = app::dialog::SettingsDialog{};
    key(named(app::NamedKey::Escape));
    EXPECT_EQ(tab().dialog, app::Dialog{app::dialog::NoDialog{}});
}

// An empty directory lists only "..", and Ctrl+A never selects "..", so the selection stays empty.
TEST_F(KeyBindings, CtrlAInAnEmptyDirectorySelectsNothing) {
    fs::create_directories(work + "/empty");
    local(app::pane::NavigateTo{work + "/empty"});
    key(chr("a"), CTRL);
    EXPECT_TRUE(tab().local_selection.empty());
}

}  // namespace
}  // namespace tidewell::testing
