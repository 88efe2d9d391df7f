#pragma once

#include <memory>

#include "ui/app/loop/runtime.hpp"
#include "ui/window/app_window.hpp"

namespace tidewell::start {

// The program as it runs: the window on the update logic and the views, and the runtime that
// runs its engine tasks. The runtime is declared last so it stops first: no task result
// arrives at a closed window.
struct RunningProgram {
    std::unique_ptr<window::AppWindow> window;
    std::unique_ptr<app::Runtime> runtime;
};

// Everything the program sets up once the QApplication exists: the toolkit's look, the state
// read from the configuration folder, the window, the runtime, and the reconnects of restored
// tabs. The window is not shown yet.
RunningProgram start_program();

}  // namespace tidewell::start
