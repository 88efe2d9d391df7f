#pragma once

#include "ui/app/model/messages.hpp"
#include "ui/app/model/state.hpp"

namespace tidewell::app {

// A message of one pane, wrapped for that pane's side (a control of the pane, or a key that
// acts on it, raises it).
Message pane_message(PaneSide side, PaneMessage message);

}  // namespace tidewell::app
