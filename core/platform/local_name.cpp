#include <algorithm>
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

// Windows drops trailing spaces and dots from a name before it looks it up.
std::string_view without_trailing_spaces_and_dots(std::string_view name) {
    const std::size_t end = name.find_last_not_of(" .");
    return end == std::string_view::npos ? std::string_view{} : name.substr(0, end + 1);
}

// Windows opens the device for these whatever extension follows ("con.txt" is the console),
// and after trimming ("nul " and "aux. .txt " are devices too). The port numbers include 0 and
// the superscript digits, which Windows also takes as port numbers.
bool is_reserved_device_name(std::string_view name) {
    std::string_view stem = without_trailing_spaces_and_dots(name);
    stem = without_trailing_spaces_and_dots(stem.substr(0, stem.find('.')));
    constexpr std::array<std::string_view, 6> plain{"CON", "PRN",    "AUX",
                                                    "NUL", "CONIN$", "CONOUT$"};
    for (const auto reserved : plain) {
        if (equals_ignoring_case(stem, reserved)) {
            return true;
        }
    }
    if (stem.size() < 4) {
        return false;
    }
    const std::string_view prefix = stem.substr(0, 3);
    if (!equals_ignoring_case(prefix, "COM") && !equals_ignoring_case(prefix, "LPT")) {
        return false;
    }
    const std::string_view port = stem.substr(3);
    constexpr std::array<std::string_view, 3> superscripts{"\xC2\xB9", "\xC2\xB2", "\xC2\xB3"};
    return (port.size() == 1 && port[0] >= '0' && port[0] <= '9') ||
           std::ranges::find(superscripts, port) != superscripts.end();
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
