/*
 * Decodes strict Base64 in one pass: each digit shifts six bits into a 32-bit accumulator and
 * every fourth digit flushes three bytes. The digits before the padding then give the last one or
 * two bytes. A length that is not a multiple of four, a character outside the alphabet, or a
 * misplaced '=' yields nothing.
 */
#include "core/base/base64.hpp"

#include <cstdint>

namespace tidewell {

namespace {

// The 6-bit value of one alphabet character, or -1 for anything else. This includes '=', which is
// how padding inside the text is refused.
int base64_value(char c) {
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    if (c == '+') {
        return 62;
    }
    if (c == '/') {
        return 63;
    }
    return -1;
}

}  // namespace

std::optional<std::string> decode_base64(std::string_view text) {
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    std::size_t padding = 0;
    if (!text.empty() && text.back() == '=') {
        // Only the last two characters can count as padding; a third '=' falls among the digits
        // and fails the alphabet check.
        padding = text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1;
    }
    std::string bytes;
    bytes.reserve(text.size() / 4 * 3);
    const std::size_t digits = text.size() - padding;
    std::uint32_t accumulator = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        const int value = base64_value(text[i]);
        if (value < 0) {
            return std::nullopt;
        }
        accumulator = (accumulator << 6) | static_cast<std::uint32_t>(value);
        if (i % 4 == 3) {
            bytes.push_back(static_cast<char>(accumulator >> 16));
            bytes.push_back(static_cast<char>(accumulator >> 8));
            bytes.push_back(static_cast<char>(accumulator));
            accumulator = 0;
        }
    }
    // A final group of 2 or 3 digits carries 1 or 2 bytes; its spare low bits must be zero
    // so that every byte string has exactly one encoding.
    if (padding == 2) {
        if ((accumulator & 0x0F) != 0) {
            return std::nullopt;
        }
        // For "TQ==", T=19 and Q=16 give 19<<6|16 = 0x4D0; the low four bits are zero and the
        // single byte is 0x4D.
        bytes.push_back(static_cast<char>(accumulator >> 4));
    } else if (padding == 1) {
        if ((accumulator & 0x03) != 0) {
            return std::nullopt;
        }
        bytes.push_back(static_cast<char>(accumulator >> 10));
        bytes.push_back(static_cast<char>(accumulator >> 2));
    }
    return bytes;
}

}  // namespace tidewell
