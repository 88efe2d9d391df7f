#pragma once

#include <cstdint>
#include <string>

#include "ui/app/model/state.hpp"

namespace tidewell {

// A default connection form with the profiles freshly read from the profiles file in
// `config_dir`.
ConnectionForm default_form(const std::string& config_dir);

// A fresh tab: default form, home directory listed without hidden entries.
Tab new_tab(std::uint64_t tab_id, const std::string& config_dir);

}  // namespace tidewell
