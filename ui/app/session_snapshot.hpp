#pragma once

#include "ui/app/session_file.hpp"
#include "ui/app/state.hpp"

namespace tidewell {

// What the session file would hold for the current tabs. Never holds credentials.
SavedSession session_snapshot(const App& app);

}  // namespace tidewell
