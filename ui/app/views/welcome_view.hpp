#pragma once

#include "ui/app/views/tree.hpp"

namespace tidewell {

// First-run card: run portable or add to the applications menu.
ui::Element welcome_view();

}  // namespace tidewell
