#pragma once

#include <string>
#include <vector>

namespace tidewell::platform::test_data {

// Names and whether each is safe as a local file name on POSIX systems and on Windows.
struct NameCase {
    std::string name;
    bool safe_on_posix;
    bool safe_on_windows;
};

inline const std::vector<NameCase> NAME_CASES{
    {"report.txt", true, true},
    {"caf\xC3\xA9 \xF0\x9F\x98\x80.txt", true, true},
    {".hidden", true, true},
    {"...", true, true},
    {"a..b", true, true},
    {"", false, false},
    {".", false, false},
    {"..", false, false},
    {"a/b", false, false},
    {"/", false, false},
    {"../etc", false, false},
    {std::string("a\0b", 3), false, false},
    {std::string(1, '\0'), false, false},
    {"a\\b", true, false},
    {"..\\evil", true, false},
    {"C:", true, false},
    {"c:evil", true, false},
    {"file.txt:stream", true, false},
    {"CON", true, false},
    {"con", true, false},
    {"Con.txt", true, false},
    {"nul.tar.gz", true, false},
    {"PRN", true, false},
    {"aux.c", true, false},
    {"COM1", true, false},
    {"com9.log", true, false},
    {"LPT1", true, false},
    {"lpt5.doc", true, false},
    {"COM0", true, true},
    {"COM10", true, true},
    {"LPT", true, true},
    {"CONSOLE", true, true},
    {"icon", true, true},
    {"my.con", true, true},
    {"nul_", true, true},
};

}  // namespace tidewell::platform::test_data
