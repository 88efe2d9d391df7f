#pragma once

// The real window running the real update logic and views on a state the test sets up, with
// every handled message recorded. Keys and clicks are real Qt input sent to the window.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QTest>

#include <chrono>
#include <memory>
#include <vector>

#include "tests/toolkit/qt_app.hpp"
#include "ui/app/update/update.hpp"
#include "ui/app/views/main_view.hpp"
#include "ui/window/app_window.hpp"

namespace tidewell::window::testing {

using ui::testing::qt_app;

inline helpers::FileEntry entry(std::string name, bool dir, std::uint64_t size = 0) {
    return {.name = std::move(name),
            .modified = "2024-05-01 12:34",
            .permissions = dir ? "rwxr-xr-x" : "rw-r--r--",
            .size = size,
            .is_dir = dir};
}

// A tab not yet connected: the local pane beside the connection form, with one saved profile.
inline app::Tab form_tab() {
    app::Tab tab;
    tab.tab_id = 1;
    tab.local_path = "/home";
    tab.local_entries = {entry("..", true), entry("notes.txt", false, 12)};
    app::ConnectionProfile staging;
    staging.name = "staging";
    staging.host = "staging.example.org";
    staging.port = 22;
    staging.username = "deploy";
    staging.auth = app::ProfileAuth{app::ProfileAuth::Password{}};
    tab.form.profiles = {staging};
    return tab;
}

// A connected tab with a remote folder listed.
inline app::Tab connected_tab() {
    app::Tab tab = form_tab();
    tab.title = "deploy@staging.example.org";
    tab.connection_state = app::ConnectionState::Connected;
    tab.session = std::make_shared<const session::RemoteSession>();
    tab.status = "Connected to staging.example.org";
    tab.connected_at = std::chrono::steady_clock::now();
    tab.remote_path = "/srv";
    tab.remote_entries = {entry("..", true), entry("www", true), entry("app.js", false, 2048)};
    tab.remote_selection = {2};
    tab.remote_anchor = 2;
    tab.local_selection = {1};
    return tab;
}

inline app::App app_with(std::vector<app::Tab> tabs) {
    app::App app;
    app.tabs = std::move(tabs);
    app.next_tab_id = app.tabs.size() + 1;
    app.install_mode = app::InstallMode::Portable;
    return app;
}

class WindowTest : public ::testing::Test {
  protected:
    QApplication& qt_ = qt_app();
    std::vector<app::Message> handled_;
    std::unique_ptr<window::AppWindow> window_;

    void open(app::App app) {
        window_ = std::make_unique<window::AppWindow>(
            std::move(app), window::Program{.update =
                                                [this](app::App& state, app::Message message) {
                                                    handled_.push_back(message);
                                                    return app::update(state, std::move(message),
                                                                       app::Now::current());
                                                },
                                            .view =
                                                [](const app::App& state) {
                                                    return main_view(
                                                        state, std::chrono::steady_clock::now());
                                                }});
        window_->show();
        window_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
        window_->flush();
        handled_.clear();
    }

    const app::App& app() const { return window_->app(); }

    // A key pressed and released as the keyboard does it: through the window system, to
    // whichever widget has the focus.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(window_->windowHandle(), key, modifiers);
        window_->flush();
    }

    // What a screen reader says of the focused widget.
    QString focused_name() const {
        QWidget* focus = QApplication::focusWidget();
        if (focus == nullptr) {
            return "(nothing)";
        }
        return QAccessible::queryAccessibleInterface(focus)->text(QAccessible::Name);
    }

    // The names Tab visits, starting wherever the focus is, until it comes back round (at
    // most `limit` presses).
    std::vector<QString> tab_round(Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                                   int limit = 80) {
        std::vector<QString> names;
        press(Qt::Key_Tab, modifiers);
        const QWidget* first = QApplication::focusWidget();
        names.push_back(focused_name());
        for (int i = 0; i < limit; ++i) {
            press(Qt::Key_Tab, modifiers);
            if (QApplication::focusWidget() == first) {
                break;
            }
            names.push_back(focused_name());
        }
        return names;
    }

    bool handled_a_key() const {
        return std::ranges::any_of(handled_, [](const app::Message& m) {
            return std::holds_alternative<app::msg::KeyPressed>(m);
        });
    }
};

}  // namespace tidewell::window::testing
