#pragma once

#include <QApplication>
#include <QString>

#include <ostream>

namespace tidewell::ui::testing {

// The one QApplication of a test binary, created on first use. Tests run on the offscreen
// platform (set by CTest), so no display is needed.
inline QApplication& qt_app() {
    static int argc = 1;
    static char name[] = "toolkit_tests";
    static char* argv[] = {name, nullptr};
    // Never destroyed: at exit Qt's own statics may already be gone.
    static auto* app = new QApplication(argc, argv);
    return *app;
}

}  // namespace tidewell::ui::testing

// Readable QStrings in assertion messages (found by argument-dependent lookup).
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
