#include "tests/support/test_process.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

namespace tidewell::test {
namespace {

using namespace std::chrono_literals;

TEST(RunProcess, GivesTheOutputAndExitCode) {
    auto result = run_process({"sh", "-c", "cat; echo err >&2; exit 3"}, "in\n");
    EXPECT_EQ(result.exit_code, 3);
    EXPECT_EQ(result.output, "in\nerr\n");
}

// A program that hangs, and a child it started that holds the output open, are stopped at
// the deadline; the call fails instead of waiting for them.
TEST(RunProcess, AProgramPastItsDeadlineIsStoppedWithWhatItStarted) {
    const auto started = std::chrono::steady_clock::now();
    auto result = run_process({"sh", "-c", "echo begun; sleep 300 & sleep 300"}, {}, 2s);
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(result.exit_code, -1);
    EXPECT_EQ(result.output, "begun\nsh was stopped after 2 s");
    EXPECT_LT(took, 60s);
}

// A value counts as still only once it has not changed for the quiet time; one that changes
// at every poll never does, and the wait ends at its deadline.
TEST(WaitUntilStill, ReturnsOnlyOnceTheValueHasStoppedForTheQuietTime) {
    constexpr auto quiet = 100ms;
    int polls = 0;
    auto last_change = std::chrono::steady_clock::now();
    const auto moves_then_stops = [&] {
        if (++polls <= 20) {
            last_change = std::chrono::steady_clock::now();
        }
        return std::min(polls, 20);
    };
    ASSERT_TRUE(wait_until_still(moves_then_stops, quiet, 30s));
    EXPECT_GE(std::chrono::steady_clock::now() - last_change, quiet);
    EXPECT_GT(polls, 20);

    int moving = 0;
    EXPECT_FALSE(wait_until_still([&] { return ++moving; }, quiet, 1s));
}

}  // namespace
}  // namespace tidewell::test
