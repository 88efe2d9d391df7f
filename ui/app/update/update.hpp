#pragma once

#include <chrono>
#include <vector>

#include "ui/app/model/messages.hpp"
#include "ui/app/model/state.hpp"
#include "ui/app/model/tasks.hpp"

namespace tidewell::app {

// The moment a message is handled: double clicks, connected and transfer times read the
// steady clock, log time stamps the wall clock. Passed in so the update logic stays testable.
struct Now {
    Instant steady;
    std::chrono::system_clock::time_point wall;

    static Now current() {
        return {std::chrono::steady_clock::now(), std::chrono::system_clock::now()};
    }
};

// Applies one message (and any message it hands back to itself) to the state and returns the
// background work to start. Never fails: a message that does not fit the state changes nothing.
std::vector<Task> update(App& app, Message message, const Now& now);

}  // namespace tidewell::app
