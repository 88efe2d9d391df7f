// The whole window with the runtime over a keyring that does not answer: the window keeps
// taking input, and the connect that needs the password starts once the keyring answers.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "tests/toolkit/qt_app.hpp"
#include "ui/app/loop/main_loop.hpp"
#include "ui/app/loop/runtime.hpp"
#include "ui/app/loop/startup.hpp"
#include "ui/app/persist/profiles_file.hpp"
#include "ui/app/persist/settings_file.hpp"
#include "ui/app/views/main_view.hpp"
#include "ui/window/app_window.hpp"

namespace tidewell::window {
namespace {

using platform::SecretLogin;

// A keyring whose reads hang until the test lets them answer. Its state outlives it while a
// worker still waits inside, and it answers at the latest when it goes.
class HungKeyring {
  public:
    ~HungKeyring() { answer(); }

    app::Keyring access() {
        return {
            .load =
                [state = state_](const std::vector<SecretLogin>& logins) {
                    std::unique_lock lock(state->mutex);
                    ++state->reads;
                    state->changed.notify_all();
                    state->changed.wait(lock, [&] { return state->answering; });
                    return std::vector<app::StoredPassword>{{logins.at(0), "from the keyring"}};
                },
            .store =
                [](const std::vector<app::ConnectionProfile>&) { return app::ProfilesSaved{}; }};
    }
    int reads() {
        std::lock_guard lock(state_->mutex);
        return state_->reads;
    }
    void answer() {
        std::lock_guard lock(state_->mutex);
        state_->answering = true;
        state_->changed.notify_all();
    }

  private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        int reads = 0;
        bool answering = false;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// Runs the event loop until `done` holds; false after a generous deadline.
bool pump_until(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

QAbstractButton* button_named(QWidget& window, const QString& name) {
    for (auto* button : window.findChildren<QAbstractButton*>()) {
        if (button->accessibleName() == name && button->isVisibleTo(&window)) {
            return button;
        }
    }
    return nullptr;
}

void click(QAbstractButton& button) {
    const QPointF center = QRectF(button.rect()).center();
    for (auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, center, button.mapToGlobal(center), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                          Qt::NoModifier);
        QApplication::sendEvent(&button, &event);
    }
}

class HungKeyringWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tidewell-hung-keyring-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(root_); }

    QApplication& qt_ = ui::testing::qt_app();
    std::filesystem::path root_;
};

TEST_F(HungKeyringWindow, TheWindowKeepsTakingInputWhileTheKeyringHangs) {
    const std::string dir = (root_ / "quayline").string();
    app::save_settings(dir, app::InstallMode::Portable, ui::AppTheme::Dark);
    // Nothing listens on port 1 of loopback: the connect, once it starts, fails at once.
    ASSERT_TRUE(app::save_profiles(
        dir,
        {{"web", "127.0.0.1", 1, "ann",
          app::ProfileAuth{app::ProfileAuth::Password{"in the keyring"}}, false, std::nullopt}}));

    HungKeyring keyring;
    auto started = app::startup(dir, app::Now::current());
    AppWindow window(
        std::move(started.app),
        {.update =
             [](app::App& app, app::Message message) {
                 return app::handle_message(app, std::move(message), app::Now::current());
             },
         .view =
             [](const app::App& app) { return main_view(app, std::chrono::steady_clock::now()); }});
    // Declared after the window, as in the program, so it stops first.
    app::Runtime runtime(window.poster(), std::chrono::milliseconds(200), keyring.access());
    window.set_engine([&runtime](app::EngineTask task) { runtime.spawn(std::move(task)); });
    window.show();
    window.flush();

    // The saved connection's button: its connect must first read the password.
    QAbstractButton* web = button_named(window, "web");
    ASSERT_NE(web, nullptr);
    click(*web);
    ASSERT_TRUE(pump_until([&] { return keyring.reads() == 1; }));
    ASSERT_TRUE(pump_until([&] {
        return window.app().tabs[0].status ==
               "Reading the saved password from the system keyring...";
    }));

    // The keyring hangs; the window still takes clicks and keys: the local pane's filter
    // takes what is typed, and Settings opens its dialog.
    QLineEdit* filter = nullptr;
    for (auto* input : window.findChildren<QLineEdit*>()) {
        if (input->accessibleName() == "Filter..." && input->isVisibleTo(&window)) {
            filter = input;
        }
    }
    ASSERT_NE(filter, nullptr);
    filter->setFocus();
    for (const char c : std::string("srv")) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A + (c - 'a'), Qt::NoModifier, QString(c));
        QApplication::sendEvent(filter, &press);
    }
    ASSERT_TRUE(pump_until([&] { return window.app().tabs[0].local_filter == "srv"; }));
    QAbstractButton* settings = button_named(window, "Settings");
    ASSERT_NE(settings, nullptr);
    click(*settings);
    ASSERT_TRUE(pump_until([&] {
        return std::holds_alternative<app::dialog::SettingsDialog>(window.app().tabs[0].dialog);
    }));
    EXPECT_EQ(window.app().tabs[0].connection_state, app::ConnectionState::Connecting);
    EXPECT_EQ(keyring.reads(), 1);

    // The keyring answers: the password lands in the form and the connect goes ahead.
    keyring.answer();
    ASSERT_TRUE(pump_until([&] { return window.app().tabs[0].status.starts_with("Failed: "); }))
        << window.app().tabs[0].status;
    EXPECT_EQ(window.app().tabs[0].form.password, "from the keyring");
}

}  // namespace
}  // namespace tidewell::window
