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

void settle_focus(QWidget* window, const QPointer<QWidget>& before, bool had_before,
                  const FocusTargets& targets) {
    if (window == nullptr) {
        return;
    }
    if (shown_in(targets.opened_input, window)) {
        give(targets.opened_input);
        return;
    }
    QWidget* now = window->focusWidget();
    const bool lost = !shown_in(now, window) || (had_before && !shown_in(before, window));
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
        QWidget* home = shown_in(targets.dialog_input, window) ? targets.dialog_input.data()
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
