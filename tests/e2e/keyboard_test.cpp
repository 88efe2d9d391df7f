// A whole session with the keyboard alone, from a fresh start with nothing clicked: the
// keyboard starts in the connection form, Tab reaches every field and Connect, and the panes
// then take the arrows, Tab and the function keys.

#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/journey.hpp"

namespace tidewell::e2e {
namespace {

using KeyboardJourney = Journey;

// The name of the single selected row of the pane, or what is wrong instead.
std::string selected_name(const app::Tab& tab, Side side) {
    const auto& selection = side == Side::Local ? tab.local_selection : tab.remote_selection;
    const auto& entries = side == Side::Local ? tab.local_entries : tab.remote_entries;
    if (selection.size() != 1 || *selection.begin() >= entries.size()) {
        return "(" + std::to_string(selection.size()) + " selected)";
    }
    return entries[*selection.begin()].name;
}

// Moves the selection down from the top of the active pane until `name` is the one row chosen.
bool select_with_arrows(Program& program, Side side, const std::string& name) {
    program.press(Qt::Key_Home);
    for (int i = 0; i < 40; ++i) {
        if (selected_name(program.tab(), side) == name) {
            return true;
        }
        program.press(Qt::Key_Down);
    }
    return false;
}

TEST_F(KeyboardJourney, ConnectSwitchPanesAndTransferWithTheKeyboardOnly) {
    desktop_.skip_welcome();
    write_text(desktop_.home() / "from-keys.txt", "typed, never clicked");
    Program& p = start_program();
    ASSERT_TRUE(p.wait_until([&] { return p.focused_name() != "(nothing)"; }));

    // The keyboard starts in the form, at its first control.
    EXPECT_EQ(p.focused_name(), "Saved connections");
    ASSERT_TRUE(p.tab_to("Host")) << p.focused_name();
    p.type_keys(server_->host());
    ASSERT_TRUE(p.tab_to("Port")) << p.focused_name();
    p.press(Qt::Key_A, Qt::ControlModifier);
    p.type_keys(server_->port_text());
    ASSERT_TRUE(p.tab_to("Username")) << p.focused_name();
    p.type_keys(server_->user());
    ASSERT_TRUE(p.tab_to("Password")) << p.focused_name();
    p.type_keys(server_->password());
    ASSERT_TRUE(p.tab_to("Connect")) << p.focused_name();
    p.press(Qt::Key_Space);
    ASSERT_TRUE(p.wait_for_text(connected_text())) << p.tab().status;
    ASSERT_TRUE(p.wait_for_row(Side::Remote, "readme.txt"));

    // The keyboard is on the local pane: choose the file and upload it with F5.
    EXPECT_EQ(p.focused_name(), "Local files");
    ASSERT_EQ(p.tab().active_pane, app::PaneSide::Local);
    ASSERT_TRUE(select_with_arrows(p, Side::Local, "from-keys.txt"))
        << selected_name(p.tab(), Side::Local);
    p.press(Qt::Key_F5);
    ASSERT_TRUE(p.wait_for_row(Side::Remote, "from-keys.txt"));
    ASSERT_TRUE(p.wait_until([&] { return !p.tab().transferring; }));
    EXPECT_EQ(read_text(server_->home() / "from-keys.txt"), "typed, never clicked");

    // Tab switches to the remote pane, where F5 downloads.
    p.press(Qt::Key_Tab);
    ASSERT_EQ(p.tab().active_pane, app::PaneSide::Remote);
    EXPECT_EQ(p.focused_name(), "Remote files");
    ASSERT_TRUE(select_with_arrows(p, Side::Remote, "readme.txt"))
        << selected_name(p.tab(), Side::Remote);
    p.press(Qt::Key_F5);
    ASSERT_TRUE(p.wait_for_row(Side::Local, "readme.txt"));
    ASSERT_TRUE(p.wait_until([&] { return !p.tab().transferring; }));
    EXPECT_EQ(read_text(desktop_.home() / "readme.txt"), read_text(server_->home() / "readme.txt"));
}

}  // namespace
}  // namespace tidewell::e2e
