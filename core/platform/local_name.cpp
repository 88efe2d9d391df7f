#include <array>
#include <cctype>

#include "core/platform/local_name.hpp"

namespace tidewell::platform {

namespace {

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// Windows opens the device for these whatever extension follows ("con.txt" is the console).
bool is_reserved_device_name(std::string_view name) {
    const std::string_view stem = name.substr(0, name.find('.'));
    constexpr std::array<std::string_view, 4> plain{"CON", "PRN", "AUX", "NUL"};
    for (const auto reserved : plain) {
        if (equals_ignoring_case(stem, reserved)) {
            return true;
        }
    }
    if (stem.size() == 4 && stem[3] >= '1' && stem[3] <= '9') {
        const std::string_view prefix = stem.substr(0, 3);
        return equals_ignoring_case(prefix, "COM") || equals_ignoring_case(prefix, "LPT");
    }
    return false;
}

}  // namespace

bool passes_common_name_rules(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

bool passes_windows_name_rules(std::string_view name) {
    return name.find_first_of("\\:") == std::string_view::npos && !is_reserved_device_name(name);
}

}  // namespace tidewell::platform
