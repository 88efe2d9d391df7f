/*
 * Tests for the text conversions. widen must give UTF-16 code units where wchar_t is two bytes and
 * single code points otherwise, turn ill-formed bytes into U+FFFD and keep embedded NULs. narrow
 * must undo widen for well-formed text and replace a lone surrogate. Paths built from UTF-8 must
 * give back the same UTF-8, whole names included.
 */
#include "core/base/text_conversion.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tidewell {
namespace {

// The code units of a wide string, whatever the width of wchar_t.
std::vector<std::uint32_t> units(const std::wstring& text) {
    std::vector<std::uint32_t> out;
    for (wchar_t c : text) {
        // Going through the unsigned type first stops a signed wchar_t from sign-extending, so
        // 0xD83D stays 0xD83D instead of becoming 0xFFFFD83D.
        out.push_back(static_cast<std::uint32_t>(static_cast<std::make_unsigned_t<wchar_t>>(c)));
    }
    return out;
}

TEST(Widen, EncodesEachCodePointInTheSystemsWideForm) {
    // Only the emoji case depends on the width: a surrogate pair 0xD83D 0xDE00 for UTF-16, one
    // unit 0x1F600 otherwise.
    const bool utf16 = sizeof(wchar_t) == 2;
    struct Case {
        std::string utf8;
        std::vector<std::uint32_t> wide;
    };
    // "a\xFF" "b" is split so that b is not read as another hex digit of the escape. The NUL case
    // passes its length, 5, so the string does not end at the NUL.
    const std::vector<Case> cases{
        {"", {}},
        {"C:\\Users", {'C', ':', '\\', 'U', 's', 'e', 'r', 's'}},
        {"caf\xC3\xA9", {'c', 'a', 'f', 0xE9}},
        {"\xE2\x82\xAC", {0x20AC}},
        {"\xF0\x9F\x98\x80",
         utf16 ? std::vector<std::uint32_t>{0xD83D, 0xDE00} : std::vector<std::uint32_t>{0x1F600}},
        {"a\xFF"
         "b",
         {'a', 0xFFFD, 'b'}},
        {std::string("nul\0x", 5), {'n', 'u', 'l', 0, 'x'}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(units(widen(c.utf8)), c.wide) << c.utf8;
    }
}

TEST(Narrow, IsTheInverseOfWidenForWellFormedText) {
    for (const std::string text :
         {"", "plain", "caf\xC3\xA9", "\xE2\x82\xAC 5", "\xF0\x9F\x98\x80 smile", "\xE4\xB8\xAD"}) {
        EXPECT_EQ(narrow(widen(text)), text);
    }
}

TEST(Narrow, ReplacesAnUnpairedSurrogate) {
    std::wstring lone;
    lone += L'a';
    // 0xD800 is a high surrogate with no low one after it, so narrow cannot pair it and writes
    // U+FFFD in its place.
    lone += static_cast<wchar_t>(0xD800);
    lone += L'b';
    EXPECT_EQ(narrow(lone),
              "a\xEF\xBF\xBD"
              "b");
}

TEST(PathFromUtf8, KeepsEveryCharacterBothWays) {
    for (const std::string text :
         {"plain/name.txt", "caf\xC3\xA9/\xE4\xB8\xAD.txt", "\xF0\x9F\x98\x80"}) {
        // The rfind below relies on the '/' separator. For the emoji case there is no '/', npos +
        // 1 wraps to 0, and the whole text is expected.
        const auto path = path_from_utf8(text);
        EXPECT_EQ(path_to_utf8(path), text);
        // The last name stays whole: no character was split or replaced on the way.
        EXPECT_EQ(path_to_utf8(path.filename()), text.substr(text.rfind('/') + 1));
    }
}

}  // namespace
}  // namespace tidewell
