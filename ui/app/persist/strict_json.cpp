/*
 * Parses configuration text through nlohmann::json with extra checks, and offers typed readers
 * that return nothing on a type mismatch instead of throwing. Parsing first checks UTF-8, then
 * runs the library parser with a callback that tracks the keys of each open object to catch a
 * duplicate at any depth.
 */
#include "ui/app/persist/strict_json.hpp"

#include <limits>
#include <set>
#include <vector>

namespace tidewell::app {

std::optional<nlohmann::json> parse_strict_json(std::string_view text) {
    if (!is_valid_utf8(text)) {
        return std::nullopt;
    }
    // Keys seen so far in each open object, innermost last. Keys only occur inside objects,
    // so the innermost open container at a key event is always the top of this stack.
    std::vector<std::set<std::string>> open_objects;
    bool duplicate = false;
    // The callback always returns true, so no value is dropped; it only records. Once a duplicate
    // is found, later keys are no longer inserted.
    auto watch = [&](int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
        using Event = nlohmann::json::parse_event_t;
        if (event == Event::object_start) {
            open_objects.emplace_back();
        } else if (event == Event::object_end && !open_objects.empty()) {
            open_objects.pop_back();
        } else if (event == Event::key && !open_objects.empty() && !duplicate) {
            duplicate = !open_objects.back().insert(parsed.get<std::string>()).second;
        }
        return true;
    };
    try {
        // With exceptions off, a syntax error gives a discarded value. The catch covers anything
        // the parser or the callback's get may still throw.
        nlohmann::json value = nlohmann::json::parse(text.data(), text.data() + text.size(), watch,
                                                     /*allow_exceptions=*/false);
        if (value.is_discarded() || duplicate) {
            return std::nullopt;
        }
        return value;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

const nlohmann::json* find_key(const nlohmann::json& object, const char* key) {
    // The library's find returns end() on a non-object, so a non-object value gives null here
    // rather than throwing.
    auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

std::optional<std::string> text_value(const nlohmann::json& value) {
    if (!value.is_string()) {
        return std::nullopt;
    }
    return value.get<std::string>();
}

std::optional<bool> bool_value(const nlohmann::json& value) {
    if (!value.is_boolean()) {
        return std::nullopt;
    }
    return value.get<bool>();
}

// Port 0 passes. Values of 65536 and up, negatives and non-integers give nothing.
std::optional<std::uint16_t> port_value(const nlohmann::json& value) {
    auto number = unsigned_value(value);
    if (!number || *number > std::numeric_limits<std::uint16_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(*number);
}

std::optional<std::uint64_t> unsigned_value(const nlohmann::json& value) {
    if (value.is_number_unsigned()) {
        return value.get<std::uint64_t>();
    }
    // "-0" parses as a signed zero; any other signed integer is negative here.
    if (value.is_number_integer() && value.get<std::int64_t>() == 0) {
        return 0;
    }
    return std::nullopt;
}

std::optional<std::string> pretty_json(const nlohmann::ordered_json& value) {
    try {
        return value.dump(2, ' ', /*ensure_ascii=*/false, nlohmann::json::error_handler_t::strict);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace tidewell::app
