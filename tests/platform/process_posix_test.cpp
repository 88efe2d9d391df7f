/*
 * Exercises run_process on POSIX by running sh and cat as child programs. It must return the exit
 * code with stdout and stderr captured separately, and pass each argument as one argv entry with
 * no shell expansion. It must drain both pipes together and give the child empty input. A death by
 * signal comes back as 128 plus the signal number, while a program that cannot start is an error
 * carrying the system's message. windows_command_line is pure string building and is checked here
 * as well.
 */
#include "core/platform/process.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tidewell::platform {
namespace {

TEST(RunProcess, CapturesBothStreamsAndExitCode) {
    auto result = run_process("sh", {"-c", "printf out; printf err >&2; exit 3"});
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->exit_code, 3);
    EXPECT_EQ(result->standard_output, "out");
    EXPECT_EQ(result->standard_error, "err");
}

TEST(RunProcess, PassesArgumentsVerbatim) {
    // The script prints each argument followed by a bar, and the extra "sh" fills $0. So the empty
    // argument shows up as two bars in a row, and $HOME and * arrive unexpanded.
    auto result = run_process(
        "sh", {"-c", R"(printf '%s|' "$@")", "sh", "a b", "", "it's", "\"q\"", "$HOME", "*"});
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->exit_code, 0);
    EXPECT_EQ(result->standard_output, "a b||it's|\"q\"|$HOME|*|");
}

TEST(RunProcess, LargeOutputOnBothStreamsDoesNotDeadlock) {
    // Far beyond a pipe's buffer, and stderr first: reading one stream to its end before
    // the other would hang here.
    auto result = run_process(
        "sh", {"-c", "head -c 1000000 /dev/zero >&2; head -c 700000 /dev/zero; exit 0"});
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->standard_error.size(), 1000000u);
    EXPECT_EQ(result->standard_output.size(), 700000u);
}

TEST(RunProcess, StandardInputIsEmpty) {
    // With no arguments cat copies standard input. Empty output and exit 0 show that the child saw
    // end of input at once instead of waiting.
    auto result = run_process("cat", {});
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->exit_code, 0);
    EXPECT_EQ(result->standard_output, "");
}

TEST(RunProcess, SignalDeathIsAFailureCode) {
    auto result = run_process("sh", {"-c", "kill -9 $$"});
    ASSERT_TRUE(result) << result.error();
    // The shell kills itself with signal 9, so the expected code is 128 + 9 = 137.
    EXPECT_EQ(result->exit_code, 128 + 9);
}

TEST(RunProcess, MissingProgramGivesTheSystemText) {
    auto result = run_process("tidewell-no-such-program", {"x"});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "No such file or directory");
}

TEST(WindowsCommandLine, QuotesForTheRuntimeParser) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
        {{"plain"}, R"(powershell plain)"},
        {{"two words"}, R"(powershell "two words")"},
        {{""}, R"(powershell "")"},
        {{R"(C:\dir\)"}, R"(powershell C:\dir\)"},
        {{R"(C:\my dir\)"}, R"(powershell "C:\my dir\\")"},
        {{R"(say "hi")"}, R"(powershell "say \"hi\"")"},
        {{R"(a\"b)"}, R"(powershell "a\\\"b")"},
        {{"it's"}, R"(powershell it's)"},
    };
    for (const auto& [arguments, line] : cases) {
        EXPECT_EQ(windows_command_line("powershell", arguments), line) << arguments.front();
    }
}

}  // namespace
}  // namespace tidewell::platform
