#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/base/utf8.hpp"

namespace tidewell::app {

// Parses one JSON value the way the configuration files demand: valid UTF-8, nothing but
// whitespace after the value, and no key twice in any object at any depth. Never throws.
std::optional<nlohmann::json> parse_strict_json(std::string_view text);

// Field readers: nothing when the value is of the wrong type or out of range.
const nlohmann::json* find_key(const nlohmann::json& object, const char* key);
std::optional<std::string> text_value(const nlohmann::json& value);
std::optional<bool> bool_value(const nlohmann::json& value);
std::optional<std::uint16_t> port_value(const nlohmann::json& value);
std::optional<std::uint64_t> unsigned_value(const nlohmann::json& value);

// Two-space pretty JSON, no trailing newline; UTF-8 is written as is. Nothing when a text
// is not valid UTF-8.
std::optional<std::string> pretty_json(const nlohmann::ordered_json& value);

}  // namespace tidewell::app
