#pragma once

#include <string>
#include <string_view>

namespace tidewell {

// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or values past
// U+10FFFF).
bool is_valid_utf8(std::string_view text);

// The bytes as UTF-8, each maximal ill-formed subsequence replaced by U+FFFD (the
// Unicode-recommended practice, as ICU and most decoders do).
std::string utf8_lossy(std::string_view bytes);

}  // namespace tidewell
