#pragma once

#include "ui/app/model/state.hpp"
#include "ui/app/views/tree.hpp"

namespace tidewell::app {

// Status, connected time and the session buttons of the active tab; `now` is the moment the
// connected time is measured to.
Element header_view(const Tab& tab, Instant now);

}  // namespace tidewell::app
