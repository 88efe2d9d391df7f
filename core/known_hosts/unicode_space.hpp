#pragma once

#include <cstddef>
#include <string_view>

namespace tidewell::known_hosts {

// Byte length of the Unicode white-space character (tab, CR, NBSP, ideographic space, ...)
// that starts at `pos` in UTF-8 `text`, or 0 when there is none.
std::size_t space_length_at(std::string_view text, std::size_t pos);

// Byte length of the white-space character that ends just before `end`, or 0.
std::size_t space_length_before(std::string_view text, std::size_t end);

// `text` without leading and trailing Unicode white space.
std::string_view trim_space(std::string_view text);
std::string_view trim_space_start(std::string_view text);

}  // namespace tidewell::known_hosts
