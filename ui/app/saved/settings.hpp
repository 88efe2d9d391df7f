#pragma once

#include <optional>

#include "ui/elements/theme_id.hpp"

namespace tidewell::app {

enum class InstallMode { Portable, Installed };

struct Settings {
    std::optional<InstallMode> install_mode;  // none: not chosen yet (first run)
    ui::AppTheme theme = ui::AppTheme::Dark;

    bool operator==(const Settings&) const = default;
};

}  // namespace tidewell::app
