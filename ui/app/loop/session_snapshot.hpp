#pragma once

#include "ui/app/model/state.hpp"
#include "ui/app/persist/session_file.hpp"

namespace tidewell::app {

// What the session file would hold for the current tabs. Never holds credentials.
SavedSession session_snapshot(const App& app);

}  // namespace tidewell::app
