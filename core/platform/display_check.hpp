#pragma once

#include <optional>
#include <string>

namespace tidewell::platform {

// Why no window can be shown here, with how to start the program under a virtual display;
// none when a display is available. Checked before the GUI toolkit starts, because it ends the
// process with its own error when it cannot reach one.
std::optional<std::string> missing_display_hint(const std::string& program);

}  // namespace tidewell::platform
