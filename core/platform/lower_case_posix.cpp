/*
 * Lower-cases by converting the UTF-8 text to an ICU UTF-16 string and back, using root-locale
 * full-case rules, so the output length may differ from the input.
 */
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "core/platform/lower_case.hpp"

namespace tidewell::platform {

std::string lower_case_text(std::string_view utf8) {
    std::string lower;
    icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())))
        .toLower(icu::Locale::getRoot())
        .toUTF8String(lower);
    return lower;
}

}  // namespace tidewell::platform
