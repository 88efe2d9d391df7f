#pragma once

#include <cstdint>

#include "ui/app/model/state.hpp"

namespace tidewell {

// A default connection form with the profiles freshly read from the profiles file.
ConnectionForm default_form();

// A fresh tab: default form, home directory listed without hidden entries.
Tab new_tab(std::uint64_t tab_id);

}  // namespace tidewell
