/*
 * Parses typed permission text as base 8: one leading "+" is dropped, then the rest must be
 * non-empty and hold only the digits 0-7 before std::from_chars converts it.
 */
#include "ui/app/model/octal_mode.hpp"

#include <algorithm>
#include <charconv>
#include <system_error>

namespace tidewell::app {

std::optional<std::uint32_t> parse_octal_mode(std::string_view text) {
    if (text.starts_with('+')) {
        text.remove_prefix(1);
    }
    if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '7'; })) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    // The digits are already checked, so this fails only on overflow: "40000000000" is 2^32 and
    // gives nullopt.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 8);
    if (ec != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace tidewell::app
