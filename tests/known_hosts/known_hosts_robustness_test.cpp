// The reader meets whatever is in a user's file: random and mutated text must never crash
// it, hang it, or break what a line it did accept looks like.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/known_hosts/host_pattern.hpp"
#include "core/known_hosts/known_hosts_text.hpp"
#include "core/known_hosts/unicode_space.hpp"

namespace tidewell::known_hosts {
namespace {

// One key line, type and blob, written into the texts and also passed as the key every lookup asks
// about.
const std::string kKey =
    "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIJy3Ylq506xSnA4Mg31QWLE+RxMlEkh5lu7EtBq5/TjJ";

// Seed for the mutations: comment, plain, hashed with CR LF, revoked with a bracketed port, a
// negation, a ? wildcard and a trailing comment, cert-authority, and tab-separated lines, so small
// edits land near many valid shapes.
const std::string kSeedFile =
    "# seed\n"
    "localhost " +
    kKey +
    "\n"
    "|1|lLt2+OC4Cwtve8gG4zg6vVN60Yg=|nWIlrzb/bwYa+4StykIZWYKTn4w= " +
    kKey +
    "\r\n"
    "@revoked [localhost]:2222,!x*,?y " +
    kKey +
    " comment\n"
    "@cert-authority *.example ssh-rsa AAAA\n"
    "\t!bad.example,*.example\tssh-ed25519\tAAAA==\n";

// Pieces that mean something to the grammar, so random text often comes close to valid.
const std::vector<std::string> kTokens = {
    "|1|",
    "|",
    "!",
    "*",
    "?",
    ",",
    " ",
    "\t",
    "\r\n",
    "\n",
    "\r",
    "#",
    "@revoked ",
    "@cert-authority ",
    "localhost",
    "[localhost]:2222",
    "ssh-ed25519",
    "AAAA",
    "=",
    "==",
    "lLt2+OC4Cwtve8gG4zg6vVN60Yg=",
    "\u00A0",
    "\u3000",
    "\xC2",
    "\xE2\x80",
    "\xFF",
    std::string(1, '\0'),
    kKey,
};

// Joins 0 to 60 pieces. About one in three is a random byte, NUL and invalid UTF-8 included, and
// the rest are tokens. With 0 pieces the file is empty.
std::string random_text(std::mt19937& random) {
    std::string text;
    const int pieces = std::uniform_int_distribution<int>(0, 60)(random);
    for (int i = 0; i < pieces; ++i) {
        if (random() % 3 == 0) {
            text.push_back(static_cast<char>(random() % 256));
        } else {
            text += kTokens[random() % kTokens.size()];
        }
    }
    return text;
}

// Makes 1 to 8 edits: overwrite a byte, erase 0 to 7 bytes, insert a token, or cut the text off
// there. It stops on empty text, where random() % text.size() would divide by zero.
std::string mutated_seed(std::mt19937& random) {
    std::string text = kSeedFile;
    const int edits = std::uniform_int_distribution<int>(1, 8)(random);
    for (int i = 0; i < edits && !text.empty(); ++i) {
        const std::size_t at = random() % text.size();
        switch (random() % 4) {
            case 0:
                text[at] = static_cast<char>(random() % 256);
                break;
            case 1:
                text.erase(at, random() % 8);
                break;
            case 2:
                text.insert(at, kTokens[random() % kTokens.size()]);
                break;
            default:
                text.resize(at);
                break;
        }
    }
    return text;
}

// Tries space_length_at at every offset, so a field passes only if it holds no space that function
// knows, not just blank and tab.
bool has_space(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (space_length_at(text, i) > 0) {
            return true;
        }
    }
    return false;
}

// The fixed seed gives every run the same 4000 inputs, half random and half mutated, and the
// assertions print the input so a failure can be replayed.
TEST(KnownHostsRobustness, RandomAndMutatedFiles) {
    std::mt19937 random(20240611);
    const std::string names[] = {"localhost", "[localhost]:2222", "x.example", ""};
    for (int round = 0; round < 4000; ++round) {
        const std::string text = round % 2 == 0 ? random_text(random) : mutated_seed(random);
        for (std::string_view raw : known_hosts_lines(text)) {
            // No line handed to the parser may still hold a line feed.
            ASSERT_EQ(raw.find('\n'), std::string_view::npos);
            const auto entry = parse_known_hosts_line(raw);
            if (!entry) {
                continue;
            }
            ASSERT_FALSE(entry->patterns.empty());
            ASSERT_FALSE(entry->key_type.empty() || has_space(entry->key_type)) << text;
            ASSERT_FALSE(entry->key_base64.empty() || has_space(entry->key_base64)) << text;
            for (std::string_view pattern : entry->patterns) {
                ASSERT_FALSE(has_space(pattern)) << text;
            }
        }
        for (const std::string& name : names) {
            const KeyFinding finding = find_host_key(text, name, kKey);
            // A revocation for every host added at the end always wins.
            ASSERT_EQ(find_host_key(text + "\n@revoked * " + kKey + "\n", name, kKey),
                      KeyFinding::Revoked)
                << text;
            // Lines that apply to no host change nothing.
            ASSERT_EQ(find_host_key(text + "\n!* " + kKey + "\n", name, kKey), finding) << text;
        }
    }
}

// A backtracking matcher takes exponential time on these; ours must answer at once.
TEST(KnownHostsRobustness, PathologicalWildcards) {
    const std::string many_a(3000, 'a');
    // The pattern is 16 times *a, then b. The text has no b, so the match is false. The next
    // pattern ends in a instead, and 3000 a's cover the 17 needed, so it is true.
    EXPECT_FALSE(wildcard_match("*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b", many_a));
    EXPECT_TRUE(wildcard_match("*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a", many_a));
    EXPECT_FALSE(wildcard_match(std::string(2000, '*') + "b", many_a));
    // 1000 plus 2001 '?' need 3001 characters, one more than given, so false; with 2000 they need
    // exactly 3000 and the star matches nothing.
    EXPECT_FALSE(wildcard_match(std::string(1000, '?') + "*" + std::string(2001, '?'), many_a));
    EXPECT_TRUE(wildcard_match(std::string(1000, '?') + "*" + std::string(2000, '?'), many_a));
}

}  // namespace
}  // namespace tidewell::known_hosts
