/*
 * Checks install_icon_png in two ways. First its leading bytes must declare a 64 by 64 PNG with
 * 8-bit RGBA pixels and no interlacing, and the whole file must stay within 200 bytes. Then it is
 * written to a temporary file and the convert tool dumps every pixel as text. Chosen pixels are
 * compared with the expected colours of background, corners, square, arrow and bar.
 */
#include "core/desktop_integration/icon_png.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "core/platform/process.hpp"

namespace tidewell::desktop_integration {
namespace {

namespace fs = std::filesystem;

TEST(InstallIcon, IsA64PixelRgbaPng) {
    const auto png = install_icon_png();
    // The 33 bytes are the 8-byte signature, then 4 bytes of chunk length, 4 of type, 13 of IHDR
    // data and 4 of CRC.
    ASSERT_GE(png.size(), 33u);
    const std::string head(png.begin(), png.begin() + 33);
    EXPECT_EQ(head.substr(0, 8), "\x89PNG\r\n\x1a\n");
    // The chunk type follows the 8-byte signature and the 4-byte length, so it starts at offset
    // 12. Its data starts at offset 16.
    EXPECT_EQ(head.substr(12, 4), "IHDR");
    // width 64, height 64, 8 bits, colour type 6 (RGBA), no interlacing
    EXPECT_EQ(head.substr(16, 13), std::string("\0\0\0\x40\0\0\0\x40\x08\x06\0\0\0", 13));
    EXPECT_LE(png.size(), 200u);
}

TEST(InstallIcon, DecodesToTheDrawing) {
    // The process id in the name keeps test processes running at the same time from sharing a
    // file.
    const fs::path file =
        fs::temp_directory_path() / ("tidewell_icon_" + std::to_string(::getpid()) + ".png");
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(install_icon_png().data()),
               static_cast<std::streamsize>(install_icon_png().size()));
    // The "txt:-" target writes the text dump to standard output, where it is captured.
    auto dump = platform::run_process("convert", {file.string(), "txt:-"});
    // The file is removed before any assertion, so a failed check does not leave it behind.
    fs::remove(file);
    ASSERT_TRUE(dump) << dump.error();
    ASSERT_EQ(dump->exit_code, 0) << dump->standard_error;

    // Lines read "x,y: (r,g,b,a)  #RRGGBBAA  name".
    std::map<std::string, std::string> pixels;
    std::istringstream lines(dump->standard_output);
    for (std::string line; std::getline(lines, line);) {
        const auto colon = line.find(':');
        const auto hash = line.find('#');
        // The dump's header line starts with "#", and lines without both a colon and a hash carry
        // no pixel. Each kept line maps "x,y" to the 8 hex digits after '#'.
        if (line.starts_with("#") || colon == std::string::npos || hash == std::string::npos) {
            continue;
        }
        pixels[line.substr(0, colon)] = line.substr(hash + 1, 8);
    }
    // One entry per pixel: 64 × 64 = 4096.
    ASSERT_EQ(pixels.size(), 64u * 64u);
    const std::map<std::string, std::string> expected{
        {"0,0", "00000000"},   {"63,63", "00000000"},  // transparent background
        {"4,4", "00000000"},   {"59,4", "00000000"},   // rounded corners
        {"5,5", "0A0A1EFF"},   {"10,32", "0A0A1EFF"},  // navy square
        {"31,20", "FFFFFFFF"}, {"32,33", "FFFFFFFF"},  // arrow shaft
        {"22,34", "FFFFFFFF"}, {"31,39", "FFFFFFFF"},  // head down to its tip
        {"31,41", "0A0A1EFF"},                         // gap above the bar
        {"16,44", "FFFFFFFF"}, {"47,46", "FFFFFFFF"},  // the bar
    };
    for (const auto& [at, colour] : expected) {
        // operator[] inserts an empty string for a missing coordinate, so an absent pixel shows up
        // as a mismatch rather than a crash.
        EXPECT_EQ(pixels[at], colour) << at;
    }
}

}  // namespace
}  // namespace tidewell::desktop_integration
