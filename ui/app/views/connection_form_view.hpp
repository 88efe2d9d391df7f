#pragma once

#include <string_view>

#include "ui/app/model/state.hpp"
#include "ui/app/views/tree.hpp"

namespace tidewell::app {

// "Password", "Key File", "SSH Agent".
std::string_view auth_method_label(AuthMethod method);

// Saved connections, server and login fields, the buttons and, when enabled, the jump host.
Element connection_form_view(const ConnectionForm& form);

}  // namespace tidewell::app
