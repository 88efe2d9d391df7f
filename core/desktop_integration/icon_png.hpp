#pragma once

#include <span>

namespace tidewell::desktop_integration {

// The installed "icon.png": 64x64 8-bit RGBA, a navy rounded square with a white arrow
// pointing down onto a bar.
std::span<const unsigned char> install_icon_png();

}  // namespace tidewell::desktop_integration
