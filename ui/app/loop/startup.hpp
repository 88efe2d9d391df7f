#pragma once

#include <string>
#include <vector>

#include "ui/app/model/state.hpp"
#include "ui/app/model/tasks.hpp"
#include "ui/app/update/update.hpp"

namespace tidewell::app {

struct Startup {
    App app;
    // The connects of restored tabs, the keyring reads of their passwords, and the move of
    // imported passwords into the keyring.
    std::vector<Task> tasks;
};

// Builds the first state from the settings, profiles and session files in `config_dir`:
// the first tab (with the welcome dialog on a first run), then the restored tabs,
// reconnecting those whose server matches a saved profile. Writes nothing but a one-time
// import of the legacy tool's profiles.
Startup startup(std::string config_dir, const Now& now);

}  // namespace tidewell::app
