/*
 * Gives Qt's accessibility layer custom interfaces for three toolkit controls: buttons, drop-downs
 * and text labels. A factory registered once picks the interface by qobject_cast on each object Qt
 * asks about. Each interface reads its answers live from the widget it wraps, so a later change to
 * a button's style, a pick's editability or a text's status flag shows at the next query.
 */
#include "ui/toolkit/accessibility.hpp"

#include <QAccessibleWidget>
#include <QLineEdit>

#include "ui/toolkit/widgets.hpp"

namespace tidewell::ui {

namespace {

bool is_tab(ButtonStyle style) {
    return style == ButtonStyle::TabActive || style == ButtonStyle::TabInactive;
}

class AccessibleButton : public QAccessibleWidget {
  public:
    // role() below asks the style again on every query rather than relying on this initial value.
    explicit AccessibleButton(ButtonWidget* button)
        : QAccessibleWidget(button,
                            is_tab(button->style()) ? QAccessible::PageTab : QAccessible::Button) {}

    // Reporting no children, no child index and no child at a point keeps the button a single leaf
    // for every child query.
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QAccessible::Role role() const override {
        return is_tab(button()->style()) ? QAccessible::PageTab : QAccessible::Button;
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) {
            return button()->accessibleName();
        }
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.focusable = button()->isEnabled();  // by Tab, though Qt's policy says no focus
        state.focused = button()->hasFocus();
        state.pressed = button()->isDown();
        if (is_tab(button()->style())) {
            state.selectable = true;
            state.selected = button()->style() == ButtonStyle::TabActive;
        }
        return state;
    }

    QStringList actionNames() const override {
        // doAction repeats this check, so a request that reaches a disabled button does nothing.
        if (!button()->isEnabled()) {
            return {};
        }
        return {pressAction(), setFocusAction()};
    }

    void doAction(const QString& action) override {
        if (!button()->isEnabled()) {
            return;
        }
        if (action == pressAction()) {
            button()->click();
        } else if (action == setFocusAction()) {
            button()->setFocus(Qt::OtherFocusReason);
        }
    }

  private:
    ButtonWidget* button() const { return static_cast<ButtonWidget*>(widget()); }
};

class AccessiblePick : public QAccessibleWidget {
  public:
    explicit AccessiblePick(PickWidget* pick) : QAccessibleWidget(pick, QAccessible::ComboBox) {}

    QString text(QAccessible::Text t) const override {
        switch (t) {
            case QAccessible::Name:
                return pick()->accessibleName();
            case QAccessible::Value:
                // An editable pick reports what is typed in its line edit, which can differ from
                // the current option's text.
                return pick()->isEditable() ? pick()->lineEdit()->text() : pick()->currentText();
            default:
                return QAccessibleWidget::text(t);
        }
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.editable = pick()->isEditable();
        // It is reported as expandable in every case, matching the show-menu action offered below.
        state.expandable = true;
        return state;
    }

    QStringList actionNames() const override {
        // Show-menu comes first, ahead of the base class's actions.
        return QStringList{showMenuAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& action) override {
        if (action == showMenuAction()) {
            // A disabled pick swallows the show-menu request instead of passing it to the base
            // class.
            if (pick()->isEnabled()) {
                pick()->showPopup();
            }
            return;
        }
        QAccessibleWidget::doAction(action);
    }

  private:
    PickWidget* pick() const { return static_cast<PickWidget*>(widget()); }
};

// A text reads as its content; a status message as a status bar, so that its changes are
// announced. Decided on every question: a text can become a status when it is reused.
class AccessibleText : public QAccessibleWidget {
  public:
    explicit AccessibleText(TextWidget* text) : QAccessibleWidget(text, QAccessible::StaticText) {}

    QAccessible::Role role() const override {
        return label()->is_status() ? QAccessible::StatusBar : QAccessible::StaticText;
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) {
            return label()->text();
        }
        return QAccessibleWidget::text(t);
    }

  private:
    TextWidget* label() const { return static_cast<TextWidget*>(widget()); }
};

// Returning nullptr lets Qt fall back to its built-in interface for every other object.
QAccessibleInterface* toolkit_interface(const QString&, QObject* object) {
    if (auto* button = qobject_cast<ButtonWidget*>(object)) {
        return new AccessibleButton(button);
    }
    if (auto* pick = qobject_cast<PickWidget*>(object)) {
        return new AccessiblePick(pick);
    }
    if (auto* text = qobject_cast<TextWidget*>(object)) {
        return new AccessibleText(text);
    }
    return nullptr;
}

}  // namespace

void install_accessibility() {
    // The static's initializer runs once per process, so repeated calls never register the factory
    // twice.
    static const bool installed = [] {
        QAccessible::installFactory(toolkit_interface);
        return true;
    }();
    (void)installed;
}

}  // namespace tidewell::ui
