// Renders sample states of the whole window to PNG files in snapshots/ under the test's working
// directory (the build folder's tests/), for people to look at, and checks what can be checked
// by machine: the window is painted in the theme's background and shows more than one colour.

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

#include <algorithm>
#include <chrono>
#include <map>

#include "tests/toolkit/qt_app.hpp"
#include "ui/app/views/main_view.hpp"
#include "ui/elements/theme.hpp"
#include "ui/toolkit/render_context.hpp"
#include "ui/window/app_window.hpp"

namespace tidewell::window {
namespace {

using Clock = std::chrono::steady_clock;

// Permissions default to empty, as for ".." and the local entries.
helpers::FileEntry entry(std::string name, std::uint64_t size, bool dir, std::string perms = "") {
    return {.name = std::move(name),
            .modified = "2024-05-01 12:34",
            .permissions = std::move(perms),
            .size = size,
            .is_dir = dir};
}

// Every profile uses port 22, user deploy and no jump host; only name, host, auth and the
// favourite flag vary.
app::ConnectionProfile profile(std::string name, std::string host, app::ProfileAuth auth,
                               bool favorite) {
    return {.name = std::move(name),
            .host = std::move(host),
            .port = 22,
            .username = "deploy",
            .auth = std::move(auth),
            .favorite = favorite,
            .jump_host = std::nullopt};
}

// Leaves the connection state at its default; two of the three profiles are favourites.
app::Tab disconnected_tab() {
    app::Tab tab;
    tab.local_path = "/home/user";
    tab.local_entries = {entry("..", 0, true), entry("Documents", 0, true),
                         entry("Downloads", 0, true), entry("notes.txt", 2'345, false),
                         entry("photo.jpg", 3'500'000, false)};
    tab.form.profiles = {
        profile("production", "prod.example.org", {app::ProfileAuth::KeyFile{"/home/user/.ssh/id"}},
                true),
        profile("staging", "staging.example.org", {app::ProfileAuth::Password{}}, false),
        profile("backup box", "10.0.0.7", {app::ProfileAuth::Agent{}}, true),
    };
    return tab;
}

// Built on the disconnected tab, so the local listing and saved profiles are the same in every
// sample.
app::Tab connected_tab() {
    app::Tab tab = disconnected_tab();
    tab.title = "deploy@prod.example.org";
    tab.connection_state = app::ConnectionState::Connected;
    tab.status = "Connected to prod.example.org";
    // 754 seconds is 12 minutes 34 seconds before the render's time.
    tab.connected_at = Clock::now() - std::chrono::seconds(754);
    tab.active_pane = app::PaneSide::Remote;
    tab.remote_path = "/srv/www/site";
    tab.remote_entries = {entry("..", 0, true),
                          entry("assets", 0, true, "rwxr-xr-x"),
                          entry("logs", 0, true, "rwxr-x---"),
                          entry("index.html", 12'288, false, "rw-r--r--"),
                          entry("app.js", 245'760, false, "rw-r--r--"),
                          entry("backup.tar.gz", 1'610'612'736, false, "rw-------"),
                          entry("robots.txt", 68, false, "rw-r--r--")};
    // Rows 3 and 4, with ".." at 0, are index.html and app.js; the anchor is on app.js.
    tab.remote_selection = {3, 4};
    tab.remote_anchor = 4;
    tab.log = {{.message = "Downloaded 2 item(s)", .time = "2024-05-01 12:30", .is_error = false},
               {.message = "Transfer failed: Permission denied",
                .time = "2024-05-01 12:31",
                .is_error = true}};
    return tab;
}

struct Sample {
    const char* file;
    ui::AppTheme theme;
    std::vector<app::Tab> tabs;
    bool show_log = false;
    // Covered samples skip the background check, since a card or overlay may hold most of the
    // pixels.
    bool covered = false;  // a card, dialog, menu or overlay lies over the window
};

// Each sample changes one thing on a disconnected or connected tab: failed status, a dialog, a
// context menu, or drag hover with terminal output.
std::vector<Sample> samples() {
    app::Tab failed = disconnected_tab();
    failed.status = "Failed: Connection refused";
    app::Tab settings = connected_tab();
    settings.dialog = app::dialog::SettingsDialog{};
    app::Tab rename = connected_tab();
    rename.dialog = app::dialog::RenameRemote{
        .old_name = "index.html", .new_name = "index.htm", .dir = "/srv/www/site"};
    app::Tab menu = connected_tab();
    menu.context_menu =
        app::ContextMenu{.side = app::PaneSide::Remote,
                         .index = 3,
                         .entry = {"/srv/www/site/index.html", "index.html", false},
                         .selected = {{"/srv/www/site/index.html", "index.html", false},
                                      {"/srv/www/site/app.js", "app.js", false}}};
    app::Tab drop = connected_tab();
    drop.drag_hover = true;
    drop.terminal_visible = true;
    drop.terminal_output = {{.command = "uptime", .output = " 12:34 up 3 days", .is_error = false}};
    app::Tab welcome = disconnected_tab();
    welcome.dialog = app::dialog::Welcome{};
    app::Tab second = disconnected_tab();
    second.tab_id = 1;
    return {
        {"disconnected_dark.png", ui::AppTheme::Dark, {failed}},
        {"connected_dark.png", ui::AppTheme::Dark, {connected_tab(), second}, true},
        {"connected_light.png", ui::AppTheme::Light, {connected_tab(), second}, true},
        {"connected_nord.png", ui::AppTheme::Nord, {connected_tab()}},
        {"rename_dialog.png", ui::AppTheme::CatppuccinMocha, {rename}, false, true},
        {"settings_card.png", ui::AppTheme::Dark, {settings}, false, true},
        {"welcome_card.png", ui::AppTheme::GruvboxLight, {welcome}, false, true},
        {"context_menu.png", ui::AppTheme::TokyoNight, {menu}, false, true},
        {"drop_overlay_terminal.png", ui::AppTheme::SolarizedLight, {drop}, false, true},
    };
}

TEST(Snapshots, SampleStatesRenderInTheirThemes) {
    ui::testing::qt_app();
    ui::use_toolkit_style();
    // Relative to the working directory; mkpath also succeeds when the folder already exists.
    QDir().mkpath("snapshots");
    for (Sample& sample : samples()) {
        app::App app;
        app.tabs = std::move(sample.tabs);
        app.next_tab_id = app.tabs.size();
        app.theme = sample.theme;
        app.show_log = sample.show_log;
        app.install_mode = app::InstallMode::Portable;
        // Update ignores every message, so the picture shows the sample state exactly as built.
        AppWindow window(
            std::move(app),
            {.update = [](app::App&, app::Message) { return std::vector<app::Task>{}; },
             .view = [](const app::App& state) { return main_view(state, Clock::now()); }});
        window.show();
        window.flush();
        // Layout requests posted while laying out (the header follows the fitted columns)
        // need further turns.
        for (int turn = 0; turn < 3; ++turn) {
            QApplication::processEvents();
        }
        // grab paints the window into a pixmap without reading the screen, so overlapping windows
        // cannot spoil the picture.
        const QImage image = window.grab().toImage();
        ASSERT_TRUE(image.save(QString("snapshots/") + sample.file)) << sample.file;

        // Samples every fifth pixel in each direction, one pixel in 25, and counts each distinct
        // colour.
        std::map<QRgb, int> counts;
        for (int y = 0; y < image.height(); y += 5) {
            for (int x = 0; x < image.width(); x += 5) {
                ++counts[image.pixel(x, y)];
            }
        }
        // More than 20 distinct colours rules out a blank or barely painted window.
        EXPECT_GT(counts.size(), 20u) << sample.file;
        if (!sample.covered) {
            // Most of an uncovered window is bare background of the theme.
            const auto most = std::max_element(
                counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; });
            EXPECT_EQ(QColor(most->first).name(),
                      ui::to_qcolor(ui::base_palette(sample.theme).background).name())
                << sample.file;
        }
    }
}

}  // namespace
}  // namespace tidewell::window
