#pragma once

#include <vector>

#include "ui/app/saved/profiles.hpp"
#include "ui/app/views/tree.hpp"

namespace tidewell::app {

// The favourite profiles as "★ Name" buttons ordered by lower-cased name, or a hint when
// there are none.
Element bookmarks_view(const std::vector<ConnectionProfile>& profiles);

}  // namespace tidewell::app
