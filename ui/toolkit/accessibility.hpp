#pragma once

// What screen readers read of the rendered widgets (through Qt's accessibility interfaces).

namespace tidewell::ui {

// Registers the interfaces of the toolkit's controls with Qt; safe to call more than once.
// - A button is one thing named by its label: the texts and icons drawn inside it are not
//   read again, and tabs are page tabs with the active one selected.
// - A drop-down is named by its label ("Auth") and reports the chosen option as its value,
//   where Qt on Linux would read the option as its name.
// - A status message is a status bar, announced whenever it changes.
void install_accessibility();

}  // namespace tidewell::ui
