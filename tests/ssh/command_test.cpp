/*
 * Tests run_command and raw exec channels against a connected test sshd. The CommandTest::run
 * helper runs one command on the shared connection and records any failure. It then returns an
 * empty string, so the comparison fails as well. The cases cover which output is kept and that
 * each command gets a fresh shell. They also cover large and bounded output, commands running in
 * parallel on one connection, the idle timeout, two-way data through a channel, and use after
 * close.
 */
#include "core/session/remote_tasks.hpp"
#include "core/ssh/command_runner.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <thread>

#include "core/session/connect.hpp"
#include "tests/ssh/ssh_test_env.hpp"

namespace tidewell::ssh {
namespace {

class CommandTest : public test::ConnectedSshTest {
  protected:
    std::string run(const std::string& command) {
        auto output = run_command(*connection, command);
        EXPECT_TRUE(output) << output.error();
        return output.value_or("");
    }
};

TEST_F(CommandTest, CollectsStandardOutputOnly) {
    struct Case {
        const char* command;
        std::string expected;
    };
    // Exit status and standard error are ignored. Bytes that are not valid UTF-8 each come back
    // replaced by the same three-byte sequence. An unknown command only writes to standard error,
    // so it yields empty output.
    const Case cases[] = {
        {"echo hello", "hello\n"},
        {"true", ""},
        {"echo oops >&2", ""},
        {"echo out; echo err >&2; exit 3", "out\n"},
        {"printf 'a\\377b\\300\\n'",
         "a\xEF\xBF\xBD"
         "b\xEF\xBF\xBD\n"},
        {"no-such-command-here", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run(c.command), c.expected) << c.command;
    }
}

TEST_F(CommandTest, EveryCommandStartsAfresh) {
    auto home = run("pwd");
    EXPECT_EQ(run("cd / && pwd"), "/\n");
    // The cd in the previous command did not carry over, so pwd is the home directory again.
    EXPECT_EQ(run("pwd"), home);
}

TEST_F(CommandTest, LargeOutputArrivesComplete) {
    auto output = run("head -c 1048576 /dev/zero | tr '\\0' 'x'; echo end");
    ASSERT_EQ(output.size(), 1048576u + 4);
    EXPECT_EQ(output.find_first_not_of('x'), 1048576u);
    EXPECT_TRUE(output.ends_with("end\n"));
}

// A command that never stops writing ends at the output bound, with the output up to it and a
// note that it was cut; output of exactly the bound is whole and has no note.
TEST_F(CommandTest, EndlessOutputStopsAtTheBoundAndSaysItWasCut) {
    constexpr std::size_t LIMIT = 1 << 20;
    // The default bound is 64 MiB, as the number in the note shows.
    EXPECT_EQ(output_cut_note(MAX_COMMAND_OUTPUT), "\n[Output cut after 67108864 bytes]");
    struct Case {
        const char* command;
        std::size_t kept;
        bool cut;
    };
    // Exactly LIMIT bytes are kept whole with no note. One byte more, or endless output, is cut to
    // LIMIT and gets the note.
    const Case cases[] = {
        {"yes", LIMIT, true},
        {"head -c 1048576 /dev/zero | tr '\\0' 'y'", LIMIT, false},
        {"head -c 1048577 /dev/zero | tr '\\0' 'y'", LIMIT, true},
    };
    for (const auto& c : cases) {
        const auto started = std::chrono::steady_clock::now();
        auto output = run_command(*connection, c.command, COMMAND_IDLE_TIMEOUT, LIMIT);
        ASSERT_TRUE(output) << output.error();
        // Collection must stop at the bound rather than wait out the idle timeout, so yes does not
        // hold the call open.
        EXPECT_LT(std::chrono::steady_clock::now() - started, COMMAND_IDLE_TIMEOUT) << c.command;
        const std::string note = c.cut ? output_cut_note(LIMIT) : "";
        ASSERT_EQ(output->size(), c.kept + note.size()) << c.command;
        EXPECT_TRUE(output->ends_with(note)) << c.command;
        // yes writes "y\n" lines, so the kept part may contain only those two characters.
        EXPECT_EQ(output->substr(0, c.kept).find_first_not_of("y\n"), std::string::npos)
            << c.command;
    }
}

// A server-side barrier: each command marks its arrival, then waits (at most 8 s, inside the
// idle limit) until all eight have arrived, and prints how many it saw. Commands run one after
// another would each see fewer than eight.
TEST_F(CommandTest, ConcurrentCommandsShareTheConnection) {
    test::TempDir gate;
    // Opened to everyone so the remote commands can create files in it whatever user they run as.
    std::filesystem::permissions(gate.path(), std::filesystem::perms::all);
    const std::string dir = gate.path().string();
    std::vector<std::future<std::string>> outputs;
    for (int i = 0; i < 8; ++i) {
        const std::string n = std::to_string(i);
        outputs.push_back(std::async(std::launch::async, [this, dir, n] {
            // Each of the eight polls up to 80 times at 0.1 s, 8 s at most, which stays under the
            // 10 s idle limit.
            return run("touch '" + dir + "/" + n + "'; tries=0; " + "while [ $(ls '" + dir +
                       "' | wc -l) -lt 8 ] && [ $tries -lt 80 ]; do " +
                       "sleep 0.1; tries=$((tries + 1)); done; echo " + n + " $(ls '" + dir +
                       "' | wc -l)");
        }));
    }
    for (int i = 0; i < 8; ++i) {
        // Every command must report all eight markers; a count below 8 means the commands did not
        // overlap.
        EXPECT_EQ(outputs[i].get(), std::to_string(i) + " 8\n");
    }
}

// The one slow test: the idle limit is ten seconds by definition.
TEST_F(CommandTest, SilenceLongerThanTheIdleLimitEndsCollection) {
    auto start = std::chrono::steady_clock::now();
    // The 11 s sleep exceeds the idle limit, so collection ends after "first" and "second" is
    // never collected.
    EXPECT_EQ(run("echo first; sleep 11; echo second"), "first\n");
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::seconds(10));
}

TEST_F(CommandTest, ChannelCarriesDataBothWaysBeyondTheWindow) {
    auto stream = connection->open_exec("cat");
    ASSERT_TRUE(stream) << stream.error();
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::byte> echoed;
    bool closed = false;
    (*stream)->start(
        [&](std::span<const std::byte> data) {
            std::lock_guard lock(mutex);
            echoed.insert(echoed.end(), data.begin(), data.end());
            changed.notify_all();
        },
        [&](const ErrorText&) {
            std::lock_guard lock(mutex);
            closed = true;
            changed.notify_all();
        });
    // Several times the default channel window, in uneven pieces.
    std::vector<std::byte> sent(5 * 1024 * 1024 + 17);
    for (std::size_t i = 0; i < sent.size(); ++i) {
        sent[i] = std::byte(static_cast<unsigned char>(i * 131 + (i >> 12)));
    }
    // Pieces of 70001 bytes: 74 full ones cover 5180074 bytes, and the last carries the remaining
    // 62823 of 5242897.
    for (std::size_t at = 0; at < sent.size(); at += 70001) {
        auto piece = std::span(sent).subspan(at, std::min<std::size_t>(70001, sent.size() - at));
        ASSERT_TRUE((*stream)->write(piece));
    }
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30),
                                 [&] { return echoed.size() >= sent.size() || closed; }));
    EXPECT_FALSE(closed);
    EXPECT_TRUE(echoed == sent);
}

TEST_F(CommandTest, ClosedConnectionFailsCommands) {
    connection->close();
    auto output = run_command(*connection, "echo hi");
    ASSERT_FALSE(output);
    EXPECT_FALSE(output.error().empty());
}

}  // namespace
}  // namespace tidewell::ssh
