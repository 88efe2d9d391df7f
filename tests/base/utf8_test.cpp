#include "core/base/utf8.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tidewell {
namespace {

TEST(Utf8Lossy, ReplacesEachMaximalIllFormedSubsequence) {
    const std::string fffd = "\xEF\xBF\xBD";
    const std::vector<std::pair<std::string, std::string>> cases{
        {"plain ascii", "plain ascii"},
        {"caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
        {"caf\xFF", "caf" + fffd},
        {"\xC3", fffd},                                   // truncated at the end
        {"\xE2\x82x", fffd + "x"},                        // truncated three-byte form: one U+FFFD
        {"\xC0\xAF", fffd + fffd},                        // overlong lead is never valid
        {"\xE0\x80\xAF", fffd + fffd + fffd},             // overlong three-byte form
        {"\xED\xA0\x80", fffd + fffd + fffd},             // encoded surrogate
        {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},  // past U+10FFFF
        {"\xF0\x9F\x98", fffd},
        {"a\x80\x80"
         "b",
         "a" + fffd + fffd + "b"},
        {std::string("nul\0byte", 8), std::string("nul\0byte", 8)},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(utf8_lossy(input), expected) << input;
    }
}

}  // namespace
}  // namespace tidewell
