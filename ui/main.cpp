/*
 * Exits with 1 and the platform's hint when no display is found; otherwise builds the program,
 * shows its window and runs Qt's event loop.
 */
#include <QApplication>

#include <cstdio>

#include "core/platform/display_check.hpp"
#include "ui/start/running_program.hpp"

int main(int argc, char** argv) {
    if (auto hint = tidewell::platform::missing_display_hint(argc > 0 ? argv[0] : "tidewell")) {
        std::fprintf(stderr, "%s\n", hint->c_str());
        return 1;
    }
    QApplication qt(argc, argv);
    tidewell::start::RunningProgram program = tidewell::start::start_program();
    program.window->show();
    return QApplication::exec();
}
