// Real key and mouse events, delivered by Qt through the window as the platform delivers them,
// to the window showing the real views: what reaches the update logic, and where the keyboard
// goes when the user clicks and when dialogs and tabs come and go.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "tests/toolkit/qt_app.hpp"
#include "ui/app/views/main_view.hpp"
#include "ui/toolkit/renderer.hpp"
#include "ui/window/app_window.hpp"

namespace tidewell::window {
namespace {

// Only the name and the folder flag vary; the time, permissions and size are the same fixed values
// for every entry.
helpers::FileEntry entry(std::string name, bool dir) {
    return {.name = std::move(name),
            .modified = "2024-05-01 12:34",
            .permissions = "rw-r--r--",
            .size = 10,
            .is_dir = dir};
}

// Entries are indexed from zero with ".." at 0, so the remote selection and anchor of 2 both point
// at readme.txt, and the remote pane starts as the active one.
app::Tab connected_tab(std::uint64_t id) {
    app::Tab tab;
    tab.tab_id = id;
    tab.title = "deploy@example.org";
    tab.connection_state = app::ConnectionState::Connected;
    tab.local_path = "/home/user";
    tab.local_entries = {entry("..", true), entry("notes.txt", false)};
    tab.remote_path = "/srv";
    tab.remote_entries = {entry("..", true), entry("docs", true), entry("readme.txt", false)};
    tab.active_pane = app::PaneSide::Remote;
    tab.remote_selection = {2};
    tab.remote_anchor = 2;
    tab.terminal_visible = true;
    return tab;
}

// Keeps every message; `apply` plays the part of the update logic where a test needs the
// state to move.
class KeysAndFocus : public ::testing::Test {
  protected:
    // Members are initialised in declaration order, so the QApplication exists before any widget
    // below is made.
    QApplication& qt_ = ui::testing::qt_app();
    std::vector<app::Message> handled_;
    // Empty unless a test sets it; then update only records messages and the state never moves.
    std::function<void(app::App&, const app::Message&)> apply_;
    std::unique_ptr<AppWindow> window_;

    // Each call replaces the window, so a test that loops builds a fresh one per case; next_tab_id
    // is the tab count, one past the highest id when ids run 0, 1, ...
    void open(std::vector<app::Tab> tabs) {
        ui::use_toolkit_style();
        app::App app;
        app.tabs = std::move(tabs);
        app.next_tab_id = app.tabs.size();
        app.install_mode = app::InstallMode::Portable;
        window_ = std::make_unique<AppWindow>(
            std::move(app), Program{.update =
                                        [this](app::App& state, app::Message message) {
                                            if (apply_) {
                                                apply_(state, message);
                                            }
                                            handled_.push_back(std::move(message));
                                            return std::vector<app::Task>{};
                                        },
                                    .view =
                                        [](const app::App& state) {
                                            // The view is rebuilt from the current state on every
                                            // render, with the current time.
                                            return main_view(state,
                                                             std::chrono::steady_clock::now());
                                        }});
        window_->show();
        // Makes the window active, so key events sent through its handle reach the focused widget.
        QApplication::setActiveWindow(window_.get());
        settle();
        // Drops what showing and settling produced, so a test sees only the messages its own input
        // causes.
        handled_.clear();
    }

    // Work posted during one flush, such as layout requests or focus moves, is handled by the next
    // processEvents, and that may post more; three rounds let it come to rest.
    void settle() {
        for (int turn = 0; turn < 3; ++turn) {
            window_->flush();
            QApplication::processEvents();
        }
    }

    QWindow* handle() { return window_->windowHandle(); }

    // Returns the first visible match in findChildren order, or nullptr; line edits also match by
    // placeholder, which is how the unnamed filter boxes are found. Hidden widgets are skipped, so
    // those of other tabs or closed dialogs never match.
    template <class W>
    W* named(const QString& name) {
        for (W* widget : window_->findChildren<W*>()) {
            if (widget->isVisible() &&
                (widget->accessibleName() == name ||
                 (qobject_cast<QLineEdit*>(widget) != nullptr &&
                  qobject_cast<QLineEdit*>(widget)->placeholderText() == name))) {
                return widget;
            }
        }
        return nullptr;
    }

    // The filter box above the list named `list`: the same column of the window.
    QLineEdit* filter_of(const QString& list) {
        // Matches in window coordinates: the filter whose centre x lies between the table's left
        // edge and its left edge plus its width.
        QWidget* table = named<QTableView>(list);
        for (QLineEdit* edit : window_->findChildren<QLineEdit*>()) {
            const int x = edit->mapTo(window_.get(), edit->rect().center()).x();
            const int left = table->mapTo(window_.get(), QPoint(0, 0)).x();
            if (edit->isVisible() && edit->placeholderText() == "Filter..." && x >= left &&
                x <= left + table->width()) {
                return edit;
            }
        }
        return nullptr;
    }

    // Maps the point to window coordinates and clicks through the window handle, so Qt does its
    // own hit testing and focus change as for a real click, then settles.
    void click(QWidget* widget, QPoint local, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseClick(handle(), button, {}, widget->mapTo(window_.get(), local));
        settle();
    }
    void click(QWidget* widget) { click(widget, widget->rect().center()); }

    // Sends press and release through the window; the event carries exactly `text`, so printable
    // keys need it given, e.g. " " for Space.
    void key(Qt::Key code, Qt::KeyboardModifiers modifiers = {}, const QString& text = {}) {
        QTest::sendKeyEvent(QTest::Click, handle(), code, text, modifiers);
        settle();
    }

    // Keeps only KeyPressed messages, the ones that would reach the bindings, and drops edits and
    // submits.
    std::vector<app::Message> key_presses() const {
        std::vector<app::Message> keys;
        for (const app::Message& message : handled_) {
            if (std::holds_alternative<app::msg::KeyPressed>(message)) {
                keys.push_back(message);
            }
        }
        return keys;
    }

    QWidget* focus() const { return QApplication::focusWidget(); }
};

app::Message pressed(app::NamedKey key, app::Modifiers held = {}) {
    return app::msg::KeyPressed{app::key::Named{key}, held};
}

// `show` changes a connected tab so the input appears; `submit` is the one message Return must
// send, or nullopt when Return must send nothing.
struct InputCase {
    const char* name;  // accessible name or placeholder of the input
    std::function<void(app::Tab&)> show;
    std::optional<app::Message> submit;
};

std::vector<InputCase> input_cases() {
    // The dialog is captured by value, so each returned setter keeps its own copy.
    const auto with = [](app::Dialog dialog) {
        return [dialog](app::Tab& tab) { tab.dialog = dialog; };
    };
    const auto nothing = [](app::Tab&) {};
    // Takes the tab out of Connected so the connection form and its fields are shown.
    const auto disconnected = [](app::Tab& tab) {
        tab.connection_state = app::ConnectionState::Disconnected;
    };
    return {
        {"Filter...", nothing, std::nullopt},
        {"Command", nothing, app::Message{app::msg::RunCommand{}}},
        {"New name", with(app::dialog::RenameRemote{"readme.txt", "readme.txt", "/srv"}),
         app::Message{app::msg::ConfirmRenameRemote{}}},
        {"New name", with(app::dialog::RenameLocal{"notes.txt", "notes.txt", "/home/user"}),
         app::Message{app::msg::ConfirmRenameLocal{}}},
        {"Directory name", with(app::dialog::NewRemoteDir{"made"}),
         app::Message{app::msg::CreateRemoteDir{}}},
        {"Directory name", with(app::dialog::NewLocalDir{"made"}),
         app::Message{app::msg::CreateLocalDir{}}},
        {"Profile name", with(app::dialog::SaveConnectionDialog{"mine"}),
         app::Message{app::msg::ConfirmSaveConnection{}}},
        {"Octal (e.g. 755)", with(app::dialog::PermissionsDialog{"/srv/readme.txt", "644"}),
         app::Message{app::msg::ApplyPermissions{}}},
        {"Host", disconnected, std::nullopt},
        {"Port", disconnected, std::nullopt},
        {"Username", disconnected, std::nullopt},
        {"Password", disconnected, std::nullopt},
    };
}

// The fault this guards: an input submitted on Return and then let Return (and Up, Down)
// reach the pane's bindings as well, so running a command downloaded the selected file.
TEST_F(KeysAndFocus, AFocusedInputKeepsItsKeysAndLetsShortcutsThrough) {
    for (const InputCase& c : input_cases()) {
        SCOPED_TRACE(std::string(c.name));
        app::Tab tab = connected_tab(0);
        c.show(tab);
        open({tab});
        QLineEdit* input = named<QLineEdit>(c.name);
        ASSERT_NE(input, nullptr);
        click(input);
        ASSERT_EQ(focus(), input);
        handled_.clear();

        // Return in an input must not become a KeyPressed, and must send the input's submit
        // message exactly once.
        key(Qt::Key_Return);
        EXPECT_EQ(key_presses(), std::vector<app::Message>{});
        // With no submit expected the count is fixed at 0, so only the KeyPressed check above
        // applies.
        const auto submits = c.submit ? std::ranges::count(handled_, *c.submit) : 0;
        EXPECT_EQ(submits, c.submit ? 1 : 0);

        // Editing keys, typed characters and the usual Ctrl editing combinations all stay in the
        // input: no KeyPressed, and the focus does not move.
        for (const Qt::Key editing :
             {Qt::Key_Up, Qt::Key_Down, Qt::Key_Left, Qt::Key_Right, Qt::Key_Home, Qt::Key_End,
              Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_Enter}) {
            key(editing);
        }
        key(Qt::Key_Space, {}, " ");
        key(Qt::Key_X, {}, "x");
        for (const Qt::Key with_ctrl : {Qt::Key_A, Qt::Key_C, Qt::Key_V, Qt::Key_X, Qt::Key_Z}) {
            key(with_ctrl, Qt::ControlModifier);
        }
        EXPECT_EQ(key_presses(), std::vector<app::Message>{});
        EXPECT_EQ(focus(), input);

        // These are shortcuts and must get through from the input, each as one KeyPressed, in
        // order; Ctrl+T arrives as the lower-case character "t" with ctrl held, though no text was
        // sent.
        key(Qt::Key_F5);
        key(Qt::Key_T, Qt::ControlModifier);
        key(Qt::Key_2, Qt::ControlModifier, "2");
        key(Qt::Key_Tab, Qt::ControlModifier);
        key(Qt::Key_Escape);
        const app::Modifiers ctrl{.ctrl = true};
        EXPECT_EQ(key_presses(), (std::vector<app::Message>{
                                     pressed(app::NamedKey::F5),
                                     app::msg::KeyPressed{app::key::Character{"t"}, ctrl},
                                     app::msg::KeyPressed{app::key::Character{"2"}, ctrl},
                                     pressed(app::NamedKey::Tab, ctrl),
                                     pressed(app::NamedKey::Escape),
                                 }));
        // Destroys the window before the next case opens its own.
        window_.reset();
    }
}

TEST_F(KeysAndFocus, AClickOnARowOrThePaneTakesTheKeyboardOutOfTheFilter) {
    open({connected_tab(0)});
    // Set after open, so only the pane activation messages move the state, and only active_pane
    // changes.
    apply_ = [](app::App& app, const app::Message& message) {
        if (std::holds_alternative<app::msg::LocalPane>(message)) {
            app.tabs[0].active_pane = app::PaneSide::Local;
        } else if (std::holds_alternative<app::msg::RemotePane>(message)) {
            app.tabs[0].active_pane = app::PaneSide::Remote;
        }
    };
    QTableView* remote = named<QTableView>("Remote files");
    QTableView* local = named<QTableView>("Local files");
    ASSERT_NE(remote, nullptr);
    ASSERT_NE(local, nullptr);

    // At the start the keys act on the active pane, not in the first text field.
    EXPECT_EQ(focus(), remote);

    QLineEdit* filter = filter_of("Remote files");
    ASSERT_NE(filter, nullptr);
    click(filter);
    ASSERT_EQ(focus(), filter);
    // Row 2 is readme.txt; clicking it must take the focus from the filter to the table.
    click(remote, remote->visualRect(remote->model()->index(2, 0)).center());
    EXPECT_EQ(focus(), remote);
    handled_.clear();
    // Backspace would edit the filter's text; here it must arrive as exactly one KeyPressed for
    // the pane.
    key(Qt::Key_Backspace);
    EXPECT_EQ(handled_, std::vector<app::Message>{pressed(app::NamedKey::Backspace)});

    // The local pane's title is no control: the press makes that pane the active one, and
    // the keyboard follows.
    click(filter);
    ASSERT_EQ(focus(), filter);
    handled_.clear();
    // Takes the last visible label reading "Local"; the loop does not stop at the first.
    QWidget* title = nullptr;
    for (QLabel* label : window_->findChildren<QLabel*>()) {
        if (label->isVisible() && label->text() == "Local") {
            title = label;
        }
    }
    ASSERT_NE(title, nullptr);
    click(title);
    EXPECT_EQ(handled_,
              std::vector<app::Message>{app::Message{app::msg::LocalPane{app::pane::Activate{}}}});
    EXPECT_EQ(focus(), local);

    // Below the last row is still the pane.
    click(filter);
    handled_.clear();
    // Five pixels above the table's bottom, below its three rows: the click must send only the
    // pane activation and select nothing.
    click(remote, QPoint(remote->width() / 2, remote->height() - 5));
    EXPECT_EQ(handled_,
              std::vector<app::Message>{app::Message{app::msg::RemotePane{app::pane::Activate{}}}});
    EXPECT_EQ(focus(), remote);
}

TEST_F(KeysAndFocus, ADialogTakesTheKeyboardAndGivesItBackToThePane) {
    open({connected_tab(0)});
    // Stands in for the update logic: ShowRenameRemote opens the rename dialog on the active tab,
    // and a plain Escape KeyPressed closes any dialog.
    apply_ = [](app::App& app, const app::Message& message) {
        app::Tab& tab = app.tabs[app.active_tab];
        if (std::holds_alternative<app::msg::ShowRenameRemote>(message)) {
            tab.dialog = app::dialog::RenameRemote{"readme.txt", "readme.txt", "/srv"};
        } else if (message ==
                   app::Message{app::msg::KeyPressed{app::key::Named{app::NamedKey::Escape}, {}}}) {
            tab.dialog = app::dialog::NoDialog{};
        }
    };
    QLineEdit* filter = filter_of("Remote files");
    click(filter);
    ASSERT_EQ(focus(), filter);

    // Posted as the app would post it, not as a key, so the dialog appears while the filter holds
    // the focus.
    window_->poster()(app::msg::ShowRenameRemote{});
    settle();
    QLineEdit* name = named<QLineEdit>("New name");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(focus(), name);

    key(Qt::Key_Escape);
    EXPECT_EQ(named<QLineEdit>("New name"), nullptr);
    // With the dialog gone the keyboard goes to the active pane's list, not back to the filter it
    // came from.
    EXPECT_EQ(focus(), named<QTableView>("Remote files"));
}

TEST_F(KeysAndFocus, AnotherTabTakesTheKeyboardToItsActivePane) {
    app::Tab second = connected_tab(1);
    second.active_pane = app::PaneSide::Local;
    open({connected_tab(0), second});
    // Only Ctrl+Tab moves the state: it switches to the second tab, whose active pane is the local
    // one.
    apply_ = [](app::App& app, const app::Message& message) {
        if (message == app::Message{app::msg::KeyPressed{app::key::Named{app::NamedKey::Tab},
                                                         {.ctrl = true}}}) {
            app.active_tab = 1;
        }
    };
    QLineEdit* filter = filter_of("Remote files");
    click(filter);
    ASSERT_EQ(focus(), filter);
    key(Qt::Key_Tab, Qt::ControlModifier);
    ASSERT_EQ(window_->app().active_tab, 1u);
    // The focus must not stay on a widget of the tab that is now hidden.
    ASSERT_NE(focus(), nullptr);
    EXPECT_TRUE(focus()->isVisible());
    EXPECT_EQ(focus(), named<QTableView>("Local files"));
}

// Either button, anywhere outside the menu.
TEST_F(KeysAndFocus, APressOutsideTheContextMenuClosesIt) {
    // Each button gets a fresh window with the menu open on remote row 2; x 30 at half height is
    // the window's left edge, away from the menu, and exactly one CloseContextMenu must follow.
    for (const Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton}) {
        app::Tab tab = connected_tab(0);
        tab.context_menu = app::ContextMenu{
            .side = app::PaneSide::Remote, .index = 2, .entry = {}, .selected = {}};
        open({tab});
        click(window_.get(), QPoint(30, window_->height() / 2), button);
        EXPECT_EQ(handled_, std::vector<app::Message>{app::Message{app::msg::CloseContextMenu{}}})
            << button;
        window_.reset();
    }
}

}  // namespace
}  // namespace tidewell::window
