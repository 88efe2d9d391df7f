/*
 * Applies only the rules shared by every system, and uses each name unchanged as its key because
 * letter case counts here.
 */
#include "core/platform/local_name.hpp"

namespace tidewell::platform {

bool is_safe_local_name(std::string_view name) {
    return passes_common_name_rules(name);
}

std::string local_name_key(std::string_view name) {
    return std::string(name);
}

}  // namespace tidewell::platform
