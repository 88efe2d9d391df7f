/*
 * Recognizes Unicode White_Space characters directly in their UTF-8 bytes, without decoding.
 * Forward and backward trimming, and the field splitting elsewhere, all rest on this one
 * byte-level test.
 */
#include "core/known_hosts/unicode_space.hpp"

namespace tidewell::known_hosts {

std::size_t space_length_at(std::string_view text, std::size_t pos) {
    if (pos >= text.size()) {
        return 0;
    }
    auto byte = [&](std::size_t i) {
        // Bytes past the end read as 0, which matches no continuation byte, so a sequence cut off
        // by the end of the text is not space.
        return pos + i < text.size() ? static_cast<unsigned char>(text[pos + i]) : 0u;
    };
    const unsigned lead = byte(0);
    // Tab, LF, VT, FF, CR and space.
    if ((lead >= 0x09 && lead <= 0x0D) || lead == 0x20) {
        return 1;
    }
    // The remaining White_Space code points, as their UTF-8 sequences.
    if (lead == 0xC2 && (byte(1) == 0x85 || byte(1) == 0xA0)) {  // U+0085, U+00A0
        return 2;
    }
    if (lead == 0xE1 && byte(1) == 0x9A && byte(2) == 0x80) {  // U+1680
        return 3;
    }
    if (lead == 0xE2 && byte(1) == 0x80) {
        const unsigned last = byte(2);
        // U+2000..U+200A, U+2028, U+2029, U+202F
        if ((last >= 0x80 && last <= 0x8A) || last == 0xA8 || last == 0xA9 || last == 0xAF) {
            return 3;
        }
    }
    if (lead == 0xE2 && byte(1) == 0x81 && byte(2) == 0x9F) {  // U+205F
        return 3;
    }
    if (lead == 0xE3 && byte(1) == 0x80 && byte(2) == 0x80) {  // U+3000
        return 3;
    }
    return 0;
}

std::size_t space_length_before(std::string_view text, std::size_t end) {
    // Tries lengths 1 to 3; a length counts only if a space sequence starting there spans exactly
    // up to end. For text ending in E3 80 80, lengths 1 and 2 fail and 3 is returned.
    for (std::size_t length = 1; length <= 3 && length <= end; ++length) {
        if (space_length_at(text, end - length) == length) {
            return length;
        }
    }
    return 0;
}

std::string_view trim_space_start(std::string_view text) {
    std::size_t start = 0;
    while (std::size_t length = space_length_at(text, start)) {
        start += length;
    }
    return text.substr(start);
}

std::string_view trim_space(std::string_view text) {
    text = trim_space_start(text);
    std::size_t end = text.size();
    // Repeats from the back until no space ends the view, so a mixed run such as NBSP followed by
    // a tab is removed entirely.
    while (std::size_t length = space_length_before(text, end)) {
        end -= length;
    }
    return text.substr(0, end);
}

}  // namespace tidewell::known_hosts
