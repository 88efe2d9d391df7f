/*
 * Checks names against both the shared and the Windows-only rules, and builds name keys by
 * upper-casing the UTF-16 form with the invariant locale. The mapping is called twice: once to
 * size the result and once to fill it.
 */
#include <windows.h>

#include "core/base/text_conversion.hpp"
#include "core/platform/local_name.hpp"

namespace tidewell::platform {

bool is_safe_local_name(std::string_view name) {
    return passes_common_name_rules(name) && passes_windows_name_rules(name);
}

std::string local_name_key(std::string_view name) {
    const std::wstring wide = widen(name);
    // An empty conversion gives an empty key straight away, with no call to the mapping.
    if (wide.empty()) {
        return {};
    }
    // Without LCMAP_LINGUISTIC_CASING: one character for one, like the file system's table.
    const int length =
        LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.data(),
                      static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr, 0);
    // If sizing fails, the name itself serves as the key, as it would where case counts.
    if (length <= 0) {
        return std::string(name);
    }
    // The first call returned the needed count of UTF-16 units, so the second call fills exactly
    // this buffer.
    std::wstring upper(static_cast<std::size_t>(length), L'\0');
    LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.data(),
                  static_cast<int>(wide.size()), upper.data(), length, nullptr, nullptr, 0);
    return narrow(upper);
}

}  // namespace tidewell::platform
