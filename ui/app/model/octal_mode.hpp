#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tidewell::app {

// An unsigned 32-bit base-8 number: one leading "+" allowed, then only the digits 0-7. The
// permissions dialog's preview and its Apply read the typed text with this one parser.
std::optional<std::uint32_t> parse_octal_mode(std::string_view text);

}  // namespace tidewell::app
