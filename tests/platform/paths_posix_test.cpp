/*
 * Tests how the POSIX platform layer finds the home, config and data folders from the environment,
 * and the running program's path. ScopedEnv changes one variable for a test's scope and, when
 * destroyed, puts back its earlier value or removes it.
 */
#include "core/platform/paths.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace tidewell::platform {
namespace {

// Restores one environment variable when the test ends.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        // A null value unsets the variable, while an empty string leaves it set but empty.
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

  private:
    // Only the pointer is kept, so the name must outlive the object; every caller passes a
    // literal.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(PlatformPaths, XdgFoldersWinOverHome) {
    ScopedEnv home("HOME", "/home/someone");
    ScopedEnv config("XDG_CONFIG_HOME", "/tmp/cfg");
    ScopedEnv data("XDG_DATA_HOME", "/tmp/data");
    EXPECT_EQ(home_dir(), "/home/someone");
    EXPECT_EQ(roaming_data_dir(), "/tmp/cfg");
    EXPECT_EQ(local_data_dir(), "/tmp/data");
}

TEST(PlatformPaths, EmptyXdgFallsBackToHome) {
    ScopedEnv home("HOME", "/home/someone");
    ScopedEnv config("XDG_CONFIG_HOME", "");
    ScopedEnv data("XDG_DATA_HOME", nullptr);
    EXPECT_EQ(roaming_data_dir(), "/home/someone/.config");
    EXPECT_EQ(local_data_dir(), "/home/someone/.local/share");
}

TEST(PlatformPaths, HomeWithoutEnvComesFromPasswordDatabase) {
    ScopedEnv home("HOME", nullptr);
    auto dir = home_dir();
    ASSERT_TRUE(dir.has_value());
    // Only checks for an existing folder, since the value depends on the account running the test.
    EXPECT_TRUE(std::filesystem::is_directory(*dir)) << *dir;
}

TEST(PlatformPaths, CurrentExecutableIsThisTestBinary) {
    auto exe = current_executable();
    ASSERT_TRUE(exe.has_value()) << exe.error();
    EXPECT_EQ(std::filesystem::path(*exe).filename(), "platform_tests");
}

}  // namespace
}  // namespace tidewell::platform
