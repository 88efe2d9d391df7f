// What a screen reader finds in the real window, read through Qt's accessibility interfaces
// (what the AT-SPI bridge hands on): the window, the drop-downs, every control of each view,
// and the status messages as they change.

#include <functional>
#include <map>

#include "tests/window/window_fixture.hpp"
#include "ui/app/views/panels_view.hpp"
#include "ui/toolkit/widgets.hpp"

namespace tidewell::window {
namespace {

using namespace testing;

// Qt returns the interface already made for the object or builds one from its factories, and may
// return null. Only the window test checks for null; the other tests use the result directly.
QAccessibleInterface* interface_of(QObject* object) {
    return QAccessible::queryAccessibleInterface(object);
}

// The Name text is what a screen reader speaks for a node. Every check below goes by it, so a
// control with an empty name cannot be found or counted.
QString name_of(QAccessibleInterface* iface) {
    return iface->text(QAccessible::Name);
}

// Every node of the tree below `root`, as a screen reader walks it.
void walk(QAccessibleInterface* root, const std::function<void(QAccessibleInterface*)>& visit) {
    // The walk visits a node before its children, so a node reached twice in the tree is counted
    // twice. A null child is skipped and the walk goes on to its siblings.
    visit(root);
    for (int i = 0; i < root->childCount(); ++i) {
        if (QAccessibleInterface* child = root->child(i)) {
            walk(child, visit);
        }
    }
}

// Adds nothing to WindowTest. Each test builds its own app state and passes it to open().
class Accessibility : public WindowTest {};

TEST_F(Accessibility, TheWindowIsAFrameNamedTidewell) {
    open(testing::app_with({testing::form_tab()}));
    QAccessibleInterface* window = interface_of(window_.get());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->role(), QAccessible::Window);
    EXPECT_EQ(name_of(window), "Tidewell");
    // A window with no accessible children would give a screen reader nothing to walk.
    EXPECT_GT(window->childCount(), 0);
}

TEST_F(Accessibility, DropDownsAreNamedByTheirLabelAndReportTheirValueApart) {
    app::Tab tab = testing::form_tab();
    // Enabling the jump host shows its auth drop-down, which is why three drop-downs are expected
    // below.
    tab.form.jump_enabled = true;
    tab.form.selected_profile = "staging";
    open(testing::app_with({tab}));
    // The map is keyed by name, so the order of findChildren does not matter. Two drop-downs with
    // the same name would fold into one entry and fail the comparison.
    std::map<QString, QString> value_by_name;
    for (ui::PickWidget* pick : window_->findChildren<ui::PickWidget*>()) {
        QAccessibleInterface* iface = interface_of(pick);
        EXPECT_EQ(iface->role(), QAccessible::ComboBox);
        value_by_name[name_of(iface)] = iface->text(QAccessible::Value);
    }
    // Exactly these three names must appear, each reporting its value in Value and not in Name.
    EXPECT_EQ(value_by_name, (std::map<QString, QString>{{"Saved connections", "staging"},
                                                         {"Auth", "Password"},
                                                         {"Jump auth", "Key File"}}));
}

TEST_F(Accessibility, EveryControlOfEachViewIsNamedAndNotByItsValue) {
    // Each case pairs a trace label with a factory, so every case opens fresh app state.
    struct Case {
        const char* what;
        std::function<app::App()> state;
    };
    // The dialog is captured by value, so each returned lambda owns its own copy and can be called
    // after with_dialog returns.
    const auto with_dialog = [](app::Dialog dialog) {
        return [dialog] {
            app::Tab tab = testing::connected_tab();
            tab.dialog = dialog;
            return testing::app_with({tab});
        };
    };
    const Case cases[] = {
        {"connection form",
         [] {
             // Key-file auth and a jump host show more inputs than the plain form. The host text
             // gives one input a non-empty value, so the name-versus-value check applies to it.
             app::Tab tab = testing::form_tab();
             tab.form.jump_enabled = true;
             tab.form.auth_method = app::AuthMethod::KeyFile;
             tab.form.host = "prod.example.org";
             return testing::app_with({tab});
         }},
        {"connected, two tabs, terminal",
         [] {
             app::Tab tab = testing::connected_tab();
             tab.terminal_visible = true;
             tab.terminal_input = "ls -l";
             app::App app = testing::app_with({tab, testing::form_tab()});
             // The second tab gets id 2 so the two tabs are told apart by id.
             app.tabs[1].tab_id = 2;
             return app;
         }},
        {"context menu",
         [] {
             app::Tab tab = testing::connected_tab();
             // A menu on the remote entry at index 2 for /srv/app.js, with nothing else selected.
             tab.context_menu = app::ContextMenu{.side = app::PaneSide::Remote,
                                                 .index = 2,
                                                 .entry = {"/srv/app.js", "app.js", false},
                                                 .selected = {}};
             return testing::app_with({tab});
         }},
        {"welcome", with_dialog(app::dialog::Welcome{})},
        {"settings", with_dialog(app::dialog::SettingsDialog{})},
        {"rename", with_dialog(app::dialog::RenameRemote{"app.js", "app.js", "/srv"})},
        {"new folder", with_dialog(app::dialog::NewRemoteDir{"site"})},
        {"delete", with_dialog(app::dialog::DeleteLocal{"notes.txt", {}})},
        {"save connection", with_dialog(app::dialog::SaveConnectionDialog{"staging"})},
        {"permissions", with_dialog(app::dialog::PermissionsDialog{"/srv/app.js", "644"})},
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE labels every failure with its case. open() is called again on the same
        // fixture for each case.
        SCOPED_TRACE(c.what);
        open(c.state());
        int controls = 0;
        for (QWidget* widget : window_->findChildren<QWidget*>()) {
            // Only the toolkit's button, input and pick widgets count as controls; labels and
            // containers are skipped.
            const bool control = qobject_cast<ui::ButtonWidget*>(widget) != nullptr ||
                                 qobject_cast<ui::InputWidget*>(widget) != nullptr ||
                                 qobject_cast<ui::PickWidget*>(widget) != nullptr;
            // Hidden controls are skipped, because a screen reader does not reach them.
            if (!control || !widget->isVisible()) {
                continue;
            }
            ++controls;
            QAccessibleInterface* iface = interface_of(widget);
            const QString name = name_of(iface);
            const QString value = iface->text(QAccessible::Value);
            // Prints the widget class, since an unnamed control has no name to print.
            EXPECT_FALSE(name.trimmed().isEmpty()) << widget->metaObject()->className();
            // A control named by its own value, such as an input named by its text, would be read
            // twice. An empty value passes.
            EXPECT_TRUE(value.isEmpty() || name != value) << name.toStdString();
            // Client and NoRole are generic roles that tell a screen reader nothing about what
            // kind of control this is.
            EXPECT_NE(iface->role(), QAccessible::Client) << name.toStdString();
            EXPECT_NE(iface->role(), QAccessible::NoRole) << name.toStdString();
            // Disabled controls are exempt, since they need not take keyboard focus.
            if (widget->isEnabled()) {
                EXPECT_TRUE(iface->state().focusable) << name.toStdString();
            }
        }
        // More than one control is required, so a view that fails to render and leaves a single
        // control still fails.
        EXPECT_GT(controls, 1);
    }
}

TEST_F(Accessibility, AButtonIsReadOnceByItsLabelNotAgainByItsIconAndText) {
    open(testing::app_with({testing::connected_tab()}));
    std::map<QString, int> readings;
    // Counts the trimmed name of every node in the tree. A button whose icon child carried the
    // same label would count 2 here instead of 1.
    walk(interface_of(window_.get()),
         [&](QAccessibleInterface* node) { ++readings[name_of(node).trimmed()]; });
    // Buttons of an icon and a label (" Upload", " Settings"), whose icons are named alike.
    EXPECT_EQ(readings["Upload"], 1);
    EXPECT_EQ(readings["Settings"], 1);
    // Every button must be a leaf. It must list the press action exactly when enabled, so a
    // disabled button offering press fails, and so does an enabled one without it.
    for (ui::ButtonWidget* button : window_->findChildren<ui::ButtonWidget*>()) {
        QAccessibleInterface* iface = interface_of(button);
        EXPECT_EQ(iface->childCount(), 0) << name_of(iface).toStdString();
        EXPECT_TRUE(iface->actionInterface() != nullptr &&
                    iface->actionInterface()->actionNames().contains(
                        QAccessibleActionInterface::pressAction()) == button->isEnabled())
            << name_of(iface).toStdString();
    }
}

TEST_F(Accessibility, PressingAButtonThroughItsInterfaceActs) {
    open(testing::app_with({testing::form_tab()}));
    for (ui::ButtonWidget* button : window_->findChildren<ui::ButtonWidget*>()) {
        QAccessibleInterface* iface = interface_of(button);
        // The button is found by its accessible name, as a screen reader would find it.
        if (name_of(iface) == "Connect") {
            // The press goes through the accessibility action, not a mouse click.
            iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        }
    }
    window_->flush();
    // Exactly one Connect message: the accessible press must post it once and nothing else.
    EXPECT_EQ(handled_, std::vector<app::Message>{app::msg::Form{app::form::Connect{}}});
}

// Status texts read as status bars. Qt announces a change of a status bar's name to screen
// readers (a NameChanged event, raised by the label while it has no fixed accessible name);
// the offscreen platform has no screen reader, so Qt drops the events themselves here.
TEST_F(Accessibility, StatusTextsAreStatusBarsThatFollowEachChange) {
    app::Tab tab = testing::connected_tab();
    // With no local selection and the remote pane active, the Ctrl+C below acts on the remote
    // pane.
    tab.local_selection.clear();
    tab.active_pane = app::PaneSide::Remote;
    open(testing::app_with({tab}));
    // Dropping focus keeps an input from taking the Ctrl+C meant for the panes.
    if (QWidget* focus = QApplication::focusWidget()) {
        focus->clearFocus();  // the keyboard on the panes, as after a click on a row
    }
    // Collects the names of visible status bars in findChildren order. The checks below expect the
    // tab's status first and the status line second.
    const auto status_bars = [&] {
        std::vector<QString> names;
        for (ui::TextWidget* text : window_->findChildren<ui::TextWidget*>()) {
            QAccessibleInterface* iface = interface_of(text);
            if (text->isVisible() && iface->role() == QAccessible::StatusBar) {
                EXPECT_TRUE(text->accessibleName().isEmpty()) << "or Qt stops announcing it";
                names.push_back(name_of(iface));
            }
        }
        return names;
    };
    // The expected summary is taken from status_line_text on the current tab rather than written
    // out.
    const QString summary = QString::fromStdString(app::status_line_text(app().tabs[0]));
    EXPECT_EQ(status_bars(), (std::vector<QString>{"Connected to staging.example.org", summary}));

    // Ctrl+C copies the selected remote path and the status says so; a click on a local row
    // changes the selection summary of the status line.
    press(Qt::Key_C, Qt::ControlModifier);
    // ASSERT stops the test here, because the checks below are meaningless if the copy did not
    // happen.
    ASSERT_EQ(app().tabs[0].status, "Copied 1 path(s)");
    // Posting the click message directly changes the local selection without a mouse event.
    window_->poster()(app::msg::LocalPane{app::pane::EntryClicked{1}});
    window_->flush();
    const QString new_summary = QString::fromStdString(app::status_line_text(app().tabs[0]));
    // Makes sure the selection change really alters the summary; otherwise the last check could
    // pass on unchanged text.
    ASSERT_NE(new_summary, summary);
    EXPECT_EQ(status_bars(), (std::vector<QString>{"Copied 1 path(s)", new_summary}));
}

}  // namespace
}  // namespace tidewell::window
