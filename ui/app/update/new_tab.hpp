#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/app/model/state.hpp"
#include "ui/app/update/update_context.hpp"

namespace tidewell {

// The saved profiles for a new form of tab `tab_id`, freshly read. While the profiles file
// holds none, the legacy tool's file is imported first: written as the profiles file, its
// clear passwords handed to the keyring on a worker (a task started here).
std::vector<ConnectionProfile> read_form_profiles(UpdateContext& ctx, std::uint64_t tab_id);

// A default connection form of tab `tab_id` with the profiles freshly read.
ConnectionForm default_form(UpdateContext& ctx, std::uint64_t tab_id);

// A fresh tab with the next tab id: default form, home directory listed without hidden
// entries.
Tab new_tab(UpdateContext& ctx);

}  // namespace tidewell
