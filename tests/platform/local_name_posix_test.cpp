#include <gtest/gtest.h>

#include "core/platform/local_name.hpp"
#include "tests/platform/local_name_cases.hpp"

namespace tidewell::platform {
namespace {

TEST(LocalName, ThisSystemAppliesItsOwnColumn) {
    for (const auto& c : test_data::NAME_CASES) {
        EXPECT_EQ(is_safe_local_name(c.name), c.safe_on_posix) << c.name;
    }
}

}  // namespace
}  // namespace tidewell::platform
