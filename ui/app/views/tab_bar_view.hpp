#pragma once

#include <cstddef>
#include <vector>

#include "ui/app/model/state.hpp"
#include "ui/app/views/tree.hpp"

namespace tidewell::app {

// One button per tab (title, " ↻" while it transfers) with its close button, then "+".
Element tab_bar_view(const std::vector<Tab>& tabs, std::size_t active_tab);

}  // namespace tidewell::app
