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

namespace tidewell::ui {
namespace {

class AppWindowTest : public ::testing::Test {
  protected:
    QApplication& app_ = testing::qt_app();
    std::vector<Message> handled_;
    std::vector<Task> tasks_to_return_;
    std::vector<EngineTask> engine_;
    int views_ = 0;

    Program program() {
        return {.update =
                    [this](App&, Message message) {
                        handled_.push_back(std::move(message));
                        return std::exchange(tasks_to_return_, {});
                    },
                .view = [this](const App&) -> Element {
                    ++views_;
                    return Column{.children = {TextInput{.placeholder = "Filter...",
                                                         .on_change = [](std::string t) -> Message {
                                                             return msg::LocalPane{
                                                                 pane::FilterChanged{t}};
                                                         }}}};
                }};
    }

    std::unique_ptr<AppWindow> open() {
        auto window = std::make_unique<AppWindow>(App{}, program());
        window->set_engine([this](EngineTask task) { engine_.push_back(std::move(task)); });
        window->show();
        QApplication::setActiveWindow(window.get());
        QApplication::processEvents();
        handled_.clear();
        return window;
    }

    void key(QWidget* target, QEvent::Type type, int qt_key, Qt::KeyboardModifiers mods,
             const QString& text = {}) {
        QKeyEvent event(type, qt_key, mods, text);
        QApplication::sendEvent(target, &event);
    }
};

TEST_F(AppWindowTest, OpensTheTidewellWindowAtItsInitialSize) {
    auto window = open();
    EXPECT_EQ(window->windowTitle(), "Tidewell");
    EXPECT_EQ(window->size(), QSize(1200, 750));
}

TEST_F(AppWindowTest, KeysBecomeKeyPressedUnlessAFocusedInputTakesThem) {
    auto window = open();
    // Showing the window gave the input the keyboard; a click beside it takes it away.
    ASSERT_TRUE(window->findChild<InputWidget*>()->hasFocus());
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, QPoint(600, 700));
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), nullptr);
    key(window.get(), QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
    key(window.get(), QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
    key(window.get(), QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, QString(QChar(1)));
    key(window.get(), QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);

    auto* input = window->findChild<InputWidget*>();
    input->setFocus();
    key(input, QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x");
    key(input, QEvent::KeyPress, Qt::Key_F7, Qt::NoModifier);  // ignored by the input
    key(input, QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    window->flush();

    const Modifiers ctrl{.ctrl = true};
    const std::vector<Message> expected{
        msg::KeyPressed{key::Named{NamedKey::F5}, {}},
        msg::ModifiersChanged{ctrl},
        msg::KeyPressed{key::Character{"a"}, ctrl},
        msg::ModifiersChanged{{}},
        msg::LocalPane{pane::FilterChanged{"x"}},
        msg::KeyPressed{key::Named{NamedKey::F7}, {}},
        msg::KeyPressed{key::Named{NamedKey::Escape}, {}},
    };
    EXPECT_EQ(handled_, expected);
}

TEST_F(AppWindowTest, KeyMappingCoversNamedCharacterAndShiftedKeys) {
    EXPECT_EQ(key_from_qt(Qt::Key_Backtab, {}, Qt::ShiftModifier), Key{key::Named{NamedKey::Tab}});
    EXPECT_EQ(key_from_qt(Qt::Key_F12, {}, {}), Key{key::Named{NamedKey::F12}});
    EXPECT_EQ(key_from_qt(Qt::Key_F20, {}, {}), Key{key::Named{NamedKey::Other}});
    EXPECT_EQ(key_from_qt(Qt::Key_QuoteLeft, QString(QChar(0)), Qt::ControlModifier),
              Key{key::Character{"`"}});
    EXPECT_EQ(key_from_qt(Qt::Key_1, "1", Qt::ControlModifier), Key{key::Character{"1"}});
    EXPECT_EQ(key_from_qt(Qt::Key_T, {}, Qt::ControlModifier | Qt::ShiftModifier),
              Key{key::Character{"T"}});
    EXPECT_EQ(key_from_qt(Qt::Key_unknown, {}, {}), Key{key::Unidentified{}});
    EXPECT_EQ(key_from_qt(Qt::Key_Shift, {}, Qt::ShiftModifier), std::nullopt);
}

TEST_F(AppWindowTest, FileDragsGiveHoverAndOneDropMessagePerFile) {
    auto window = open();
    QMimeData mime;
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
    EXPECT_EQ(handled_, (std::vector<Message>{
                            msg::DragHover{true},
                            msg::DragHover{false},
                            msg::DragHover{true},
                            msg::FilesDropped{{"/tmp/a.txt"}},
                            msg::FilesDropped{{"/tmp/b c.txt"}},
                        }));
}

TEST_F(AppWindowTest, WindowTasksStayHereAndEngineTasksGoToTheEngine) {
    auto window = open();
    tasks_to_return_ = {task::WriteClipboard{"/home/user/a.txt"},
                        task::ListRemote{.tab_id = 1, .session = nullptr, .path = "/srv"}};
    window->poster()(msg::ToggleLog{});
    window->flush();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "/home/user/a.txt");
    ASSERT_EQ(engine_.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<task::ListRemote>(engine_[0]));
}

TEST_F(AppWindowTest, ManyMessagesInOneTurnCostOneFrame) {
    auto window = open();
    const std::size_t frames = window->frames();
    const int views = views_;
    std::thread worker([post = window->poster()] {
        for (int i = 0; i < 1000; ++i) {
            post(msg::DragHover{i % 2 == 0});
        }
    });
    worker.join();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (handled_.size() < 1000 || window->frames() == frames) {
        if (std::chrono::steady_clock::now() > deadline) {
            FAIL() << "after 30 s: " << handled_.size() << " of 1000 messages handled, "
                   << window->frames() - frames << " frames";
        }
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    EXPECT_EQ(handled_.size(), 1000u);
    EXPECT_EQ(window->frames(), frames + 1);
    EXPECT_EQ(views_, views + 1);
}

TEST_F(AppWindowTest, QueuedProgressKeepsOnlyTheLatestOfEachTabInPostedOrder) {
    auto window = open();
    const auto post = window->poster();
    post(msg::TransferProgress{0, 1, 10});
    post(msg::TransferProgress{0, 2, 10});
    post(msg::TransferProgress{1, 5, 10});
    post(msg::TransferProgress{1, 6, 10});
    post(msg::TransferFinished{0, "Downloaded 1 item(s)"});
    post(msg::TransferProgress{0, 3, 10});
    window->flush();
    EXPECT_EQ(handled_, (std::vector<Message>{
                            msg::TransferProgress{0, 2, 10},
                            msg::TransferProgress{1, 6, 10},
                            msg::TransferFinished{0, "Downloaded 1 item(s)"},
                            msg::TransferProgress{0, 3, 10},
                        }));
}

// A progress without a total (an empty file next) is ignored when handled, so it must not
// take the place of the queued one that carries bytes.
TEST_F(AppWindowTest, AProgressWithoutTotalNeverReplacesAQueuedOne) {
    auto window = open();
    const auto post = window->poster();
    post(msg::TransferProgress{0, 7, 10});
    post(msg::TransferProgress{0, 0, 0});
    window->flush();
    ASSERT_FALSE(handled_.empty());
    EXPECT_EQ(handled_.front(), (Message{msg::TransferProgress{0, 7, 10}}));
}

TEST_F(AppWindowTest, StreamingProgressIsTakenAtABoundedRateAndEndsOnTheLatest) {
    auto window = open();
    constexpr std::uint64_t posts = 400;
    const auto start = std::chrono::steady_clock::now();
    std::atomic<bool> posted_all = false;
    std::thread worker([post = window->poster(), &posted_all] {
        for (std::uint64_t i = 1; i <= posts; ++i) {
            post(msg::TransferProgress{0, i, posts});
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        posted_all = true;
    });
    const Message last = msg::TransferProgress{0, posts, posts};
    const auto deadline = start + std::chrono::seconds(30);
    while (!posted_all || handled_.empty() || handled_.back() != last) {
        if (std::chrono::steady_clock::now() > deadline) {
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
    EXPECT_LT(handled_.size(), static_cast<std::size_t>(posts));
    for (const Message& m : handled_) {
        EXPECT_TRUE(std::holds_alternative<msg::TransferProgress>(m));
    }
}

}  // namespace
}  // namespace tidewell::ui
