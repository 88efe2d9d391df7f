#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tidewell {

// Strict standard Base64 (RFC 4648 alphabet, "=" padding required, no whitespace, unused
// trailing bits zero). Nothing when the text is not exactly that.
std::optional<std::string> decode_base64(std::string_view text);

}  // namespace tidewell
