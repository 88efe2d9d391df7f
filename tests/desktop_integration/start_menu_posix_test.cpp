/*
 * Tests installing to and removing from the start menu on POSIX, with HOME and XDG_DATA_HOME
 * pointed at a private folder for each test. The running executable is a shell script that writes
 * its build tag into the file named by its first argument. That lets a copy be compared with its
 * source and shows which copy a launch actually ran. The tests cover the copied program and its
 * mode, the icon bytes, the desktop entry (checked by desktop-file-validate), a second install,
 * the error text of each step, removal when nothing is installed, and a launch through gio.
 */
#include "core/desktop_integration/start_menu.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>

#include "core/desktop_integration/icon_png.hpp"
#include "core/platform/process.hpp"

namespace tidewell::desktop_integration {
namespace {

namespace fs = std::filesystem;

constexpr const char* installed = "Added to Start Menu. You can find Tidewell in your Start Menu.";

// Sets an environment variable for its lifetime, then restores the old value or unsets it if there
// was none. Copying is deleted so two destructors never restore the same variable.
class ScopedEnv {
  public:
    // The old value is copied into a string before setenv, because setenv may invalidate the
    // pointer that getenv returned.
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        setenv(name, value.c_str(), 1);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ~ScopedEnv() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

  private:
    // Only the pointer is kept, so the name must outlive the object. The fixture passes string
    // literals.
    const char* name_;
    std::optional<std::string> old_;
};

std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // istreambuf_iterator reads every byte, whitespace included. A file that cannot be opened
    // reads as an empty string.
    return {std::istreambuf_iterator<char>(in), {}};
}

void write(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A private home and data folder (with an apostrophe and a space, as user names may have)
// and a stand-in for the running executable.
class StartMenu : public ::testing::Test {
  protected:
    // The process id and the test name make root_ unique per process and per test. The home folder
    // holds an apostrophe and a space.
    StartMenu()
        : root_(fs::temp_directory_path() /
                ("tidewell_menu_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name())),
          data_(root_ / "o'brien home" / "data"),
          home_env_("HOME", (root_ / "o'brien home").string()),
          data_env_("XDG_DATA_HOME", data_.string()) {
        // Clears anything an earlier run with the same pid and test name left behind.
        fs::remove_all(root_);
        fs::create_directories(root_ / "build");
        write(running_, "#!/bin/sh\necho build-1 > \"$1\"\n");
        // owner_all (0700) makes the script executable for the copy and the launch.
        fs::permissions(running_, fs::perms::owner_all);
    }
    ~StartMenu() override { fs::remove_all(root_); }

    fs::path install_dir() const { return data_ / "Tidewell"; }
    fs::path program() const { return install_dir() / "tidewell"; }
    fs::path entry() const { return data_ / "applications" / "tidewell.desktop"; }

    fs::path root_;
    fs::path data_;
    // running_ is declared after root_, so root_ is already set when this initializer runs. The
    // ScopedEnv members come last and are destroyed first, after the destructor body has removed
    // root_.
    fs::path running_ = root_ / "build" / "tidewell";
    ScopedEnv home_env_;
    ScopedEnv data_env_;
};

TEST_F(StartMenu, InstallCopiesProgramWritesIconAndEntry) {
    auto result = install_to_start_menu(running_.string());
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(*result, installed);

    EXPECT_EQ(read(program()), read(running_));
    // Only the permission bits are compared, so the installed program must end up with mode 0755.
    EXPECT_EQ(fs::status(program()).permissions() & fs::perms::all, static_cast<fs::perms>(0755));
    const std::string icon = read(install_dir() / "icon.png");
    EXPECT_EQ(icon, std::string(install_icon_png().begin(), install_icon_png().end()));
    // Any tidewell.new file must be gone once the install finishes.
    EXPECT_FALSE(fs::exists(install_dir() / "tidewell.new"));

    const std::string desktop = read(entry());
    // Exec is quoted because the program path holds a space and an apostrophe.
    EXPECT_NE(desktop.find("Exec=\"" + program().string() + "\"\n"), std::string::npos) << desktop;
    EXPECT_NE(desktop.find("Icon=" + (install_dir() / "icon.png").string() + "\n"),
              std::string::npos);
    auto validated = platform::run_process("desktop-file-validate", {entry().string()});
    ASSERT_TRUE(validated) << validated.error();
    EXPECT_EQ(validated->exit_code, 0) << validated->standard_output;
}

TEST_F(StartMenu, InstallingTwiceLeavesOneEntryAndTheNewestProgram) {
    ASSERT_TRUE(install_to_start_menu(running_.string()));
    // A build-2 script and a stale icon show that a second install replaces both.
    write(running_, "#!/bin/sh\necho build-2 > \"$1\"\n");
    write(install_dir() / "icon.png", "stale");
    auto again = install_to_start_menu(running_.string());
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(*again, installed);

    EXPECT_EQ(read(program()), read(running_));
    EXPECT_EQ(fs::file_size(install_dir() / "icon.png"), install_icon_png().size());
    int entries = 0;
    // Exactly one .desktop file must exist after two installs.
    for (const auto& item : fs::directory_iterator(data_ / "applications")) {
        entries += item.path().extension() == ".desktop" ? 1 : 0;
    }
    EXPECT_EQ(entries, 1);
}

// When the source is the installed program itself, its contents stay as they were, but the icon
// and the entry are still written.
TEST_F(StartMenu, RunningTheInstalledCopyCopiesNothing) {
    fs::create_directories(install_dir());
    write(program(), "the installed copy");
    auto result = install_to_start_menu(program().string());
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(*result, installed);
    EXPECT_EQ(read(program()), "the installed copy");
    EXPECT_TRUE(fs::exists(install_dir() / "icon.png"));
    EXPECT_TRUE(fs::exists(entry()));
}

// The blocks run in order on shared folders, and each one depends on what the earlier ones left
// behind.
TEST_F(StartMenu, StepFailuresNameTheStep) {
    {
        // An error in place of a path is passed through under the "Cannot find current binary: "
        // prefix.
        auto result = install_to_start_menu(std::unexpected<std::string>("no /proc"));
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), "Cannot find current binary: no /proc");
        // The install folder exists even though the lookup failed, so creating it comes first.
        EXPECT_TRUE(fs::is_directory(install_dir()));  // the earlier step stays done
    }
    {
        auto result = install_to_start_menu((root_ / "missing").string());
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), "Failed to copy binary: No such file or directory");
    }
    {
        // A directory named icon.png makes writing the icon fail.
        fs::create_directories(install_dir() / "icon.png");
        auto result = install_to_start_menu(running_.string());
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), "Failed to write icon: Is a directory");
        // The program copy made before the icon step stays in place after the failure.
        EXPECT_EQ(read(program()), read(running_));  // not rolled back
        // Removed so that the next block gets past the icon step and fails at the shortcut.
        fs::remove_all(install_dir() / "icon.png");
    }
    {
        // Root ignores permission bits, so block the folder with a regular file instead.
        write(data_ / "applications", "not a folder");
        auto result = install_to_start_menu(running_.string());
        ASSERT_FALSE(result);
        // The cause text depends on the system, so only the prefix is checked, and the next check
        // makes sure some cause follows it.
        EXPECT_TRUE(result.error().starts_with("Failed to create shortcut: ")) << result.error();
        EXPECT_GT(result.error().size(), std::string("Failed to create shortcut: ").size());
        EXPECT_TRUE(fs::exists(install_dir() / "icon.png"));
    }
}

TEST_F(StartMenu, InstallDirBlockedByAFile) {
    fs::create_directories(data_);
    // A regular file stands where the install folder should be created.
    write(install_dir(), "in the way");
    auto result = install_to_start_menu(running_.string());
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().starts_with("Failed to create install dir: ")) << result.error();
}

TEST_F(StartMenu, RemoveDeletesFolderAndEntryAndToleratesNothingInstalled) {
    ASSERT_TRUE(install_to_start_menu(running_.string()));
    auto removed = remove_from_start_menu();
    ASSERT_TRUE(removed);
    EXPECT_EQ(*removed, "Removed from Start Menu.");
    EXPECT_FALSE(fs::exists(install_dir()));
    EXPECT_FALSE(fs::exists(entry()));

    // Removing again, with nothing installed, still succeeds with the same message.
    auto again = remove_from_start_menu();
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, "Removed from Start Menu.");
}

TEST_F(StartMenu, LauncherStartsTheInstalledProgram) {
    // The data folder path holds an apostrophe and a space; GLib's launcher must still find
    // and start the program the entry names.
    ASSERT_TRUE(install_to_start_menu(running_.string()));
    const fs::path marker = root_ / "launched";
    const std::string desktop = read(entry());
    // Hand the marker path to the stand-in program as its first argument.
    std::string with_argument = desktop;
    // The marker is inserted just before the newline that ends the Exec line, so it reaches the
    // script as $1.
    const auto exec_end = with_argument.find('\n', with_argument.find("Exec="));
    with_argument.insert(exec_end, " " + marker.string());
    write(root_ / "launch.desktop", with_argument);

    // gio launches the modified copy of the entry in root_, which still names the installed
    // program.
    auto launched = platform::run_process("gio", {"launch", (root_ / "launch.desktop").string()});
    ASSERT_TRUE(launched) << launched.error();
    ASSERT_EQ(launched->exit_code, 0) << launched->standard_error;
    // gio hands the program off and returns; give it a moment to run.
    for (int i = 0; i < 100 && !fs::exists(marker); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // "build-1" shows that the installed copy of the first script ran.
    EXPECT_EQ(read(marker), "build-1\n");
}

}  // namespace
}  // namespace tidewell::desktop_integration
