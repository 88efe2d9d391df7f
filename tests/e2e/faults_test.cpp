#include <gtest/gtest.h>

#include "tests/e2e/journey.hpp"

namespace tidewell::e2e {
namespace {

using FaultJourney = Journey;

TEST_F(FaultJourney, ServerKilledDuringATransfer) {
    desktop_.skip_welcome();
    // Sparse, so it costs no disk here; long enough to still be running when the server dies.
    const auto big = desktop_.home() / "big.bin";
    write_text(big, "");
    std::filesystem::resize_file(big, 4ull << 30);

    Program& program = start_program();
    connect_with_key(program);
    ASSERT_TRUE(program.wait_for_text(connected_text()));
    program.click_row(Side::Local, "big.bin");
    program.press(Qt::Key_F5);
    ASSERT_TRUE(program.wait_until(
        [&] { return program.tab().transferring && program.tab().transfer_done_bytes > 0; }));
    server_->kill_sessions();

    auto failed = program.wait_for_prefix("Transfer failed: ");
    ASSERT_TRUE(failed) << ::testing::PrintToString(program.visible_texts());
    program.click("Log (1)");
    ASSERT_TRUE(program.wait_until([&] {
        for (const auto& text : program.visible_texts()) {
            if (text.starts_with("[") && text.ends_with("] " + *failed)) {
                return true;
            }
        }
        return false;
    }));

    // The program stays usable: disconnect and connect again to the server, still listening.
    program.click("Disconnect");
    ASSERT_TRUE(program.wait_until([&] { return program.input("Host") != nullptr; }));
    // The open log leaves the form less room: its last row scrolls into view.
    program.scroll_to("Connect");
    program.click("Connect");
    ASSERT_TRUE(program.wait_for_text(connected_text()));
}

class CorruptFiles : public ::testing::TestWithParam<const char*> {};

TEST_P(CorruptFiles, StartWithDefaults) {
    Desktop desktop;
    const std::string garbage = GetParam();
    for (const char* name : {"settings.json", "connections.json", "session.json"}) {
        write_text(desktop.config_dir() / name, garbage);
    }
    Program program;
    ASSERT_TRUE(program.wait_for_text("Welcome to Tidewell"));
    EXPECT_FALSE(program.shows_text("Quick Connect"));
    EXPECT_EQ(program.app().tabs.size(), 1u);
    program.click("Run Portable");
    ASSERT_TRUE(program.wait_until([&] { return !program.shows_text("Welcome to Tidewell"); }));
    // The card covered the status line; with it gone the fresh tab shows its state.
    EXPECT_TRUE(program.shows_text("Not connected"));
    EXPECT_NE(read_text(desktop.config_dir() / "settings.json").find("\"Portable\""),
              std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Contents, CorruptFiles,
                         ::testing::Values("", "{", "\xff\xfe garbage", "[1, 2, 3]",
                                           "{\"theme\": \"Dark\", \"theme\": \"Nord\"}",
                                           "{\"tabs\": [{\"server\": 7}], \"active_tab\": -1}"));

}  // namespace
}  // namespace tidewell::e2e
