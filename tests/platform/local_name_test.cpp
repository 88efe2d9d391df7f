/*
 * Checks the rule functions on any system: the common rules alone give the POSIX column, and
 * common plus Windows rules give the Windows column.
 */
#include "core/platform/local_name.hpp"

#include <gtest/gtest.h>

#include "tests/platform/local_name_cases.hpp"

namespace tidewell::platform {
namespace {

using test_data::NAME_CASES;

TEST(LocalName, CommonAndWindowsRulesFollowTheTable) {
    for (const auto& c : NAME_CASES) {
        EXPECT_EQ(passes_common_name_rules(c.name), c.safe_on_posix) << c.name;
        EXPECT_EQ(passes_common_name_rules(c.name) && passes_windows_name_rules(c.name),
                  c.safe_on_windows)
            << c.name;
    }
}

}  // namespace
}  // namespace tidewell::platform
