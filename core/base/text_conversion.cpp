/*
 * Converts between UTF-8 and the platform's wide strings by way of code points. widen cleans its
 * input with utf8_lossy, decodes it and emits one or two wide units per code point. narrow reads
 * wide units, pairs surrogates where wchar_t has 16 bits, and re-encodes with append_utf8. Paths
 * pass through char8_t strings so that filesystem::path takes them as UTF-8.
 */
#include "core/base/text_conversion.hpp"

#include <cstdint>

#include "core/base/utf8.hpp"

namespace tidewell {

namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;

// Decodes well-formed UTF-8 (utf8_lossy has already replaced everything else).
template <typename Emit>
void decode_utf8(std::string_view text, Emit emit) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // No bounds or continuation checks: the lead byte alone sets the length, which relies on
        // utf8_lossy having left only complete, valid sequences.
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t cp = length == 1   ? lead
                      : length == 2 ? lead & 0x1F
                      : length == 3 ? lead & 0x0F
                                    : lead & 0x07;
        for (std::size_t k = 1; k < length; ++k) {
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        emit(cp);
        i += length;
    }
}

// Expects a value no higher than U+10FFFF, which narrow ensures by replacing anything else
// beforehand.
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

constexpr bool WIDE_IS_UTF16 = sizeof(wchar_t) == 2;

}  // namespace

std::wstring widen(std::string_view utf8) {
    std::wstring out;
    out.reserve(utf8.size());
    decode_utf8(utf8_lossy(utf8), [&](char32_t cp) {
        if (WIDE_IS_UTF16 && cp >= 0x10000) {
            cp -= 0x10000;
            // For U+1F600, cp becomes 0xF600; the high unit is 0xD800 + 0x3D = 0xD83D and the low
            // unit is 0xDC00 + 0x200 = 0xDE00.
            out += static_cast<wchar_t>(0xD800 + (cp >> 10));
            out += static_cast<wchar_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<wchar_t>(cp);
        }
    });
    return out;
}

std::string narrow(std::wstring_view wide) {
    std::string out;
    out.reserve(wide.size());
    for (std::size_t i = 0; i < wide.size(); ++i) {
        // Goes through the unsigned type so that a signed wchar_t cannot sign-extend into a huge
        // code point.
        auto cp = static_cast<char32_t>(static_cast<std::make_unsigned_t<wchar_t>>(wide[i]));
        if (WIDE_IS_UTF16 && cp >= 0xD800 && cp <= 0xDBFF && i + 1 < wide.size() &&
            wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<char32_t>(wide[++i]) - 0xDC00);
        } else if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
            cp = REPLACEMENT;
        }
        append_utf8(out, cp);
    }
    return out;
}

std::filesystem::path path_from_utf8(std::string_view utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string path_to_utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace tidewell
