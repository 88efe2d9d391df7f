#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui/app/model/state.hpp"

namespace tidewell {

using ListedProfiles = std::optional<std::vector<ConnectionProfile>>;

// A default connection form with the profiles freshly read from the profiles file in
// `config_dir`. While that file exists but cannot be read whole, the form gets the profiles
// the window lists (`listed`, when it has any tab), so no tab loses a profile meanwhile.
ConnectionForm default_form(const std::string& config_dir, const ListedProfiles& listed = {});

// A fresh tab: default form, home directory listed without hidden entries.
Tab new_tab(std::uint64_t tab_id, const std::string& config_dir, const ListedProfiles& listed = {});

// The profiles the window's forms list (one list for all tabs); nothing without a tab.
ListedProfiles listed_profiles(const App& app);

}  // namespace tidewell
