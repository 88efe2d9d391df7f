/*
 * Checks the settings store end to end: the theme name table, the exact bytes save_settings
 * writes, how load_settings treats valid and faulty files, save_theme keeping the stored mode, and
 * a failed write. Each TEST_F gets a fresh TempConfigDir, passes dir() to the functions under test
 * and inspects config()/settings.json through the fixture's read and write helpers. Saving tests
 * also check that no settings.json.tmp is left over. The last test feeds mutated documents to
 * parse_settings and requires that whatever it accepts comes back the same through settings_json.
 */
#include "ui/app/persist/settings_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/app/temp_config_dir.hpp"

namespace tidewell::app {
namespace {

using test_support::TempConfigDir;

class SettingsFileTest : public TempConfigDir {
  protected:
    // The tests compare this file's raw bytes, so the exact formatting is part of what they pin
    // down.
    std::filesystem::path file() const { return config() / "settings.json"; }
};

// A plain TEST with no fixture, since only the pure name conversions are exercised.
TEST(ThemeNames, MatchTheStoredTableExactly) {
    // Listed in enum order: entry i must be the name of static_cast<AppTheme>(i), so a theme added
    // to or moved in the enum must be added or moved here at the same place.
    const char* names[] = {"Dark",
                           "Light",
                           "Nord",
                           "Dracula",
                           "SolarizedLight",
                           "SolarizedDark",
                           "GruvboxLight",
                           "GruvboxDark",
                           "CatppuccinLatte",
                           "CatppuccinFrappe",
                           "CatppuccinMacchiato",
                           "CatppuccinMocha",
                           "TokyoNight",
                           "TokyoNightStorm",
                           "TokyoNightLight",
                           "KanagawaWave",
                           "KanagawaDragon",
                           "KanagawaLotus",
                           "Moonfly",
                           "Nightfly",
                           "Oxocarbon",
                           "Ferra"};
    // Fails first when the table and the enum count differ, so the loop below never indexes past
    // the array.
    ASSERT_EQ(std::size(names), static_cast<std::size_t>(ui::APP_THEME_COUNT));
    for (int i = 0; i < ui::APP_THEME_COUNT; ++i) {
        auto theme = static_cast<ui::AppTheme>(i);
        EXPECT_EQ(ui::theme_name(theme), names[i]);
        // Each theme is checked both ways, so the name printed for it must parse back to the same
        // value.
        EXPECT_EQ(ui::theme_from_name(names[i]), theme);
    }
    // Parsing is exact and case-sensitive: a lower-case or miscased name is rejected, not matched
    // loosely.
    EXPECT_EQ(ui::theme_from_name("dark"), std::nullopt);
    EXPECT_EQ(ui::theme_from_name("TokyoNightstorm"), std::nullopt);
    EXPECT_EQ(ui::theme_from_name(""), std::nullopt);
}

// Pins the file format: two-space indent, theme before install_mode, null for no mode and no
// trailing newline. Each case is then loaded back as the same pair.
TEST_F(SettingsFileTest, SavesExactBytesAndLoadsThemBack) {
    struct Case {
        std::optional<InstallMode> mode;
        ui::AppTheme theme;
        const char* bytes;
    };
    // Covers a null mode and both mode names, with the first, a long and the last theme name.
    const Case cases[] = {
        {std::nullopt, ui::AppTheme::Dark,
         "{\n  \"theme\": \"Dark\",\n  \"install_mode\": null\n}"},
        {InstallMode::Portable, ui::AppTheme::TokyoNightStorm,
         "{\n  \"theme\": \"TokyoNightStorm\",\n  \"install_mode\": \"Portable\"\n}"},
        {InstallMode::Installed, ui::AppTheme::Ferra,
         "{\n  \"theme\": \"Ferra\",\n  \"install_mode\": \"Installed\"\n}"},
    };
    for (const auto& c : cases) {
        save_settings(dir(), c.mode, c.theme);
        EXPECT_EQ(read(file()), c.bytes);
        EXPECT_EQ(load_settings(dir()), (Settings{c.mode, c.theme}));
        // The cases run in turn on one folder, so each save overwrites the previous file, and no
        // temporary file may be left after any of them.
        EXPECT_FALSE(std::filesystem::exists(config() / "settings.json.tmp"));
    }
}

// With no file, loading must not create the configuration folder, so a read at start-up leaves the
// disk as it was.
TEST_F(SettingsFileTest, MissingFileGivesDefaultsAndWritesNothing) {
    EXPECT_EQ(load_settings(dir()), (Settings{std::nullopt, ui::AppTheme::Dark}));
    EXPECT_FALSE(std::filesystem::exists(config()));
}

// The loader accepts any key order, a missing or null install_mode, unknown keys with nested
// values, and trailing whitespace after the object.
TEST_F(SettingsFileTest, ReadsValidVariants) {
    struct Case {
        const char* text;
        Settings expected;
    };
    const Case cases[] = {
        {R"({"theme": "Nord"})", {std::nullopt, ui::AppTheme::Nord}},
        {R"({"install_mode": null, "theme": "Light"})", {std::nullopt, ui::AppTheme::Light}},
        {R"({"install_mode": "Installed", "theme": "Moonfly"})",
         {InstallMode::Installed, ui::AppTheme::Moonfly}},
        {"{\"theme\":\"Dracula\",\"extra\":{\"x\":[1,2]},\"install_mode\":\"Portable\"}\n\t ",
         {InstallMode::Portable, ui::AppTheme::Dracula}},
    };
    for (const auto& c : cases) {
        write(file(), c.text);
        // Streams the input text so a failing case names itself.
        EXPECT_EQ(load_settings(dir()), c.expected) << c.text;
    }
}

// Any single fault discards the whole file: a valid theme next to a bad mode still gives
// value-initialised Settings, never a partial result.
TEST_F(SettingsFileTest, AnyFaultGivesTheDefaults) {
    // In order: empty and non-object documents; missing, miscased, unknown, numeric or null theme;
    // miscased or numeric mode; a duplicate key at the top level or nested; trailing text or a
    // second value; raw bytes inside a string or after the object; an unclosed object.
    const std::string cases[] = {
        "",
        "[]",
        "null",
        R"({"install_mode": "Portable"})",
        R"({"theme": "dark", "install_mode": "Portable"})",
        R"({"theme": "Solarized", "install_mode": "Portable"})",
        R"({"theme": 3, "install_mode": "Portable"})",
        R"({"theme": null, "install_mode": "Portable"})",
        R"({"theme": "Nord", "install_mode": "portable"})",
        R"({"theme": "Nord", "install_mode": 0})",
        R"({"theme": "Nord", "theme": "Nord", "install_mode": "Portable"})",
        R"({"theme": "Nord", "install_mode": "Portable", "x": {"a": 1, "a": 1}})",
        R"({"theme": "Nord", "install_mode": "Portable"} x)",
        R"({"theme": "Nord", "install_mode": "Portable"}{})",
        "{\"theme\": \"Nord\", \"install_mode\": \"Portable\", \"x\": \"\xc3\x28\"}",
        "{\"theme\": \"Nord\", \"install_mode\": \"Portable\"}\xff",
        R"({"theme": "Nord", "install_mode": "Portable")",
    };
    for (const auto& text : cases) {
        write(file(), text);
        EXPECT_EQ(load_settings(dir()), Settings{}) << text;
    }
}

// With no file, save_theme writes one with a null mode; over an existing file it replaces only the
// theme and keeps Installed, in the same byte format save_settings uses.
TEST_F(SettingsFileTest, ThemeChangeKeepsTheStoredInstallMode) {
    save_theme(dir(), ui::AppTheme::Nord);
    EXPECT_EQ(load_settings(dir()), (Settings{std::nullopt, ui::AppTheme::Nord}));

    save_settings(dir(), InstallMode::Installed, ui::AppTheme::Nord);
    save_theme(dir(), ui::AppTheme::GruvboxDark);
    EXPECT_EQ(read(file()),
              "{\n  \"theme\": \"GruvboxDark\",\n  \"install_mode\": \"Installed\"\n}");
}

TEST_F(SettingsFileTest, FailedWriteLeavesTheOldFileWhole) {
    save_settings(dir(), InstallMode::Portable, ui::AppTheme::Nord);
    const auto before = read(file());

    // A folder squatting on the temporary name makes the write fail before any byte goes out.
    std::filesystem::create_directory(config() / "settings.json.tmp");
    // This save must fail, leaving the earlier Portable and Nord bytes untouched.
    save_settings(dir(), InstallMode::Installed, ui::AppTheme::Light);
    EXPECT_EQ(read(file()), before);
}

// Parsing only, so no fixture or files are needed.
TEST(SettingsParse, SurvivesMutatedInput) {
    // The seed is a real written document, so mutations stay close to input the parser could meet.
    const std::string seed = settings_json({InstallMode::Portable, ui::AppTheme::KanagawaLotus});
    // A fixed seed gives the same 3000 inputs on every run, so a failure reproduces.
    test_support::Mutator mutator(20240611);
    for (int i = 0; i < 3000; ++i) {
        std::string text = mutator.mutate(seed);
        // Rejected inputs are skipped; the test requires only that parsing returns without
        // crashing and that accepted results round-trip.
        if (auto settings = parse_settings(text)) {
            // Writing an accepted result out and parsing it again must give the same settings, so
            // anything the parser lets through can be saved back unchanged.
            EXPECT_EQ(parse_settings(settings_json(*settings)), settings) << text;
        }
    }
}

}  // namespace
}  // namespace tidewell::app
