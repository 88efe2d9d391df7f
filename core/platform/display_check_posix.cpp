/*
 * Decides from QT_QPA_PLATFORM, WAYLAND_DISPLAY and DISPLAY whether a window can be shown, and for
 * a local X display also checks its socket file. Otherwise it returns a message that suggests
 * xvfb-run.
 */
#include "core/platform/display_check.hpp"

#include <filesystem>

#include "core/platform/environment.hpp"

namespace tidewell::platform {

namespace {

// A local X display ":N" or ":N.S" listens on /tmp/.X11-unix/XN.
bool local_x_display_reachable(const std::string& display) {
    if (display.empty() || display[0] != ':') {
        return true;  // a remote or unusual display: let the toolkit try
    }
    // ":0.0" gives the number "0"; with no dot, find returns npos, so substr takes the rest and
    // ":1" gives "1".
    const std::string number = display.substr(1, display.find('.') - 1);
    std::error_code error;
    return std::filesystem::exists("/tmp/.X11-unix/X" + number, error);
}

}  // namespace

std::optional<std::string> missing_display_hint(const std::string& program) {
    // An explicit Qt platform or a Wayland session is accepted without further checks.
    if (env_value("QT_QPA_PLATFORM") || env_value("WAYLAND_DISPLAY")) {
        return std::nullopt;
    }
    const std::string display = env_value("DISPLAY").value_or("");
    if (!display.empty() && local_x_display_reachable(display)) {
        return std::nullopt;
    }
    const std::string why = display.empty()
                                ? "no display found (DISPLAY and WAYLAND_DISPLAY are unset)"
                                : "the display " + display + " cannot be reached";
    return "tidewell: " + why + "; start it under a virtual one with: xvfb-run -a " + program;
}

}  // namespace tidewell::platform
