#pragma once

#include <cstddef>
#include <vector>

#include "ui/app/state.hpp"
#include "ui/toolkit/element.hpp"

namespace tidewell {

// One button per tab (title, " ↻" while it transfers) with its close button, then "+".
ui::Element tab_bar_view(const std::vector<Tab>& tabs, std::size_t active_tab);

}  // namespace tidewell
