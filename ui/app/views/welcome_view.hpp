#pragma once

#include "ui/app/views/tree.hpp"

namespace tidewell::app {

// First-run card: run portable or add to the applications menu.
Element welcome_view();

}  // namespace tidewell::app
