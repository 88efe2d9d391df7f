// OpenSSH's own tools decide which hashed lines belong to a host; our reader must agree.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "core/known_hosts/check_known_hosts.hpp"
#include "core/known_hosts/host_pattern.hpp"
#include "core/known_hosts/known_hosts_text.hpp"
#include "tests/known_hosts/temp_folder.hpp"

namespace tidewell::known_hosts {
namespace {

using testing::read_text;
using testing::TempFolder;
using testing::write_text;

// Runs a shell command through popen and returns what it wrote to standard output. If popen fails
// the text is empty, which callers read as no lines found. The pclose status is not looked at.
std::string run(const std::string& command) {
    std::string output;
    // A deadline, so a hung tool fails the test instead of holding up the run.
    FILE* pipe = ::popen(("timeout 120 " + command).c_str(), "r");
    if (pipe == nullptr) {
        return output;
    }
    char buffer[4096];
    // fread returns 0 at the end of the output or on an error, which ends the loop.
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) {
        output.append(buffer, n);
    }
    ::pclose(pipe);
    return output;
}

// Makes four new ed25519 keys, writes seven plain lines using three of them, and has ssh-keygen -H
// rewrite the file hashed. hashed_ keeps that text, while file_ may grow as checks append to it.
// The key named fresh is on no line.
class OpensshOracle : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* name : {"k1", "k2", "k3", "fresh"}) {
            const auto key = folder_.path() / name;
            // No passphrase and no comment, with input from /dev/null so no prompt can wait.
            ASSERT_EQ(std::system(("timeout 120 ssh-keygen -q -t ed25519 -N '' -C '' -f '" +
                                   key.string() + "' </dev/null >/dev/null 2>&1")
                                      .c_str()),
                      0);
            std::istringstream pub(read_text(key.string() + ".pub"));
            std::string type, blob;
            // The .pub file holds type, blob and an optional comment; only the first two words are
            // kept, as a known_hosts line holds them.
            pub >> type >> blob;
            keys_[name] = type + " " + blob;
        }
        file_ = folder_.path() / "known_hosts";
        // Covers a plain name, a bracketed port, a list of two names, a wildcard, a negated name
        // before a wildcard, a mixed list, and a bracketed address.
        const std::string plain = "localhost " + keys_["k1"] + "\n" +                //
                                  "[localhost]:2222 " + keys_["k2"] + "\n" +         //
                                  "other.example,localhost " + keys_["k3"] + "\n" +  //
                                  "*.example.org " + keys_["k1"] + "\n" +            //
                                  "!bad.example.org,*.example.org " + keys_["k2"] + "\n" +
                                  "[localhost]:2222,127.0.0.1 " + keys_["k3"] + "\n" +
                                  "[127.0.0.1]:2222 " + keys_["k1"] + "\n";
        write_text(file_, plain);
        ASSERT_EQ(
            std::system(("timeout 120 ssh-keygen -q -H -f '" + file_.string() + "' >/dev/null 2>&1")
                            .c_str()),
            0);
        hashed_ = read_text(file_);
        // These checks make sure hashing happened; otherwise the tests would only compare plain
        // lines.
        ASSERT_NE(hashed_, plain);
        ASSERT_NE(hashed_.find("|1|"), std::string::npos);
    }

    // Line numbers ssh-keygen -F reports for a name ("# Host <name> found: line <n>").
    std::set<int> openssh_lines(const std::string& name) {
        std::istringstream output(
            run("ssh-keygen -F '" + name + "' -f '" + file_.string() + "' 2>/dev/null"));
        std::set<int> lines;
        for (std::string text; std::getline(output, text);) {
            const auto at = text.find(" found: line ");
            if (text.starts_with("# Host ") && at != std::string::npos) {
                // 13 is the length of " found: line ", so atoi reads the number right after it.
                lines.insert(std::atoi(text.c_str() + at + 13));
            }
        }
        return lines;
    }

    // Numbers the lines from 1 in the order known_hosts_lines yields them and keeps those whose
    // patterns apply to the name, so the set compares with ssh-keygen's line numbers.
    std::set<int> our_lines(const std::string& name) {
        std::set<int> lines;
        int number = 0;
        for (std::string_view raw : known_hosts_lines(hashed_)) {
            ++number;
            const auto entry = parse_known_hosts_line(raw);
            if (entry && host_patterns_apply(entry->patterns, name)) {
                lines.insert(number);
            }
        }
        return lines;
    }

    TempFolder folder_;
    std::filesystem::path file_;
    std::map<std::string, std::string> keys_;
    std::string hashed_;
};

TEST_F(OpensshOracle, SameLinesAndVerdictsAsSshKeygen) {
    // `name` is what ssh-keygen -F is asked for: the host for port 22, "[host]:port" otherwise
    // (sshd(8), SSH_KNOWN_HOSTS FILE FORMAT).
    struct Query {
        std::string host;
        std::uint16_t port;
        std::string name;
    };
    // Includes a port with no line (2200), a name with none, and the negated bad.example.org, so
    // OpenSSH's answer also settles where nothing should be found.
    const Query queries[] = {
        {"localhost", 22, "localhost"},
        {"localhost", 2222, "[localhost]:2222"},
        {"localhost", 2200, "[localhost]:2200"},
        {"127.0.0.1", 22, "127.0.0.1"},
        {"127.0.0.1", 2222, "[127.0.0.1]:2222"},
        {"other.example", 22, "other.example"},
        {"good.example.org", 22, "good.example.org"},
        {"bad.example.org", 22, "bad.example.org"},
        {"nowhere.example", 22, "nowhere.example"},
    };
    for (const Query& query : queries) {
        const std::string& name = query.name;
        SCOPED_TRACE(name);
        const std::set<int> expected = openssh_lines(name);
        EXPECT_EQ(our_lines(name), expected);

        // Every key on a found line is Known; a fresh key is Changed where OpenSSH found
        // lines (all keys here are ed25519) and Added where it found none.
        const auto lines = known_hosts_lines(hashed_);
        for (int number : expected) {
            // ssh-keygen counts lines from 1, the vector from 0.
            const auto entry = parse_known_hosts_line(lines[number - 1]);
            ASSERT_TRUE(entry);
            const std::string key =
                std::string(entry->key_type) + " " + std::string(entry->key_base64);
            EXPECT_EQ(check_known_hosts(file_, query.host, query.port, key), HostKeyStatus::Known);
        }
        EXPECT_EQ(check_known_hosts(file_, query.host, query.port, keys_["fresh"]),
                  expected.empty() ? HostKeyStatus::Added : HostKeyStatus::Changed);
        // Puts the hashed text back after each query, since an Added verdict appended a line that
        // would change the next query's lines and verdicts.
        write_text(file_, hashed_);
    }
}

// The other direction: a line we append is one OpenSSH finds under the same name.
TEST_F(OpensshOracle, SshKeygenFindsWhatWeAppend) {
    EXPECT_EQ(check_known_hosts(file_, "fresh.example", 2222, keys_["fresh"]),
              HostKeyStatus::Added);
    // The appended line is the file's last, so its number is the line count now.
    const int last = static_cast<int>(known_hosts_lines(read_text(file_)).size());
    EXPECT_EQ(openssh_lines("[fresh.example]:2222"), std::set<int>{last});
    // The bracketed entry for port 2222 must not be found under the bare name.
    EXPECT_EQ(openssh_lines("fresh.example"), std::set<int>{});
}

}  // namespace
}  // namespace tidewell::known_hosts
