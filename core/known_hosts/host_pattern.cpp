/*
 * Matches a host lookup name against known_hosts host patterns. Plain patterns are compared code
 * point by code point with '*' and '?' wildcards. Hashed "|1|salt|hash" patterns are checked
 * through an HMAC-SHA1 of the name keyed with the salt. host_patterns_apply walks a pattern list
 * and lets the first pattern that matches decide.
 */
#include "core/known_hosts/host_pattern.hpp"

#include <cstdint>
#include <vector>

#include "core/base/base64.hpp"
#include "core/platform/hmac_sha1.hpp"

namespace tidewell::known_hosts {

namespace {

constexpr std::string_view HASHED_PREFIX = "|1|";
constexpr std::size_t SHA1_LENGTH = 20;

// Code points of UTF-8 text. A byte that does not start a well-formed sequence becomes one
// character of its own, above the Unicode range so it equals only the same stray byte.
std::vector<char32_t> characters(std::string_view text) {
    std::vector<char32_t> result;
    result.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        char32_t code = 0;
        char32_t minimum = 0;
        if (lead < 0x80) {
            length = 1;
            code = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code = lead & 0x1F;
            minimum = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code = lead & 0x0F;
            minimum = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code = lead & 0x07;
            minimum = 0x10000;
        }
        bool well_formed = length > 0 && i + length <= text.size();
        for (std::size_t k = 1; well_formed && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            well_formed = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3F);
        }
        // The minimum refuses overlong forms: E0 80 80 decodes to 0, which is below 0x800, so it
        // is split into three strays.
        well_formed = well_formed && code >= minimum && code <= 0x10FFFF &&
                      !(code >= 0xD800 && code <= 0xDFFF);
        if (well_formed) {
            result.push_back(code);
            i += length;
        } else {
            // Only the lead byte is consumed, so each following continuation byte becomes a stray
            // of its own; byte 0xFF becomes 0x1100FF, which no decoded code point can equal.
            result.push_back(0x110000 + lead);
            ++i;
        }
    }
    return result;
}

}  // namespace

bool wildcard_match(std::string_view pattern_text, std::string_view text_bytes) {
    const std::vector<char32_t> pattern = characters(pattern_text);
    const std::vector<char32_t> text = characters(text_bytes);
    // Backtracking to the latest star only is enough: an earlier star could only absorb
    // what the latest one can absorb as well.
    std::size_t p = 0;
    std::size_t t = 0;
    // pattern.size() + 1 can never be a real resume position, so it marks that no star has been
    // seen yet.
    std::size_t star_resume = pattern.size() + 1;  // none yet
    std::size_t star_text = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == U'*') {
            star_resume = ++p;
            star_text = t;
        } else if (p < pattern.size() && (pattern[p] == U'?' || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (star_resume <= pattern.size()) {
            p = star_resume;
            t = ++star_text;
        } else {
            return false;
        }
    }
    // The text is used up, so only trailing stars may remain, since they match the empty rest.
    while (p < pattern.size() && pattern[p] == U'*') {
        ++p;
    }
    return p == pattern.size();
}

bool hashed_pattern_matches(std::string_view pattern, std::string_view name) {
    if (!pattern.starts_with(HASHED_PREFIX)) {
        return false;
    }
    const std::string_view rest = pattern.substr(HASHED_PREFIX.size());
    const std::size_t bar = rest.find('|');
    if (bar == std::string_view::npos) {
        return false;
    }
    const std::string_view hash_text = rest.substr(bar + 1);
    const auto salt = decode_base64(rest.substr(0, bar));
    // Anything after a further '|' in the hash part is cut off before decoding.
    const auto hash = decode_base64(hash_text.substr(0, hash_text.find('|')));
    // A hash that is not exactly 20 bytes is refused before any HMAC is computed.
    if (!salt || !hash || hash->size() != SHA1_LENGTH) {
        return false;
    }
    return platform::hmac_sha1_matches(*salt, name, *hash);
}

bool host_patterns_apply(std::span<const std::string_view> patterns, std::string_view name) {
    for (std::string_view pattern : patterns) {
        // Patterns are tried in order, and the first one that matches decides: a plain or hashed
        // match accepts, and a "!" match refuses. An empty list, or a list with no match, refuses.
        if (pattern.starts_with(HASHED_PREFIX)) {
            if (hashed_pattern_matches(pattern, name)) {
                return true;
            }
        } else if (pattern.starts_with('!')) {
            if (wildcard_match(pattern.substr(1), name)) {
                return false;
            }
        } else if (wildcard_match(pattern, name)) {
            return true;
        }
    }
    return false;
}

}  // namespace tidewell::known_hosts
