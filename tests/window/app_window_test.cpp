/*
 * Runs AppWindow against a stub program: update records each message and returns the tasks a test
 * queued, view counts its calls and renders a single filter input, and the engine callback
 * collects engine tasks. The tests check how keys and drags become messages and how window tasks
 * and engine tasks are split. They also check how posted messages are batched: a burst costs one
 * frame, queued progress keeps the latest per tab, and streamed progress is paced.
 */
#include <gtest/gtest.h>

#include <QClipboard>
#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <thread>

#include "tests/toolkit/qt_app.hpp"
#include "ui/toolkit/widgets.hpp"
#include "ui/window/app_window.hpp"

namespace tidewell::window {
namespace {

class AppWindowTest : public ::testing::Test {
  protected:
    QApplication& app_ = ui::testing::qt_app();
    // Every message the stub update receives, in order. open() clears it once the window has been
    // shown.
    std::vector<app::Message> handled_;
    // The tasks the next update call returns. std::exchange empties it, so each queued task is
    // returned exactly once.
    std::vector<app::Task> tasks_to_return_;
    std::vector<app::EngineTask> engine_;
    // Counts view calls, which shows that a batch of messages renders once.
    int views_ = 0;

    Program program() {
        return {
            .update =
                [this](app::App&, app::Message message) {
                    handled_.push_back(std::move(message));
                    return std::exchange(tasks_to_return_, {});
                },
            .view = [this](const app::App&) -> app::Element {
                ++views_;
                return app::Column{
                    .children = {app::TextInput{
                        .placeholder = "Filter...", .on_change = [](std::string t) -> app::Message {
                            return app::msg::LocalPane{app::pane::FilterChanged{t}};
                        }}}};
            }};
    }

    // Shows and activates the window and processes events, so it renders and the input takes
    // focus. Clearing handled_ afterwards drops whatever showing produced, so each test sees only
    // its own messages.
    std::unique_ptr<AppWindow> open() {
        auto window = std::make_unique<AppWindow>(app::App{}, program());
        window->set_engine([this](app::EngineTask task) { engine_.push_back(std::move(task)); });
        window->show();
        QApplication::setActiveWindow(window.get());
        QApplication::processEvents();
        handled_.clear();
        return window;
    }

    void key(QWidget* target, QEvent::Type type, int qt_key, Qt::KeyboardModifiers mods,
             const QString& text = {}) {
        // sendEvent delivers the key synchronously to target, whatever has focus. text is the
        // character the key would type.
        QKeyEvent event(type, qt_key, mods, text);
        QApplication::sendEvent(target, &event);
    }
};

TEST_F(AppWindowTest, OpensTheTidewellWindowAtItsInitialSize) {
    auto window = open();
    EXPECT_EQ(window->windowTitle(), "Tidewell");
    // The window opens at 1200 by 750.
    EXPECT_EQ(window->size(), QSize(1200, 750));
}

TEST_F(AppWindowTest, KeysBecomeKeyPressedUnlessAFocusedInputTakesThem) {
    auto window = open();
    // Showing the window gave the input the keyboard; a click beside it takes it away.
    ASSERT_TRUE(window->findChild<ui::InputWidget*>()->hasFocus());
    // A click at a point away from the input takes focus from it, so the keys below reach the
    // window itself.
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, QPoint(600, 700));
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), nullptr);
    key(window.get(), QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
    key(window.get(), QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
    // With Ctrl held, the event's text is a control code, yet the expected message carries the
    // character a. The mapping therefore goes by the key code.
    key(window.get(), QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, QString(QChar(1)));
    key(window.get(), QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);

    auto* input = window->findChild<ui::InputWidget*>();
    input->setFocus();
    // x is taken by the input and becomes a filter change. F7 and Escape pass through the input
    // and still reach the window as KeyPressed.
    key(input, QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x");
    key(input, QEvent::KeyPress, Qt::Key_F7, Qt::NoModifier);  // ignored by the input
    key(input, QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    window->flush();

    const app::Modifiers ctrl{.ctrl = true};
    const std::vector<app::Message> expected{
        app::msg::KeyPressed{app::key::Named{app::NamedKey::F5}, {}},
        app::msg::ModifiersChanged{ctrl},
        app::msg::KeyPressed{app::key::Character{"a"}, ctrl},
        app::msg::ModifiersChanged{{}},
        app::msg::LocalPane{app::pane::FilterChanged{"x"}},
        app::msg::KeyPressed{app::key::Named{app::NamedKey::F7}, {}},
        app::msg::KeyPressed{app::key::Named{app::NamedKey::Escape}, {}},
    };
    EXPECT_EQ(handled_, expected);
}

TEST_F(AppWindowTest, KeyMappingCoversNamedCharacterAndShiftedKeys) {
    EXPECT_EQ(key_from_qt(Qt::Key_Backtab, {}, Qt::ShiftModifier),
              app::Key{app::key::Named{app::NamedKey::Tab}});
    EXPECT_EQ(key_from_qt(Qt::Key_F12, {}, {}), app::Key{app::key::Named{app::NamedKey::F12}});
    // Keys past the named range, such as F20, map to Other.
    EXPECT_EQ(key_from_qt(Qt::Key_F20, {}, {}), app::Key{app::key::Named{app::NamedKey::Other}});
    // Ctrl+` gives a null character as text, so the key code supplies the character.
    EXPECT_EQ(key_from_qt(Qt::Key_QuoteLeft, QString(QChar(0)), Qt::ControlModifier),
              app::Key{app::key::Character{"`"}});
    EXPECT_EQ(key_from_qt(Qt::Key_1, "1", Qt::ControlModifier), app::Key{app::key::Character{"1"}});
    // Ctrl+Shift+T with no text gives an uppercase T, taking the case from Shift.
    EXPECT_EQ(key_from_qt(Qt::Key_T, {}, Qt::ControlModifier | Qt::ShiftModifier),
              app::Key{app::key::Character{"T"}});
    EXPECT_EQ(key_from_qt(Qt::Key_unknown, {}, {}), app::Key{app::key::Unidentified{}});
    // A lone modifier key maps to no key at all. Modifiers reach update as ModifiersChanged
    // instead.
    EXPECT_EQ(key_from_qt(Qt::Key_Shift, {}, Qt::ShiftModifier), std::nullopt);
}

TEST_F(AppWindowTest, FileDragsGiveHoverAndOneDropMessagePerFile) {
    auto window = open();
    QMimeData mime;
    // The space in the second path checks that each URL is turned back into a plain local path.
    mime.setUrls({QUrl::fromLocalFile("/tmp/a.txt"), QUrl::fromLocalFile("/tmp/b c.txt")});
    const QPoint at(100, 100);
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &enter);
    QDragLeaveEvent leave;
    QApplication::sendEvent(window.get(), &leave);
    QApplication::sendEvent(window.get(), &enter);
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &drop);
    window->flush();
    // Enter, leave and enter give hover true, false, true. The drop then gives one FilesDropped
    // per URL, in URL order.
    EXPECT_EQ(handled_, (std::vector<app::Message>{
                            app::msg::DragHover{true},
                            app::msg::DragHover{false},
                            app::msg::DragHover{true},
                            app::msg::FilesDropped{{"/tmp/a.txt"}},
                            app::msg::FilesDropped{{"/tmp/b c.txt"}},
                        }));
}

TEST_F(AppWindowTest, WindowTasksStayHereAndEngineTasksGoToTheEngine) {
    auto window = open();
    // One window task (the clipboard write) and one engine task; only the engine task may reach
    // engine_.
    tasks_to_return_ = {app::task::WriteClipboard{"/home/user/a.txt"},
                        app::task::ListRemote{.tab_id = 1, .session = nullptr, .path = "/srv"}};
    // Any message makes update return the queued tasks; ToggleLog only triggers it.
    window->poster()(app::msg::ToggleLog{});
    window->flush();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "/home/user/a.txt");
    ASSERT_EQ(engine_.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<app::task::ListRemote>(engine_[0]));
}

TEST_F(AppWindowTest, ManyMessagesInOneTurnCostOneFrame) {
    auto window = open();
    const std::size_t frames = window->frames();
    const int views = views_;
    // The poster is copied into a worker thread, so this test needs posting from off the UI thread
    // to work.
    std::thread worker([post = window->poster()] {
        for (int i = 0; i < 1000; ++i) {
            post(app::msg::DragHover{i % 2 == 0});
        }
    });
    worker.join();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Waits until all 1000 messages are handled and at least one new frame exists, capped at 30 s.
    // Each round waits up to 50 ms for events.
    while (handled_.size() < 1000 || window->frames() == frames) {
        if (std::chrono::steady_clock::now() > deadline) {
            FAIL() << "after 30 s: " << handled_.size() << " of 1000 messages handled, "
                   << window->frames() - frames << " frames";
        }
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    EXPECT_EQ(handled_.size(), 1000u);
    // A burst of 1000 posts costs exactly one frame and one view call.
    EXPECT_EQ(window->frames(), frames + 1);
    EXPECT_EQ(views_, views + 1);
}

TEST_F(AppWindowTest, QueuedProgressKeepsOnlyTheLatestOfEachTabInPostedOrder) {
    auto window = open();
    const auto post = window->poster();
    post(app::msg::TransferProgress{0, 1, 10});
    post(app::msg::TransferProgress{0, 2, 10});
    post(app::msg::TransferProgress{1, 5, 10});
    post(app::msg::TransferProgress{1, 6, 10});
    post(app::msg::TransferFinished{0, "Downloaded 1 item(s)"});
    post(app::msg::TransferProgress{0, 3, 10});
    window->flush();
    // For each tab only the latest queued progress survives: tab 0 keeps 2 over 1, and tab 1 keeps
    // 6 over 5. TransferFinished keeps its place, and tab 0's 3, posted after it, comes later
    // rather than replacing 2.
    EXPECT_EQ(handled_, (std::vector<app::Message>{
                            app::msg::TransferProgress{0, 2, 10},
                            app::msg::TransferProgress{1, 6, 10},
                            app::msg::TransferFinished{0, "Downloaded 1 item(s)"},
                            app::msg::TransferProgress{0, 3, 10},
                        }));
}

// A progress without a total (an empty file next) is ignored when handled, so it must not
// take the place of the queued one that carries bytes.
TEST_F(AppWindowTest, AProgressWithoutTotalNeverReplacesAQueuedOne) {
    auto window = open();
    const auto post = window->poster();
    post(app::msg::TransferProgress{0, 7, 10});
    post(app::msg::TransferProgress{0, 0, 0});
    window->flush();
    ASSERT_FALSE(handled_.empty());
    // The progress with a total of 0 was posted last, yet the one carrying 7 of 10 is the one
    // handled first.
    EXPECT_EQ(handled_.front(), (app::Message{app::msg::TransferProgress{0, 7, 10}}));
}

TEST_F(AppWindowTest, StreamingProgressIsTakenAtABoundedRateAndEndsOnTheLatest) {
    auto window = open();
    constexpr std::uint64_t posts = 400;
    const auto start = std::chrono::steady_clock::now();
    std::atomic<bool> posted_all = false;
    std::thread worker([post = window->poster(), &posted_all] {
        // Posts i of 400 for i from 1 to 400, about one every millisecond.
        for (std::uint64_t i = 1; i <= posts; ++i) {
            post(app::msg::TransferProgress{0, i, posts});
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        posted_all = true;
    });
    const app::Message last = app::msg::TransferProgress{0, posts, posts};
    const auto deadline = start + std::chrono::seconds(30);
    // Keeps pumping until the worker has posted everything and the last handled message is 400 of
    // 400.
    while (!posted_all || handled_.empty() || handled_.back() != last) {
        if (std::chrono::steady_clock::now() > deadline) {
            // The worker is joined before failing, since destroying a joinable std::thread ends
            // the program.
            worker.join();
            FAIL() << "the latest progress was not handled; " << handled_.size() << " handled";
        }
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    worker.join();
    // One turn at once, then at most one per 100 ms of pacing, however many were posted. A
    // turn may also take a progress posted while it ran (the worker posts every millisecond),
    // so a turn counts for two; without pacing there would be hundreds.
    EXPECT_LE(handled_.size(), static_cast<std::size_t>(2 * (elapsed.count() / 100 + 1)));
    // Fewer than posted proves that intermediate progress was dropped.
    EXPECT_LT(handled_.size(), static_cast<std::size_t>(posts));
    for (const app::Message& m : handled_) {
        EXPECT_TRUE(std::holds_alternative<app::msg::TransferProgress>(m));
    }
}

}  // namespace
}  // namespace tidewell::window
