#include "ui/toolkit/focus_settling.hpp"

#include <QComboBox>
#include <QLineEdit>

#include <vector>

#include "ui/toolkit/file_list_widget.hpp"
#include "ui/toolkit/keyboard_focus.hpp"

namespace tidewell::ui {

namespace {

// Qt keeps a widget that was never shown hidden until its parent shows it; only a widget
// hidden on purpose (or inside one) is gone from the screen.
bool shown_in(const QWidget* widget, const QWidget* window) {
    if (widget == nullptr || widget->window() != window) {
        return false;
    }
    for (const QWidget* w = widget; w != nullptr && w != window; w = w->parentWidget()) {
        if (w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide)) {
            return false;
        }
    }
    return true;
}

void give(QWidget* widget) {
    if (widget == nullptr || widget->hasFocus()) {
        return;
    }
    // A widget made by this render is shown by its layout a moment later, and until then it
    // cannot take the keyboard: show it (and what holds it) now, as the layout will.
    std::vector<QWidget*> pending;
    for (QWidget* w = widget; w != nullptr && !w->isWindow(); w = w->parentWidget()) {
        if (w->isHidden() && !w->testAttribute(Qt::WA_WState_ExplicitShowHide)) {
            pending.push_back(w);
        }
    }
    if (widget->window()->isVisible()) {
        for (auto it = pending.rbegin(); it != pending.rend(); ++it) {
            (*it)->show();
        }
    }
    widget->setFocus(Qt::OtherFocusReason);
}

}  // namespace

bool is_text_input(const QWidget* widget) {
    if (const auto* edit = qobject_cast<const QLineEdit*>(widget)) {
        return !edit->isReadOnly();
    }
    const auto* combo = qobject_cast<const QComboBox*>(widget);
    return combo != nullptr && combo->isEditable();
}

bool takes_click_focus(const QWidget* target) {
    for (const QWidget* w = target; w != nullptr; w = w->parentWidget()) {
        const QWidget* proxy = w;
        while (proxy->focusProxy() != nullptr) {
            proxy = proxy->focusProxy();
        }
        if (w->isEnabled() && (w->focusPolicy() & Qt::ClickFocus) == Qt::ClickFocus &&
            (proxy->focusPolicy() & Qt::ClickFocus) == Qt::ClickFocus) {
            return true;
        }
        if (w->isWindow()) {
            break;
        }
    }
    return false;
}

FocusBefore FocusBefore::of(QWidget* window) {
    QWidget* widget = window != nullptr ? window->focusWidget() : nullptr;
    return {.widget = widget,
            .held = widget != nullptr,
            .in_list = qobject_cast<FileTable*>(widget) != nullptr};
}

void settle_focus(QWidget* window, const FocusBefore& before, const FocusTargets& targets) {
    if (window == nullptr) {
        return;
    }
    if (shown_in(targets.opened_input, window)) {
        give(targets.opened_input);
        return;
    }
    QWidget* now = window->focusWidget();
    const bool lost = !shown_in(now, window) || (before.held && !shown_in(before.widget, window));
    QWidget* start =
        shown_in(targets.keyboard_start, window) ? first_control(targets.keyboard_start) : nullptr;
    // A form that appears (a fresh tab, a failed connect) takes the keyboard from a list that
    // cannot use it: the panes read keys only in a connected tab.
    if (start != nullptr && targets.start_opened &&
        (lost || qobject_cast<FileTable*>(now) != nullptr)) {
        give(start);
        return;
    }
    if (lost) {
        // A list that goes away under the keyboard was replaced by the list of another folder
        // (a click on "..", a double click on a folder): the keyboard stays in the pane the
        // user pointed at rather than jumping to the form.
        const bool back_to_list = before.in_list && shown_in(targets.active_list, window);
        QWidget* home = shown_in(targets.dialog_input, window) ? targets.dialog_input.data()
                        : back_to_list                         ? targets.active_list.data()
                        : start != nullptr                     ? start
                                                               : targets.active_list.data();
        if (shown_in(home, window)) {
            give(home);
        } else if (now != nullptr) {
            now->clearFocus();
        }
        return;
    }
    if (qobject_cast<FileTable*>(now) != nullptr && shown_in(targets.active_list, window)) {
        give(targets.active_list);
    }
}

}  // namespace tidewell::ui
