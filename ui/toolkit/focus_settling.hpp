#pragma once

// Where the keyboard goes when the widgets change under it or a click lands on something
// that takes no keyboard: keys act where the user last pointed, never in a widget that is gone.

#include <QPointer>
#include <QWidget>

namespace tidewell::ui {

// What a render found about where the keyboard belongs.
struct FocusTargets {
    QPointer<QWidget> active_list;     // the table of the active file list
    QPointer<QWidget> dialog_input;    // a shown input that asks for the keyboard
    QPointer<QWidget> opened_input;    // such an input that appeared in this render
    QPointer<QWidget> keyboard_start;  // a shown region where the keyboard starts
    bool start_opened = false;         // that region appeared in this render
};

// An editable line: it consumes the keys of typing and editing.
bool is_text_input(const QWidget* widget);

// Whether a press on `target` gives it or one of its ancestors the keyboard, as Qt decides.
bool takes_click_focus(const QWidget* target);

// What held the keyboard of a window when a change began.
struct FocusBefore {
    QPointer<QWidget> widget;  // null once that widget is deleted
    bool held = false;         // something did
    bool in_list = false;      // a file table did

    static FocusBefore of(QWidget* window);
};

// Moves the keyboard after the widgets of `window` changed. A newly opened input takes it; a
// region where the keyboard starts that just appeared takes it from nowhere or a list; when it
// was lost (its widget deleted or hidden, or nothing holds it), it goes to the dialog input,
// else back to the active list when a list held it (another folder's list replaced that one),
// else to the first control of that region, else to the active list; a list that is not the
// active one hands it to the active one.
void settle_focus(QWidget* window, const FocusBefore& before, const FocusTargets& targets);

}  // namespace tidewell::ui
