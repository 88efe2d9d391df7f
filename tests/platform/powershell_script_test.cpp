/*
 * Checks the PowerShell text the program builds to create a Start Menu shortcut. Each path goes
 * inside single quotes, where the only escape is doubling a quote. The generated script creates a
 * WScript.Shell shortcut and sets its target, working folder and description.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/platform/shortcut_text.hpp"

namespace tidewell {
namespace {

TEST(PowershellQuoting, DoublesEverySingleQuote) {
    // Each pair is an input and its expected output. The curly single-quote characters are doubled
    // just like the ASCII apostrophe, since PowerShell reads them as quote marks too. Double
    // quotes pass through unchanged.
    const std::vector<std::pair<std::string, std::string>> cases{
        {R"(C:\Users\Ann\AppData)", R"(C:\Users\Ann\AppData)"},
        {R"(C:\Users\O'Brien)", R"(C:\Users\O''Brien)"},
        {"''", "''''"},
        {"it's Dan's", "it''s Dan''s"},
        {"O\u2019Brien", "O\u2019\u2019Brien"},
        {"\u2018x\u201A\u201B", "\u2018\u2018x\u201A\u201A\u201B\u201B"},
        {"\u201C\"double\"", "\u201C\"double\""},  // double quotes are inert here
    };
    for (const auto& [text, quoted] : cases) {
        EXPECT_EQ(platform::powershell_single_quoted(text), quoted) << text;
    }
}

TEST(PowershellQuoting, ScriptFillsShortcutProgramAndFolderInOrder) {
    // The arguments are the shortcut file, the program and the working folder, in that order. Each
    // one lands quoted in its own statement, so an apostrophe in the user name is doubled three
    // times.
    EXPECT_EQ(
        platform::powershell_shortcut_script(
            R"(C:\Users\O'Neil\AppData\Roaming\Microsoft\Windows\Start Menu\Programs\Tidewell.lnk)",
            R"(C:\Users\O'Neil\AppData\Local\Tidewell\tidewell.exe)",
            R"(C:\Users\O'Neil\AppData\Local\Tidewell)"),
        "$ws = New-Object -ComObject WScript.Shell; "
        R"($sc = $ws.CreateShortcut('C:\Users\O''Neil\AppData\Roaming\Microsoft\Windows\Start Menu\Programs\Tidewell.lnk'); )"
        R"($sc.TargetPath = 'C:\Users\O''Neil\AppData\Local\Tidewell\tidewell.exe'; )"
        R"($sc.WorkingDirectory = 'C:\Users\O''Neil\AppData\Local\Tidewell'; )"
        "$sc.Description = 'Modern SFTP Client'; $sc.Save()");
}

}  // namespace
}  // namespace tidewell
