/*
 * Lower-cases by widening to UTF-16 and mapping with linguistic casing in the invariant locale.
 * The first call sizes the result and the second fills it, and the text is then narrowed back to
 * UTF-8.
 */
#include <windows.h>

#include "core/base/text_conversion.hpp"
#include "core/platform/lower_case.hpp"

namespace tidewell::platform {

std::string lower_case_text(std::string_view utf8) {
    const std::wstring wide = widen(utf8);
    if (wide.empty()) {
        return {};
    }
    constexpr DWORD FLAGS = LCMAP_LOWERCASE | LCMAP_LINGUISTIC_CASING;
    const int length =
        LCMapStringEx(LOCALE_NAME_INVARIANT, FLAGS, wide.data(), static_cast<int>(wide.size()),
                      nullptr, 0, nullptr, nullptr, 0);
    // When sizing fails, the text is returned unchanged rather than empty.
    if (length <= 0) {
        return std::string(utf8);
    }
    // The length comes from the sizing call, because full lower-casing can change the number of
    // UTF-16 units.
    std::wstring lower(static_cast<std::size_t>(length), L'\0');
    LCMapStringEx(LOCALE_NAME_INVARIANT, FLAGS, wide.data(), static_cast<int>(wide.size()),
                  lower.data(), length, nullptr, nullptr, 0);
    return narrow(lower);
}

}  // namespace tidewell::platform
