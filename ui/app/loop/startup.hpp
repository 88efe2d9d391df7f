#pragma once

#include <vector>

#include "ui/app/model/state.hpp"
#include "ui/app/model/tasks.hpp"
#include "ui/app/update/update.hpp"

namespace tidewell {

struct Startup {
    App app;
    std::vector<Task> tasks;  // the connects of restored tabs
};

// Builds the first state from the settings, profiles and session files: the first tab (with
// the welcome dialog on a first run), then the restored tabs, reconnecting those whose server
// matches a saved profile. Writes nothing.
Startup startup(const Now& now);

}  // namespace tidewell
