#pragma once

#include <string>
#include <string_view>

namespace tidewell {

// The bytes as UTF-8, each maximal ill-formed subsequence replaced by U+FFFD (the
// Unicode-recommended practice, as ICU and most decoders do).
std::string utf8_lossy(std::string_view bytes);

}  // namespace tidewell
