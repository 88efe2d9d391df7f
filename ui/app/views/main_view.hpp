#pragma once

#include "ui/app/model/state.hpp"
#include "ui/app/views/tree.hpp"

namespace tidewell::app {

// The whole window for the active tab: bars, panes, bottom panels, and over them the open
// card or dialog, the context menu and the drop overlay. `now` is the moment elapsed times
// are measured to, so the same state always gives the same tree.
Element main_view(const App& app, Instant now);

// The right side of the window by connection state: the form, the connecting status, or the
// transfer buttons beside the remote pane.
Element body_view(const Tab& tab);

}  // namespace tidewell::app
