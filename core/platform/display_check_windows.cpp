#include "core/platform/display_check.hpp"

namespace tidewell::platform {

// A Windows session always has its desktop.
std::optional<std::string> missing_display_hint(const std::string&) {
    return std::nullopt;
}

}  // namespace tidewell::platform
