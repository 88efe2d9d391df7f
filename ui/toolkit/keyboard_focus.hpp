#pragma once

// The keyboard among the rendered controls. Tab visits the buttons, text inputs and drop-downs
// in reading order (a row left to right, a column top to bottom) and only those of the topmost
// layer that covers what lies beneath it (a card on its backdrop, a context menu); a focused
// control takes the keys it is worked with.

#include <QKeyEvent>
#include <QWidget>

#include <vector>

namespace tidewell::ui {

// The controls Tab visits under `root`, in order: shown and enabled ones only. With
// `with_lists`, the file tables too, in their place (where the panes do not bind Tab).
std::vector<QWidget*> tab_chain(QWidget* root, bool with_lists = false);

// The first control Tab visits under `root`, counting those made by the latest render that
// their layout has yet to show; null when there is none or a card or menu covers `root`.
QWidget* first_control(QWidget* root);

// The control under `root` that holds the keyboard focus (a drop-down for its text field; a
// file table too `with_lists`), or null when the focus is elsewhere or nowhere.
QWidget* focused_control(QWidget* root, bool with_lists = false);

// Gives the focus to the next (or previous) control of the chain, wrapping around; from
// outside the chain to the first (or last). Scrolls the control into view. False when there is
// no control.
bool move_focus(QWidget* root, bool forward, bool with_lists = false);

enum class KeyRoute {
    Shortcut,    // not a focus key: the window routes it as usual
    Control,     // the focused control takes it
    FocusMoved,  // the key moved the focus and is used up
};

// Where a key press goes. Tab and Shift+Tab (without Ctrl or Alt) move the focus when a
// control has it, and also from nowhere unless the window binds Tab itself
// (`tab_is_shortcut`); while it does not, the file tables are part of the round, so a table
// never keeps Tab. Space and Enter go to a focused button; the arrows, Home, End, Page Up,
// Page Down and Space to a focused drop-down. Everything else is a shortcut.
KeyRoute route_key(QWidget* root, const QKeyEvent& event, bool tab_is_shortcut);

}  // namespace tidewell::ui
