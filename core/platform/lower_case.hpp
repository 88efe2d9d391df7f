#pragma once

#include <string>
#include <string_view>

namespace tidewell::platform {

// UTF-8 text lower-cased by the full Unicode rules, independent of the user's language:
// ICU's root locale here; LCMapStringEx with the invariant locale and linguistic casing on
// Windows.
std::string lower_case_text(std::string_view utf8);

}  // namespace tidewell::platform
