/*
 * Checks the freedesktop launcher text on POSIX. desktop_exec_argument quotes the program path for
 * the Exec key, desktop_entry_string escapes plain string values, and desktop_entry assembles the
 * whole [Desktop Entry] group. The last test writes entries built from awkward paths and runs
 * desktop-file-validate on each one through run_process, so that tool must be installed.
 */
#include "core/platform/shortcut_text.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/platform/process.hpp"

namespace tidewell {
namespace {

namespace fs = std::filesystem;

TEST(DesktopEntryQuoting, ExecArgumentSurvivesBothUnescapingPasses) {
    // The Exec value is unescaped twice: once as a string value, then once as a quoted argument.
    // So one backslash becomes four, and a quote, $ or backtick gets two backslashes in front of
    // it. % is doubled because it starts a field code. A real newline comes out as the two
    // characters \n.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"/opt/tidewell", R"("/opt/tidewell")"},
        {"/home/a b/tidewell", R"("/home/a b/tidewell")"},
        {"/home/o'brien/tidewell", R"("/home/o'brien/tidewell")"},
        {R"(/home/"q"/x)", R"("/home/\\"q\\"/x")"},
        {R"(/a\b)", R"("/a\\\\b")"},
        {"/$HOME/`x`", R"("/\\$HOME/\\`x\\`")"},
        {"/100%/x", R"("/100%%/x")"},
        {"/new\nline", R"("/new\nline")"},
    };
    for (const auto& [path, argument] : cases) {
        EXPECT_EQ(platform::desktop_exec_argument(path), argument) << path;
    }
    EXPECT_EQ(platform::desktop_entry_string(R"(/a\b c'd"e)"), R"(/a\\b c'd"e)");
    // The leading space is written as \s so it is kept in the value, and the tab is written as \t.
    EXPECT_EQ(platform::desktop_entry_string(" lead\ttab"), R"(\slead\ttab)");
}

TEST(DesktopEntryQuoting, EntryHasTheLauncherKeys) {
    EXPECT_EQ(
        platform::desktop_entry("/d/Tidewell/tidewell", "/d/Tidewell/icon.png", "/d/Tidewell"),
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=Tidewell\n"
        "Comment=Modern SFTP Client\n"
        "Exec=\"/d/Tidewell/tidewell\"\n"
        "Icon=/d/Tidewell/icon.png\n"
        "Path=/d/Tidewell\n"
        "Terminal=false\n"
        "Categories=Network;FileTransfer;\n");
}

TEST(DesktopEntryQuoting, ValidatorAcceptsAwkwardPaths) {
    // Naming the folder after the process id keeps runs that happen at the same time apart.
    const fs::path folder =
        fs::temp_directory_path() / ("tidewell_entry_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const std::vector<std::string> bases{"/home/ann/.local/share/Tidewell",
                                         "/home/o'brien/my \"apps\"/Tide well",
                                         R"(/srv/$x/`y`/back\slash/100%)"};
    for (const auto& base : bases) {
        // The same file is overwritten for each base, and it is validated before the next base is
        // written.
        const fs::path file = folder / "tidewell.desktop";
        std::ofstream(file) << platform::desktop_entry(base + "/tidewell", base + "/icon.png",
                                                       base);
        auto result = platform::run_process("desktop-file-validate", {file.string()});
        ASSERT_TRUE(result) << result.error();
        EXPECT_EQ(result->exit_code, 0) << base << "\n" << result->standard_output;
        // The exit status alone is not enough: any validator output that mentions an error also
        // fails the case.
        EXPECT_EQ(result->standard_output.find("error"), std::string::npos)
            << base << "\n"
            << result->standard_output;
    }
    fs::remove_all(folder);
}

}  // namespace
}  // namespace tidewell
