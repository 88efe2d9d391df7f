#include "tests/support/test_process.hpp"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace tidewell::test
