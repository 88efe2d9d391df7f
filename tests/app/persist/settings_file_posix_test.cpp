// A settings write cut short by the file size limit, as a full disk would cut it: only POSIX
// systems let a test set such a limit.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/app/posix_files.hpp"
#include "tests/app/temp_config_dir.hpp"
#include "ui/app/persist/settings_file.hpp"

namespace tidewell::app {
namespace {

class SettingsFilePosixTest : public test_support::TempConfigDir {
  protected:
    std::filesystem::path file() const { return config() / "settings.json"; }
};

TEST_F(SettingsFilePosixTest, ShortWriteLeavesTheOldFileWhole) {
    save_settings(dir(), InstallMode::Portable, ui::AppTheme::Nord);
    const auto before = read(file());
    {
        test_support::FileSizeLimit limit(10);
        save_settings(dir(), InstallMode::Installed, ui::AppTheme::CatppuccinMacchiato);
    }
    EXPECT_EQ(read(file()), before);
    EXPECT_FALSE(std::filesystem::exists(config() / "settings.json.tmp"));
}

}  // namespace
}  // namespace tidewell::app
