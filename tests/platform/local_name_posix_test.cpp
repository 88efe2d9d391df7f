/*
 * Holds this POSIX system to the table's POSIX column: each name's safety, and whether two names
 * get one local_name_key exactly when they are one file here.
 */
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

TEST(LocalNameKey, NamesWithOneKeyAreOneFileOnThisSystem) {
    for (const auto& c : test_data::SAME_FILE_CASES) {
        EXPECT_EQ(local_name_key(c.a) == local_name_key(c.b), c.same_on_posix)
            << c.a << " / " << c.b;
    }
}

}  // namespace
}  // namespace tidewell::platform
