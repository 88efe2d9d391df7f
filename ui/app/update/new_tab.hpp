#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui/app/model/state.hpp"
#include "ui/app/update/update_context.hpp"

namespace tidewell::app {

using ListedProfiles = std::optional<std::vector<ConnectionProfile>>;

// The saved profiles for a new form of tab `tab_id`, freshly read. While the profiles file
// holds none, the legacy tool's file is imported first: written as the profiles file, its
// clear passwords handed to the keyring on a worker (a task started here). While the file
// exists but cannot be read whole, the form gets the profiles the window lists (`listed`,
// when it has any tab), so no tab loses a profile meanwhile.
std::vector<ConnectionProfile> read_form_profiles(UpdateContext& ctx, std::uint64_t tab_id,
                                                  const ListedProfiles& listed = {});

// A default connection form of tab `tab_id` with the profiles freshly read.
ConnectionForm default_form(UpdateContext& ctx, std::uint64_t tab_id,
                            const ListedProfiles& listed = {});

// A fresh tab with the next tab id: default form, home directory listed without hidden
// entries.
Tab new_tab(UpdateContext& ctx, const ListedProfiles& listed = {});

// The profiles the window's forms list (one list for all tabs); nothing without a tab.
ListedProfiles listed_profiles(const App& app);

}  // namespace tidewell::app
