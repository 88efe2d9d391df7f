#pragma once

#include "ui/app/state.hpp"
#include "ui/toolkit/element.hpp"

namespace tidewell {

// Status, connected time and the session buttons of the active tab; `now` is the moment the
// connected time is measured to.
ui::Element header_view(const Tab& tab, Instant now);

}  // namespace tidewell
