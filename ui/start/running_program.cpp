/*
 * Wires the application state into a window. The window's update step passes each message to
 * handle_message with the current time, and its view step renders main_view with the steady clock.
 * The window is then linked to a runtime that runs engine tasks.
 */
#include "ui/start/running_program.hpp"

#include <chrono>

#include "core/platform/paths.hpp"
#include "ui/app/loop/main_loop.hpp"
#include "ui/app/loop/startup.hpp"
#include "ui/app/persist/profiles_file.hpp"
#include "ui/app/views/main_view.hpp"
#include "ui/toolkit/renderer.hpp"

namespace tidewell::start {

RunningProgram start_program() {
    ui::use_toolkit_style();
    // The one place the configuration folder is worked out; everything else is handed it.
    auto [app, reconnects] =
        app::startup(app::config_dir_in(platform::roaming_data_dir()), app::Now::current());
    RunningProgram running;
    running.window = std::make_unique<window::AppWindow>(
        std::move(app), window::Program{.update =
                                            [](app::App& state, app::Message message) {
                                                return app::handle_message(
                                                    state, std::move(message), app::Now::current());
                                            },
                                        .view =
                                            [](const app::App& state) {
                                                return main_view(state,
                                                                 std::chrono::steady_clock::now());
                                            }});
    // The runtime delivers results through the window's poster. The window sends engine tasks back
    // through a raw pointer, which stays valid while RunningProgram holds the runtime.
    running.runtime = std::make_unique<app::Runtime>(running.window->poster());
    running.window->set_engine([runtime = running.runtime.get()](app::EngineTask task) {
        runtime->spawn(std::move(task));
    });
    // This runs only after set_engine above, so the reconnect tasks go to the runtime just linked.
    running.window->run_tasks(std::move(reconnects));
    return running;
}

}  // namespace tidewell::start
