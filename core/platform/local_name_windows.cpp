#include "core/platform/local_name.hpp"

namespace tidewell::platform {

bool is_safe_local_name(std::string_view name) {
    return passes_common_name_rules(name) && passes_windows_name_rules(name);
}

}  // namespace tidewell::platform
