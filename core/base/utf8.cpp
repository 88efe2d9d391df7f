/*
 * Validates and repairs UTF-8 with one scanner: sequence_length checks the sequence at a position.
 * is_valid_utf8 stops at the first failure, while utf8_lossy copies good sequences and replaces
 * each failing prefix with a single replacement character.
 */
#include "core/base/utf8.hpp"

namespace tidewell {

namespace {

constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";

// Length of the well-formed sequence starting at `i`, or the length of its maximal
// ill-formed prefix negated (at least 1) so the caller replaces exactly that much.
int sequence_length(std::string_view s, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) {
        return 1;
    }
    int length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // Leads 0x80 to 0xC1 and from 0xF5 upward fall to the final branch: stray continuation bytes,
    // leads that could only start overlong forms, and values past the Unicode range.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) {
            low = 0xA0;  // no overlong forms
        } else if (lead == 0xED) {
            high = 0x9F;  // no surrogates
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) {
            low = 0x90;
        } else if (lead == 0xF4) {
            high = 0x8F;  // nothing past U+10FFFF
        }
    } else {
        return -1;
    }
    for (int k = 1; k < length; ++k) {
        if (i + k >= s.size()) {
            return -k;
        }
        const unsigned char next = byte(i + k);
        // Only the second byte has a narrowed range; every later byte may be any continuation
        // byte.
        const unsigned char lo = k == 1 ? low : 0x80;
        const unsigned char hi = k == 1 ? high : 0xBF;
        if (next < lo || next > hi) {
            // For E2 82 41, the 'A' fails at k = 2, so E2 82 become one replacement and the 'A' is
            // then scanned again on its own.
            return -k;
        }
    }
    return length;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const int length = sequence_length(text, i);
        if (length < 0) {
            return false;
        }
        i += static_cast<std::size_t>(length);
    }
    return true;
}

std::string utf8_lossy(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const int length = sequence_length(bytes, i);
        if (length > 0) {
            text.append(bytes.substr(i, static_cast<std::size_t>(length)));
            i += static_cast<std::size_t>(length);
        } else {
            text.append(REPLACEMENT);
            i += static_cast<std::size_t>(-length);
        }
    }
    return text;
}

}  // namespace tidewell
