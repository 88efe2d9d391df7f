/*
 * Checks what the program brings back after a restart. The first test leaves two tabs behind: the
 * first is connected, has moved into remote "docs" and local "projects", and sorts by size
 * descending; the second is new and in front. It then stops the program, starts it again and
 * expects all of that back, with the first tab reconnecting by itself. The second test saves a
 * profile from each of two tabs, in a set order, and reads connections.json to see that both names
 * survived. Both tests use the Journey fixture's desktop_, server_, start_program and
 * stop_program, and call skip_welcome before the first start.
 */
#include <gtest/gtest.h>

#include "tests/e2e/journey.hpp"

namespace tidewell::e2e {
namespace {

using RestartJourney = Journey;

TEST_F(RestartJourney, TabsFoldersAndSortOrderComeBackAndTheTabReconnects) {
    desktop_.skip_welcome();
    // The local pane can only open "projects" if it exists, so it is made under the desktop's home
    // before the program starts.
    std::filesystem::create_directories(desktop_.home() / "projects");
    // After the restart the first tab's button is found by this user@host label.
    const std::string title = server_->user() + "@" + server_->host();
    {
        Program& program = start_program();
        connect_with_key(program);
        ASSERT_TRUE(program.wait_for_text(connected_text()));
        program.double_click_row(Side::Remote, "docs");
        ASSERT_TRUE(program.wait_for_row(Side::Remote, "guide.txt"));
        program.double_click_row(Side::Local, "projects");
        ASSERT_TRUE(program.wait_until(
            [&] { return same_path(program.tab().local_path, desktop_.home() / "projects"); }));
        // Two clicks on the remote header: the first leaves a "Size ^" button, the second turns it
        // into "Size v", which is the order checked again after the restart.
        program.click("Size", Side::Remote);
        program.click("Size ^", Side::Remote);
        ASSERT_TRUE(program.wait_until([&] { return program.button("Size v") != nullptr; }));
        // Ctrl+T opens a second tab, and it stays in front until the program stops.
        program.press(Qt::Key_T, Qt::ControlModifier);
        ASSERT_TRUE(program.wait_until([&] { return program.app().tabs.size() == 2; }));
        // The second start_program runs a fresh process that only has the state this run left on
        // disk.
        stop_program();
    }

    Program& program = start_program();
    // Both tabs are back with the second one in front, as they were left.
    ASSERT_TRUE(program.wait_for_text("New Connection"));
    ASSERT_TRUE(program.wait_until([&] { return program.button(title) != nullptr; }));
    EXPECT_EQ(program.app().active_tab, 1u);
    program.click_tab(title);
    // The first tab reconnected through its saved profile into the folder it showed.
    ASSERT_TRUE(program.wait_for_text(connected_text()));
    // On failure this prints the remote path and the saved session.json, so a wrong folder can be
    // told apart from a missing save.
    ASSERT_TRUE(program.wait_for_row(Side::Remote, "guide.txt"))
        << program.tab().remote_path << " " << read_text(desktop_.config_dir() / "session.json");
    EXPECT_EQ(program.tab().remote_path, server_->remote_home() + "/docs");
    EXPECT_TRUE(same_path(program.tab().local_path, desktop_.home() / "projects"))
        << program.tab().local_path;
    EXPECT_TRUE(program.button("Size v", Side::Remote) != nullptr);
}

// Each tab saves into the one profiles file: a save in the first tab keeps what the second
// tab saved after the first one had opened.
TEST_F(RestartJourney, TwoTabsEachSavingAProfileKeepBoth) {
    desktop_.skip_welcome();
    Program& program = start_program();
    // An ASSERT inside the lambda only returns from the lambda, so a failed save is reported but
    // the test body goes on.
    const auto save_as = [&](const std::string& name) {
        program.click("Save");
        ASSERT_TRUE(program.wait_for_text("Save Connection"));
        program.type("Profile name", name);
        program.click("Save");
        ASSERT_TRUE(program.wait_for_text("Saved connection \"" + name + "\""))
            << ::testing::PrintToString(program.visible_texts());
    };
    connect_with_key(program);
    ASSERT_TRUE(program.wait_for_text(connected_text()));

    program.press(Qt::Key_T, Qt::ControlModifier);
    ASSERT_TRUE(program.wait_until([&] { return program.app().tabs.size() == 2; }));
    // The second tab connects on its own before it saves, so each tab has its own connection to
    // save.
    connect_with_key(program);
    ASSERT_TRUE(program.wait_for_text(connected_text()));
    save_as("second tab");

    // Ctrl+1 goes back to the first tab, so its save comes after the second tab's save, the order
    // the comment above the test describes.
    program.press(Qt::Key_1, Qt::ControlModifier);
    ASSERT_TRUE(program.wait_until([&] { return program.app().active_tab == 0; }));
    save_as("first tab");

    const std::string file = read_text(desktop_.config_dir() / "connections.json");
    EXPECT_NE(file.find("\"second tab\""), std::string::npos) << file;
    EXPECT_NE(file.find("\"first tab\""), std::string::npos) << file;
    EXPECT_NE(file.find("\"" + server_->user() + "@" + server_->host() + "\""), std::string::npos)
        << file;
}

}  // namespace
}  // namespace tidewell::e2e
