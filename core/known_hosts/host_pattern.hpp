#pragma once

#include <span>
#include <string_view>

namespace tidewell::known_hosts {

// Whole-text glob match: "*" any run (also none), "?" exactly one character, anything else
// itself with case significant. Characters are UTF-8 code points; a stray byte is one
// character of its own. Runs in O(pattern * text) at worst.
bool wildcard_match(std::string_view pattern, std::string_view text);

// "|1|<salt>|<hash>": HMAC-SHA1 keyed with the salt over `name` equals the 20-byte hash.
// A malformed entry never matches.
bool hashed_pattern_matches(std::string_view pattern, std::string_view name);

// Whether a line with these host patterns applies to `name`: the first pattern that
// decides wins; a matching negated pattern ("!pattern") excludes, a matching hashed or
// plain pattern admits, and a line nothing decides does not apply.
bool host_patterns_apply(std::span<const std::string_view> patterns, std::string_view name);

}  // namespace tidewell::known_hosts
