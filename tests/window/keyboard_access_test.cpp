// Keyboard-only use of the real window: Tab and Shift+Tab walk the controls in reading order,
// stay inside an open card, leave Tab to the panes where they use it, and a focused control
// takes the keys it is worked with.

#include <QAccessible>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollArea>
#include <QTimer>
#include <QTimerEvent>

#include <algorithm>

#include "tests/window/window_fixture.hpp"
#include "ui/toolkit/file_list_widget.hpp"
#include "ui/toolkit/widgets.hpp"

namespace tidewell::window {
namespace {

using namespace testing;

const std::vector<QString> FUNCTION_KEYS{"F2 Rename", "F4 Term",  "F5 Copy",
                                         "F6 Move",   "F7 Mkdir", "F8 Delete"};

std::vector<QString> joined(std::initializer_list<std::vector<QString>> parts) {
    std::vector<QString> out;
    for (const auto& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

// A round of Tab presses, begun wherever the focus happened to be, read from `first` on.
std::vector<QString> from(const QString& first, std::vector<QString> round) {
    const auto at = std::ranges::find(round, first);
    std::rotate(round.begin(), at == round.end() ? round.begin() : at, round.end());
    return round;
}

// The window with the connection form: header, local pane with its list (which reads no keys
// before a connect, so Tab goes on from it), form, function keys.
const std::vector<QString> FORM_ROUND = joined({
    {"Settings"},
    {"Up", "Home", "/", "home/", "Refresh", "Filter...", "Local files"},
    {"Star", "staging", "Delete", "Saved connections", "Host", "Port", "Username", "Auth",
     "Password", "Jump Host ✓", "Cancel", "Connect", "Jump host", "Jump port", "Jump username",
     "Jump auth", "Jump key file path", "Browse", "Jump key passphrase (empty if none, not saved)"},
    FUNCTION_KEYS,
});

class KeyboardAccess : public WindowTest {
  protected:
    // Tabs forward until the control named `name` has the focus.
    void tab_to(const QString& name) {
        for (int i = 0; i < 80 && focused_name() != name; ++i) {
            press(Qt::Key_Tab);
        }
        ASSERT_EQ(focused_name(), name);
        handled_.clear();
    }

    ui::FileTable* local_list() const {
        for (ui::FileTable* table : window_->findChildren<ui::FileTable*>()) {
            if (table->isVisible() && QAccessible::queryAccessibleInterface(table)->text(
                                          QAccessible::Name) == "Local files") {
                return table;
            }
        }
        return nullptr;
    }

    // A mouse click through the window on the local list's row that shows `name`, or on the
    // list's empty area below its rows when `name` is empty.
    void click_local(const QString& name) {
        ui::FileTable* list = local_list();
        ASSERT_NE(list, nullptr);
        const QAbstractItemModel* model = list->model();
        QPoint at(list->viewport()->width() / 2, list->viewport()->height() - 4);
        if (!name.isEmpty()) {
            int row = 0;
            while (row < model->rowCount() &&
                   model->data(model->index(row, 0)).toString().trimmed() != name) {
                ++row;
            }
            ASSERT_LT(row, model->rowCount()) << "no row " << name.toStdString();
            at = list->visualRect(model->index(row, 0)).center();
        } else {
            ASSERT_EQ(list->rowAt(at.y()), -1) << "the list reaches its bottom";
        }
        QTest::mouseClick(window_->windowHandle(), Qt::LeftButton, {},
                          list->viewport()->mapTo(window_.get(), at));
        window_->flush();
    }
};

TEST_F(KeyboardAccess, TabWalksTheConnectionFormInReadingOrderWhateverOrderItsFieldsAppeared) {
    app::Tab tab = testing::form_tab();
    tab.form.auth_method = app::AuthMethod::Agent;  // no password field yet
    open(testing::app_with({tab}));
    // Fields that appear later are made after everything else, yet keep their place.
    window_->poster()(app::msg::Form{app::form::AuthMethodSelected{app::AuthMethod::Password}});
    window_->poster()(app::msg::Form{app::form::JumpEnabledToggled{true}});
    window_->flush();
    ASSERT_TRUE(app().tabs[0].form.jump_enabled);

    EXPECT_EQ(from("Settings", tab_round()), FORM_ROUND);
    EXPECT_FALSE(handled_a_key()) << "Tab moved the focus, it is no shortcut here";
}

// In a tab that is not connected the keyboard starts at the form's first control, not in the
// list (where it was stuck: the list reads no keys there, Tab included), comes back there after
// a failed connect, and Tab leads from the list on into the form and Shift+Tab back. A click on
// the list leaves the keyboard in it, also one that lists another folder in its place.
TEST_F(KeyboardAccess, TheKeyboardStartsInTheFormAndTheListPassesTabOn) {
    struct Click {
        const char* what;
        QString row;  // empty: below the rows
        std::string folder;
    };
    const Click clicks[] = {
        {"a file", "notes.txt", "/home"},
        {"below the rows", "", "/home"},
        {"the parent folder", "..", "/"},
    };
    for (const Click& c : clicks) {
        SCOPED_TRACE(c.what);
        open(testing::app_with({testing::form_tab()}));
        EXPECT_EQ(focused_name(), "Star");
        click_local(c.row);
        EXPECT_EQ(app().tabs[0].local_path, c.folder);
        EXPECT_EQ(focused_name(), "Local files");
        press(Qt::Key_Tab);
        EXPECT_EQ(focused_name(), "Star");
        press(Qt::Key_Tab, Qt::ShiftModifier);
        EXPECT_EQ(focused_name(), "Local files");
        press(Qt::Key_Tab, Qt::ShiftModifier);
        EXPECT_EQ(focused_name(), "Filter...");
        EXPECT_FALSE(handled_a_key());
    }

    // Connecting takes the form away, and the keyboard to the list; a failed connect brings the
    // form back, and the keyboard with it.
    tab_to("Star");
    window_->poster()(app::msg::Form{app::form::HostChanged{"nowhere.example"}});
    window_->poster()(app::msg::Form{app::form::Connect{}});
    window_->flush();
    ASSERT_EQ(app().tabs[0].connection_state, app::ConnectionState::Connecting);
    EXPECT_EQ(focused_name(), "Local files");
    window_->poster()(app::msg::ConnectFailed{1, "refused", app().tabs[0].connect_attempt});
    window_->flush();
    ASSERT_EQ(app().tabs[0].connection_state, app::ConnectionState::Disconnected);
    EXPECT_EQ(focused_name(), "Star");
}

// From a fresh start, the first Shift+Tab leaves the form's first control for the list before
// it, as Tab from the last control goes round to the first.
TEST_F(KeyboardAccess, ShiftTabWalksBackwards) {
    app::Tab tab = testing::form_tab();
    tab.form.jump_enabled = true;
    open(testing::app_with({tab}));
    ASSERT_EQ(focused_name(), "Star");
    const std::vector<QString> backwards(FORM_ROUND.rbegin(), FORM_ROUND.rend());
    EXPECT_EQ(tab_round(Qt::ShiftModifier), from("Local files", backwards));
}

TEST_F(KeyboardAccess, TabStaysInsideEachOpenCard) {
    struct Case {
        const char* what;
        app::Dialog dialog;
        std::vector<QString> round;
    };
    std::vector<QString> settings;
    for (const bool light : {false, true}) {
        for (ui::AppTheme theme : ui::themes_in_group(light)) {
            settings.push_back(QString::fromUtf8(theme_display_name(theme).data()));
        }
    }
    settings.insert(settings.end(), {"Portable", "Installed", "Close"});
    const Case cases[] = {
        {"welcome", app::dialog::Welcome{}, {"Run Portable", "Add to Applications"}},
        {"settings", app::dialog::SettingsDialog{}, settings},
        {"rename",
         app::dialog::RenameRemote{"app.js", "app.js", "/srv"},
         {"New name", "Cancel", "Rename"}},
        {"new folder", app::dialog::NewLocalDir{""}, {"Directory name", "Cancel", "Create"}},
        {"delete", app::dialog::DeleteRemote{"app.js", {}}, {"Cancel", "Delete"}},
        {"save connection",
         app::dialog::SaveConnectionDialog{"staging"},
         {"Profile name", "Cancel", "Save"}},
        {"permissions",
         app::dialog::PermissionsDialog{"/srv/app.js", "644"},
         {"Octal (e.g. 755)", "Cancel", "Apply"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        app::Tab tab = connected_tab();
        tab.dialog = c.dialog;
        open(app_with({tab}));
        EXPECT_EQ(from(c.round.front(), tab_round()), c.round);
        EXPECT_FALSE(handled_a_key());
    }
}

TEST_F(KeyboardAccess, TabScrollsTheFocusedControlIntoView) {
    app::Tab tab = connected_tab();
    tab.dialog = app::dialog::SettingsDialog{};
    open(testing::app_with({tab}));
    tab_to("Ferra");  // the last dark theme, below the list's visible part
    QWidget* ferra = QApplication::focusWidget();
    auto* list = qobject_cast<QScrollArea*>(ferra->parentWidget()->parentWidget()->parentWidget());
    ASSERT_NE(list, nullptr);
    const QRect shown = list->viewport()->rect();
    const QRect at(ferra->mapTo(list->viewport(), QPoint(0, 0)), ferra->size());
    EXPECT_TRUE(shown.contains(at)) << "button at y " << at.y() << ", list " << shown.height();
}

TEST_F(KeyboardAccess, TabFlipsThePaneUnlessAControlHasTheFocus) {
    open(testing::app_with({testing::connected_tab()}));
    if (QWidget* focus = QApplication::focusWidget()) {
        focus->clearFocus();  // the keyboard on the panes, as after a click on a row
    }
    ASSERT_EQ(app().tabs[0].active_pane, app::PaneSide::Local);
    press(Qt::Key_Tab);
    EXPECT_EQ(app().tabs[0].active_pane, app::PaneSide::Remote) << "the pane keeps its binding";
    // The keyboard follows the active pane to its list.
    EXPECT_EQ(focused_name(), "Remote files");

    // From a control, Tab moves among the controls and leaves the panes alone.
    auto inputs = window_->findChildren<ui::InputWidget*>();
    ASSERT_FALSE(inputs.empty());
    QTest::mouseClick(inputs.front(), Qt::LeftButton);
    ASSERT_EQ(focused_name(), "Filter...");
    handled_.clear();
    press(Qt::Key_Tab);
    EXPECT_NE(focused_name(), "Filter...");
    EXPECT_EQ(app().tabs[0].active_pane, app::PaneSide::Remote);
    EXPECT_FALSE(handled_a_key());
    // Ctrl+Tab stays the tab shortcut even from a control.
    press(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_TRUE(handled_a_key());
}

// With three tabs, "next" and "previous" land on different tabs, so each shortcut shows its
// own direction; both wrap at the ends. Qt reports Shift+Tab as Backtab on X11 and as Tab
// with Shift elsewhere.
TEST_F(KeyboardAccess, CtrlTabAndCtrlShiftTabStepThroughTheTabsBothWays) {
    std::vector<app::Tab> tabs;
    for (std::uint64_t id = 1; id <= 3; ++id) {
        // Keys act on connected tabs only; the form of an unconnected one takes none.
        app::Tab tab = connected_tab();
        tab.tab_id = id;
        tabs.push_back(std::move(tab));
    }
    app::App three = app_with(std::move(tabs));
    three.active_tab = 1;
    open(std::move(three));
    const auto CTRL = Qt::ControlModifier;
    const auto CTRL_SHIFT = Qt::ControlModifier | Qt::ShiftModifier;
    press(Qt::Key_Tab, CTRL);
    EXPECT_EQ(app().active_tab, 2u);
    press(Qt::Key_Tab, CTRL);
    EXPECT_EQ(app().active_tab, 0u) << "next wraps to the first tab";
    press(Qt::Key_Backtab, CTRL_SHIFT);
    EXPECT_EQ(app().active_tab, 2u) << "previous wraps to the last tab";
    press(Qt::Key_Backtab, CTRL_SHIFT);
    EXPECT_EQ(app().active_tab, 1u);
    press(Qt::Key_Tab, CTRL_SHIFT);
    EXPECT_EQ(app().active_tab, 0u);
}

TEST_F(KeyboardAccess, SpaceAndEnterPressTheFocusedButton) {
    struct Case {
        Qt::Key key;
        const char* button;
        app::Message expected;
    };
    const Case cases[] = {
        {Qt::Key_Space, "Connect", app::msg::Form{app::form::Connect{}}},
        {Qt::Key_Return, "Jump Host", app::msg::Form{app::form::JumpEnabledToggled{true}}},
        {Qt::Key_Enter, "Cancel", app::msg::Form{app::form::ResetForm{}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        open(app_with({form_tab()}));
        tab_to(c.button);
        press(c.key);
        EXPECT_EQ(handled_, std::vector<app::Message>{c.expected});
    }
}

TEST_F(KeyboardAccess, SpaceOnADialogButtonActsAndEscapeStillCloses) {
    app::Tab tab = connected_tab();
    tab.dialog = app::dialog::DeleteRemote{"app.js", {}};
    open(testing::app_with({tab}));
    tab_to("Cancel");
    press(Qt::Key_Space);
    EXPECT_EQ(handled_, std::vector<app::Message>{app::msg::CancelDeleteRemote{}});
    EXPECT_TRUE(std::holds_alternative<app::dialog::NoDialog>(app().tabs[0].dialog));

    tab.dialog = app::dialog::NewRemoteDir{""};
    open(testing::app_with({tab}));
    tab_to("Create");
    press(Qt::Key_Escape);
    EXPECT_TRUE(std::holds_alternative<app::dialog::NoDialog>(app().tabs[0].dialog));
}

TEST_F(KeyboardAccess, ArrowsChangeTheFocusedDropDown) {
    open(testing::app_with({testing::form_tab()}));
    tab_to("Auth");
    const std::pair<Qt::Key, app::AuthMethod> steps[] = {{Qt::Key_Down, app::AuthMethod::KeyFile},
                                                         {Qt::Key_Down, app::AuthMethod::Agent},
                                                         {Qt::Key_Up, app::AuthMethod::KeyFile},
                                                         {Qt::Key_Left, app::AuthMethod::Password},
                                                         {Qt::Key_Right, app::AuthMethod::KeyFile}};
    for (const auto& [key, method] : steps) {
        press(key);
        EXPECT_EQ(app().tabs[0].form.auth_method, method) << "after key " << key;
    }
    EXPECT_FALSE(handled_a_key());
    EXPECT_EQ(focused_name(), "Auth") << "the drop-down keeps the focus as fields come and go";
}

// Windows can serve the frame timer before the queued call that handles a keystroke's edit;
// the frame must show what was typed, not put the field's older value back.
TEST_F(KeyboardAccess, AFrameServedBeforeAKeystrokesEditKeepsWhatWasTyped) {
    open(testing::app_with({testing::form_tab()}));
    QLineEdit* host = nullptr;
    for (auto* input : window_->findChildren<QLineEdit*>()) {
        if (input->isVisible() && input->accessibleName() == "Host") {
            host = input;
        }
    }
    ASSERT_NE(host, nullptr);
    QTest::mouseClick(window_->windowHandle(), Qt::LeftButton, {},
                      host->mapTo(window_.get(), host->rect().center()));
    window_->flush();
    ASSERT_TRUE(host->hasFocus());
    auto* frame = window_->findChild<QTimer*>("frame timer");
    ASSERT_NE(frame, nullptr);

    int frames_served_early = 0;
    for (const QChar c : QString("127.0.0.1")) {
        // Straight to the field: the window system's delivery would also run the queued call.
        QKeyEvent press(QEvent::KeyPress, QTest::asciiToKey(static_cast<char>(c.unicode())),
                        Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(host, &press);
        if (frame->isActive()) {
            QTimerEvent due(frame->timerId());
            QCoreApplication::sendEvent(frame, &due);
            ++frames_served_early;
        }
        QCoreApplication::sendPostedEvents();
    }
    window_->flush();
    EXPECT_GT(frames_served_early, 0);
    EXPECT_EQ(host->text(), "127.0.0.1");
    EXPECT_EQ(app().tabs[0].form.host, "127.0.0.1");
}

}  // namespace
}  // namespace tidewell::window
