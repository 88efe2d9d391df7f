#include <gtest/gtest.h>

#include "tests/e2e/journey.hpp"
#include "ui/app/persist/profiles_file.hpp"

namespace tidewell::e2e {
namespace {

using ConnectJourney = Journey;

TEST_F(ConnectJourney, FirstStartChoosesPortableAndConnectsByPassword) {
    Program& program = start_program();
    ASSERT_TRUE(program.wait_for_text("Welcome to Tidewell"));
    // The page's status lies under the card's backdrop, where no click reaches it.
    EXPECT_FALSE(program.shows_text("Not connected"));
    EXPECT_EQ(program.tab().title, "New Connection");
    program.click("Run Portable");
    ASSERT_TRUE(program.wait_until([&] { return !program.shows_text("Welcome to Tidewell"); }));
    EXPECT_TRUE(program.shows_text("Not connected"));
    EXPECT_NE(read_text(desktop_.config_dir() / "settings.json").find("\"Portable\""),
              std::string::npos);

    connect_with_password(program);
    ASSERT_TRUE(program.wait_for_text(connected_text()))
        << ::testing::PrintToString(program.visible_texts());

    // The remote pane lists the home folder: hidden entries stay hidden, folders come first.
    ASSERT_TRUE(program.wait_for_row(Side::Remote, "readme.txt"));
    const auto rows = program.row_names(Side::Remote);
    EXPECT_EQ(rows, (std::vector<std::string>{"..", "docs", "empty", "notes.md", "readme.txt"}));
    EXPECT_EQ(program.tab().remote_path, server_->remote_home());

    // The connection was remembered as a profile named user@host, without the password in
    // the clear, and the server key was recorded once.
    const std::string profiles = read_text(desktop_.config_dir() / "connections.json");
    EXPECT_NE(profiles.find(server_->user() + "@" + server_->host()), std::string::npos);
    EXPECT_EQ(profiles.find(server_->password()), std::string::npos);
    ASSERT_EQ(line_count(desktop_.known_hosts()), 1u);
    EXPECT_NE(read_text(desktop_.known_hosts()).find(server_->host_key()), std::string::npos);
    EXPECT_EQ(program.tab().title, server_->user() + "@" + server_->host());

    // Both panes are on screen side by side, each a fair share of the window wide.
    program.settle();
    const QTableView* local = program.table(Side::Local);
    const QTableView* remote = program.table(Side::Remote);
    const QRect local_box(local->mapTo(local->window(), QPoint(0, 0)), local->size());
    const QRect remote_box(remote->mapTo(remote->window(), QPoint(0, 0)), remote->size());
    EXPECT_GT(local_box.width(), 300);
    EXPECT_GT(remote_box.width(), 300);
    EXPECT_GT(remote_box.height(), 200);
    EXPECT_LE(local_box.right(), remote_box.left());
    EXPECT_TRUE(local->window()->rect().contains(remote_box));

    program.save_screenshot(std::filesystem::path(TIDEWELL_E2E_OUTPUT_DIR) / "connected.png");
}

TEST_F(ConnectJourney, KeyFileLogin) {
    desktop_.skip_welcome();
    Program& program = start_program();
    connect_with_key(program);
    ASSERT_TRUE(program.wait_for_text(connected_text()))
        << ::testing::PrintToString(program.visible_texts());
    EXPECT_TRUE(program.wait_for_row(Side::Remote, "docs"));
    // The profile keeps the key file's path for the next start.
    const auto profiles =
        app::parse_profiles(read_text(desktop_.config_dir() / "connections.json"));
    ASSERT_TRUE(profiles && profiles->size() == 1u);
    const auto* key = std::get_if<app::ProfileAuth::KeyFile>(&profiles->front().auth.method);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->key_path, server_->key().private_path);
}

TEST_F(ConnectJourney, ThroughAJumpHost) {
    desktop_.skip_welcome();
    // The jump host is a second server on its own port; it forwards to the target.
    auto jump = Server::start({.sshd_config = {}, .populate_home = false});
    ASSERT_TRUE(jump) << jump.error();

    Program& program = start_program();
    program.type("Host", server_->host());
    program.type("Port", server_->port_text());
    program.type("Username", server_->user());
    program.type("Password", server_->password());
    program.click("Jump Host");
    ASSERT_TRUE(program.wait_for_text("Jump Host ✓"));
    program.type("Jump host", (*jump)->host());
    program.type("Jump port", (*jump)->port_text());
    program.type("Jump username", (*jump)->user());
    program.type("Jump key file path", (*jump)->key().private_path);
    // The tall form scrolls on its side; the function keys stay in the window.
    program.settle();
    const QAbstractButton* last_key = program.button("F8 Delete");
    ASSERT_NE(last_key, nullptr);
    const QWidget* window = last_key->window();
    EXPECT_TRUE(
        window->rect().contains(QRect(last_key->mapTo(window, QPoint(0, 0)), last_key->size())));
    program.click("Connect");
    ASSERT_TRUE(program.wait_for_text(connected_text()))
        << ::testing::PrintToString(program.visible_texts());
    EXPECT_TRUE(program.wait_for_row(Side::Remote, "docs"));
    // Both hops were checked and recorded under their own names.
    EXPECT_EQ(line_count(desktop_.known_hosts()), 2u);
    EXPECT_GE((*jump)->log_count("direct-tcpip"), 1u);
}

TEST_F(ConnectJourney, ChangedHostKeyIsRefusedBeforeLogin) {
    desktop_.skip_welcome();
    auto other = server_->unknown_key("impostor");
    ASSERT_TRUE(other) << other.error();
    const std::string recorded =
        "[" + server_->host() + "]:" + server_->port_text() + " " + other->key_text() + "\n";
    write_text(desktop_.known_hosts(), recorded);

    Program& program = start_program();
    connect_with_password(program);
    ASSERT_TRUE(program.wait_for_text("Failed: Unknown server key"));
    // The form is back for another try, the stored key is untouched and no password was sent.
    EXPECT_TRUE(program.input("Host") != nullptr);
    EXPECT_EQ(read_text(desktop_.known_hosts()), recorded);
    EXPECT_EQ(server_->log_count("Accepted password"), 0u);
    EXPECT_EQ(server_->log_count("Failed password"), 0u);
}

TEST_F(ConnectJourney, WrongPasswordThenRightOne) {
    desktop_.skip_welcome();
    Program& program = start_program();
    program.type("Host", server_->host());
    program.type("Port", server_->port_text());
    program.type("Username", server_->user());
    program.type("Password", "not-" + server_->password());
    program.click("Connect");
    ASSERT_TRUE(program.wait_for_text("Failed: Authentication failed"));
    EXPECT_EQ(server_->log_count("Failed password"), 1u);

    program.type("Password", server_->password());
    program.click("Connect");
    ASSERT_TRUE(program.wait_for_text(connected_text()));
}

}  // namespace
}  // namespace tidewell::e2e
