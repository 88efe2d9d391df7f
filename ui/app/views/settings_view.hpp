#pragma once

#include <optional>

#include "ui/app/saved/settings.hpp"
#include "ui/app/views/tree.hpp"

namespace tidewell::app {

// Theme lists by group and the install mode; a mode not chosen yet counts as portable.
Element settings_view(ui::AppTheme theme, std::optional<InstallMode> install_mode);

}  // namespace tidewell::app
