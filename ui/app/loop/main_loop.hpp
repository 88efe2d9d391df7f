#pragma once

#include <vector>

#include "ui/app/model/messages.hpp"
#include "ui/app/model/state.hpp"
#include "ui/app/model/tasks.hpp"
#include "ui/app/update/update.hpp"

namespace tidewell::app {

// One turn of the event loop's state side: applies the message, then writes the session file
// when its content changed since the last write. Returns the tasks for the runtime.
std::vector<Task> handle_message(App& app, Message message, const Now& now);

}  // namespace tidewell::app
