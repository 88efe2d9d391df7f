#include <QApplication>

#include <chrono>
#include <cstdio>

#include "core/platform/display_check.hpp"
#include "core/platform/paths.hpp"
#include "ui/app/loop/main_loop.hpp"
#include "ui/app/loop/runtime.hpp"
#include "ui/app/loop/startup.hpp"
#include "ui/app/views/main_view.hpp"
#include "ui/window/app_window.hpp"

int main(int argc, char** argv) {
    if (auto hint = tidewell::platform::missing_display_hint(argc > 0 ? argv[0] : "tidewell")) {
        std::fprintf(stderr, "%s\n", hint->c_str());
        return 1;
    }
    QApplication qt(argc, argv);
    tidewell::ui::use_toolkit_style();

    // The one place the configuration folder is worked out; everything else is handed it.
    auto [app, reconnects] = tidewell::startup(
        tidewell::config_dir_in(tidewell::platform::roaming_data_dir()), tidewell::Now::current());
    tidewell::ui::AppWindow window(
        std::move(app), {.update =
                             [](tidewell::App& state, tidewell::Message message) {
                                 return tidewell::handle_message(state, std::move(message),
                                                                 tidewell::Now::current());
                             },
                         .view =
                             [](const tidewell::App& state) {
                                 return tidewell::main_view(state,
                                                            std::chrono::steady_clock::now());
                             }});
    // Declared after the window so it stops first: no task result arrives at a closed window.
    tidewell::Runtime runtime(window.poster());
    window.set_engine([&runtime](tidewell::Task task) { runtime.spawn(std::move(task)); });
    window.run_tasks(std::move(reconnects));
    window.show();
    return QApplication::exec();
}
