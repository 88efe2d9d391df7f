#include "core/platform/lower_case.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace tidewell::platform {
namespace {

// The same table runs against ICU on Linux and against LCMapStringEx under Wine, so the two
// systems sort and filter file names alike.
TEST(LowerCaseText, BothSystemsAgreeOnTheseNames) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"", ""},
        {"README.TXT", "readme.txt"},
        {"\xC3\x84RGER \xC3\x96L \xC3\x9C"
         "BER",
         "\xC3\xA4rger \xC3\xB6l \xC3\xBC"
         "ber"},
        {"\xC3\x89"
         "COLE",
         "\xC3\xA9"
         "cole"},
        {"Stra\xC3\x9F"
         "e",
         "stra\xC3\x9F"
         "e"},
        {"\xD0\x9F\xD0\xA0\xD0\x98\xD0\x92\xD0\x95\xD0\xA2",
         "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
        {"\xCE\x91\xCE\x92\xCE\x93", "\xCE\xB1\xCE\xB2\xCE\xB3"},
        {"\xEF\xBC\xA1\xEF\xBC\xA2", "\xEF\xBD\x81\xEF\xBD\x82"},
        {"\xE4\xB8\xAD\xE6\x96\x87.txt", "\xE4\xB8\xAD\xE6\x96\x87.txt"},
        {"\xF0\x9F\x98\x80 SMILE", "\xF0\x9F\x98\x80 smile"},
        {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},  // Deseret, beyond the 16-bit range
    };
    for (const auto& [name, lower] : cases) {
        EXPECT_EQ(lower_case_text(name), lower) << name;
    }
}

}  // namespace
}  // namespace tidewell::platform
