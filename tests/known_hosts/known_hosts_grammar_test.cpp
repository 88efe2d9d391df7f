/*
 * Tests the pieces the known_hosts check is built from, each on its own: wildcard matching,
 * pattern lists with negation, hashed entries, strict base64 decoding, line splitting, the field
 * grammar of one line, and trimming of Unicode white space. Each table pairs edge-case inputs with
 * expected results and prints the failing input alongside the mismatch.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/base/base64.hpp"
#include "core/known_hosts/host_pattern.hpp"
#include "core/known_hosts/known_hosts_text.hpp"
#include "core/known_hosts/unicode_space.hpp"

namespace tidewell::known_hosts {
namespace {

TEST(WildcardMatch, Table) {
    struct Case {
        std::string pattern;
        std::string text;
        bool matches;
    };
    // "*" may match nothing, but "?" must take exactly one character, so "*?" fails on empty text.
    // The match spans the whole text, so "ab" against "abc" fails. "*ab" on "aab" only matches if
    // "*" is retried after first stopping at the leading a.
    const std::vector<Case> cases = {
        {"", "", true},
        {"", "a", false},
        {"*", "", true},
        {"*", "any.host.example", true},
        {"**", "", true},
        {"?", "", false},
        {"*?", "", false},
        {"?", "a", true},
        {"a*", "a", true},
        {"a*", "ba", false},
        {"a?c", "abc", true},
        {"a?c", "ac", false},
        {"abc", "ab", false},
        {"ab", "abc", false},
        {"*.example", "x.example", true},
        {"*.example", ".example", true},
        {"*.example", "example", false},
        {"a*b*c", "aXbYbZc", true},
        {"a*b*c", "aXbYbZ", false},
        {"*ab", "aab", true},
        {"Host", "host", false},
        {"[h]:2?22", "[h]:2222", true},
        {"h?st", "h\u00E9st", true},  // "?" takes a whole code point
        {"h??st", "h\u00E9st", false},
        {"h\xE9st", "h\xE9st", true},  // stray bytes equal only themselves
        {"h?st", "h\xE9st", true},
        {"h\xE9st", "h\u00E9st", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wildcard_match(c.pattern, c.text), c.matches)
            << "pattern '" << c.pattern << "' text '" << c.text << "'";
    }
}

TEST(HostPatternsApply, FirstDecidingPatternWins) {
    struct Case {
        std::vector<std::string_view> patterns;
        std::string_view name;
        bool applies;
    };
    // A negated pattern that matches ends the list with false. One that does not match decides
    // nothing, so a list of only negations, like an empty list, never applies.
    const std::vector<Case> cases = {
        {{"!bad.example", "*.example"}, "bad.example", false},
        {{"!bad.example", "*.example"}, "good.example", true},
        {{"*.example", "!bad.example"}, "bad.example", true},
        {{"!*.example", "bad.example"}, "bad.example", false},
        {{"!other", "!more"}, "host", false},
        {{"!other", "host"}, "host", true},
        {{"!", "host"}, "host", true},  // "!" alone excludes only the empty name
        {{}, "host", false},
        {{"|1|lLt2+OC4Cwtve8gG4zg6vVN60Yg=|nWIlrzb/bwYa+4StykIZWYKTn4w="}, "localhost", true},
        {{"!localhost", "|1|lLt2+OC4Cwtve8gG4zg6vVN60Yg=|nWIlrzb/bwYa+4StykIZWYKTn4w="},
         "localhost",
         false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(host_patterns_apply(c.patterns, c.name), c.applies)
            << "name " << c.name << " first pattern "
            << (c.patterns.empty() ? "-" : c.patterns.front());
    }
}

TEST(HashedPattern, MalformedNeverMatches) {
    // Salt and HMAC-SHA1 of "localhost" as ssh-keygen -H wrote them.
    const std::string salt = "lLt2+OC4Cwtve8gG4zg6vVN60Yg=";
    const std::string hash = "nWIlrzb/bwYa+4StykIZWYKTn4w=";
    // Only the exact name matches: a change of case or the bracketed port-22 form gives false.
    EXPECT_TRUE(hashed_pattern_matches("|1|" + salt + "|" + hash, "localhost"));
    EXPECT_FALSE(hashed_pattern_matches("|1|" + salt + "|" + hash, "Localhost"));
    EXPECT_FALSE(hashed_pattern_matches("|1|" + salt + "|" + hash, "[localhost]:22"));
    // The rejected forms are a wrong version, a missing or empty salt or hash, and a hash decoding
    // to other than 20 bytes. A full hash is 28 characters with one pad, and cutting it to 24
    // characters leaves 18 bytes. Also rejected are an unpadded salt, a stray blank, and a missing
    // leading bar.
    for (const std::string& pattern : {
             "|2|" + salt + "|" + hash,
             "|1|" + salt,
             "|1|" + salt + "|",
             "|1||" + hash,
             "|1|" + salt + "|" + hash.substr(0, 24),  // 18 bytes
             "|1|" + salt + "|" + hash + "AAAA",       // 23 bytes
             "|1|" + salt.substr(0, 27) + "|" + hash,  // unpadded
             "|1|" + salt + " |" + hash,
             "1|" + salt + "|" + hash,
         }) {
        EXPECT_FALSE(hashed_pattern_matches(pattern, "localhost")) << pattern;
    }
}

TEST(Base64, DecodesOnlyStrictStandardForm) {
    // Only full four-character groups in the standard alphabet with correct padding are accepted.
    // For example, "Zm9vYg==" has two groups, and the padded one carries a single byte, giving
    // four. Lengths that are not a multiple of four, padding inside the text, white space, and
    // nonzero leftover bits are all refused.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"", ""},
        {"AA==", std::string(1, '\0')},
        {"AAA=", std::string(2, '\0')},
        {"Zm9vYmFy", "foobar"},
        {"Zm9vYg==", "foob"},
        {"+/+/", "\xFB\xFF\xBF"},
        {"A", std::nullopt},
        {"AA=", std::nullopt},
        {"AA", std::nullopt},
        {"A===", std::nullopt},
        {"====", std::nullopt},
        {"AB==", std::nullopt},  // spare bits set
        {"AAB=", std::nullopt},
        {"Zm9=Yg==", std::nullopt},
        {"Zm9v\n", std::nullopt},
        {"Zm 9v", std::nullopt},
        {"-_==", std::nullopt},  // URL-safe alphabet
    };
    for (const auto& [text, bytes] : cases) {
        EXPECT_EQ(decode_base64(text), bytes) << text;
    }
}

TEST(KnownHostsLines, SplitsAtLfAndDropsOneCr) {
    using Lines = std::vector<std::string_view>;
    // Empty text has no lines, and a final LF adds no empty last line. Only one CR right before
    // each LF is dropped, so "a\r\r\n\r" gives "a\r" and "\r".
    EXPECT_EQ(known_hosts_lines(""), Lines{});
    EXPECT_EQ(known_hosts_lines("\n"), Lines{""});
    EXPECT_EQ(known_hosts_lines("a\r\nb\n"), (Lines{"a", "b"}));
    EXPECT_EQ(known_hosts_lines("a\nb"), (Lines{"a", "b"}));
    EXPECT_EQ(known_hosts_lines("a\r\r\n\r"), (Lines{"a\r", "\r"}));
}

TEST(KnownHostsLineGrammar, Fields) {
    // Fields split on runs of blanks and tabs, and the empty pattern between two commas is kept.
    // Key text after the base64 blob and the trailing CR are ignored.
    const auto entry = parse_known_hosts_line(" \t@revoked \t a,!b,,c\tssh-rsa AAAA= x y\r");
    ASSERT_TRUE(entry);
    EXPECT_TRUE(entry->revoked);
    EXPECT_EQ(entry->patterns, (std::vector<std::string_view>{"a", "!b", "", "c"}));
    EXPECT_EQ(entry->key_type, "ssh-rsa");
    EXPECT_EQ(entry->key_base64, "AAAA=");

    // "@revoked" counts as a marker only when white space follows it; otherwise the whole word is
    // the host pattern.
    const auto plain = parse_known_hosts_line("@revokedhost ssh-rsa AAAA=");
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->revoked);
    EXPECT_EQ(plain->patterns, (std::vector<std::string_view>{"@revokedhost"}));

    // Blank and comment lines, @cert-authority lines, and lines lacking the key type or blob, with
    // or without a marker, give no entry.
    for (std::string_view skipped :
         {"", "   \t", "# host ssh-rsa AAAA=", "  #x y z", "@cert-authority host ssh-rsa AAAA=",
          "@cert-authority\thost ssh-rsa AAAA=", "host ssh-rsa", "@revoked host ssh-rsa",
          "@revoked"}) {
        EXPECT_FALSE(parse_known_hosts_line(skipped)) << skipped;
    }
}

TEST(UnicodeSpace, TrimsEveryWhiteSpaceCharacter) {
    EXPECT_EQ(trim_space("\t\v\f\r\n x \u0085\u00A0\u1680\u2000\u200A\u2028\u2029\u202F\u205F"
                         "\u3000"),
              "x");
    EXPECT_EQ(trim_space("\u200Bx\u200B"), "\u200Bx\u200B");  // zero width space is not one
    EXPECT_EQ(trim_space("\xC2x\xA0"), "\xC2x\xA0");          // torn sequences stay
    // A text made only of white space trims to empty.
    EXPECT_EQ(trim_space(" \u3000 "), "");
}

}  // namespace
}  // namespace tidewell::known_hosts
