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
    {"COM0", true, false},
    {"lpt0.txt", true, false},
    {"COM\xC2\xB9", true, false},
    {"lpt\xC2\xB2.log", true, false},
    {"Com\xC2\xB3", true, false},
    {"COM\xC2\xB4", true, true},      // no superscript 4 port
    {"COM\xE2\x81\xB0", true, true},  // nor a superscript 0
    {"CONIN$", true, false},
    {"conout$.txt", true, false},
    {"CONIN", true, true},
    {"CON ", true, false},
    {"nul.", true, false},
    {"aux. .txt ", true, false},
    {"prn .txt", true, false},
    {"lpt3 . ", true, false},
    {"CON_ ", true, true},
    {"COM12", true, true},
    {"COM1a", true, true},
    {" CON", true, true},
    {"COM10", true, true},
    {"LPT", true, true},
    {"CONSOLE", true, true},
    {"icon", true, true},
    {"my.con", true, true},
    {"nul_", true, true},
};

// Two names, and whether the local file system of each system takes them for one file.
struct SameFileCase {
    std::string a;
    std::string b;
    bool same_on_posix;
    bool same_on_windows;
};

inline const std::vector<SameFileCase> SAME_FILE_CASES{
    {"Readme", "README", false, true},
    {"report.TXT", "Report.txt", false, true},
    {"caf\xC3\xA9", "CAF\xC3\x89", false, true},            // é and É
    {"\xCE\xB1\xCE\xB2", "\xCE\x91\xCE\x92", false, true},  // αβ and ΑΒ
    {"stra\xC3\x9F"
     "e",
     "STRASSE", false, false},  // ß has no one-letter capital
    {"a", "b", false, false},
    {"a", "a ", false, false},
    {"same", "same", true, true},
};

}  // namespace tidewell::platform::test_data
