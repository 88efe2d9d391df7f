#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>

#include <set>
#include <string>

#include "tests/e2e/journey.hpp"

namespace tidewell::e2e {
namespace {

class FilesJourney : public Journey {
  protected:
    void SetUp() override {
        Journey::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        desktop_.skip_welcome();
        Program& program = start_program();
        connect_with_key(program);
        ASSERT_TRUE(program.wait_for_text(connected_text()));
        ASSERT_TRUE(program.wait_for_row(Side::Remote, "readme.txt"));
    }

    Program& program() { return *program_; }
    // The names in a local folder, to tell that nothing arrived or left.
    static std::set<std::string> names_in(const std::filesystem::path& folder) {
        std::set<std::string> names;
        for (const auto& item : std::filesystem::directory_iterator(folder)) {
            names.insert(item.path().filename().string());
        }
        return names;
    }
    // Lets a transfer that a key may have started run to its end.
    void wait_idle() {
        ASSERT_TRUE(program().wait_until([&] { return !program().tab().transferring; }));
    }
    std::vector<std::string> remote_rows() { return program().row_names(Side::Remote); }
    ::testing::AssertionResult wait_rows(Side side, const std::vector<std::string>& rows) {
        if (program().wait_until([&] { return program().row_names(side) == rows; })) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure()
               << "rows " << ::testing::PrintToString(program().row_names(side)) << " in "
               << program().tab().remote_path << ", status " << program().tab().status;
    }
};

TEST_F(FilesJourney, NavigateSortFilterAndSelect) {
    Program& p = program();
    const std::string home = server_->remote_home();

    p.double_click_row(Side::Remote, "docs");
    ASSERT_TRUE(wait_rows(Side::Remote, {"..", "deep", "guide.txt"}));
    EXPECT_EQ(p.tab().remote_path, home + "/docs");
    p.double_click_row(Side::Remote, "deep");
    ASSERT_TRUE(wait_rows(Side::Remote, {"..", "deeper", "leaf.txt"}));

    // Backspace goes up one level, the breadcrumb jumps straight to a folder.
    p.press(Qt::Key_Backspace);
    ASSERT_TRUE(wait_rows(Side::Remote, {"..", "deep", "guide.txt"}));
    p.click(server_->home().filename().string() + "/", Side::Remote);
    ASSERT_TRUE(wait_rows(Side::Remote, {"..", "docs", "empty", "notes.md", "readme.txt"}));
    EXPECT_EQ(p.tab().remote_path, home);

    // Sorting by size keeps folders first; a second press reverses the files only.
    p.click("Size", Side::Remote);
    ASSERT_TRUE(wait_rows(Side::Remote, {"..", "docs", "empty", "readme.txt", "notes.md"}));
    EXPECT_TRUE(p.button("Size ^", Side::Remote) != nullptr);
    p.click("Size ^", Side::Remote);
    ASSERT_TRUE(wait_rows(Side::Remote, {"..", "docs", "empty", "notes.md", "readme.txt"}));
    p.click("Size v", Side::Remote);

    // The filter matches names case-insensitively; ".." always stays.
    p.type("Filter...", "READ", Side::Remote);
    ASSERT_TRUE(wait_rows(Side::Remote, {"..", "readme.txt"}));
    p.type("Filter...", "", Side::Remote);
    ASSERT_TRUE(wait_rows(Side::Remote, {"..", "docs", "empty", "readme.txt", "notes.md"}));

    // Ctrl+A selects every row but "..", and the status line counts them.
    p.click_row(Side::Remote, "docs");
    p.press(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(p.tab().remote_selection, (std::set<std::size_t>{1, 2, 3, 4}));
    EXPECT_TRUE(p.wait_until([&] {
        for (const auto& text : p.visible_texts()) {
            if (text.find("| Remote: 4 items (4 sel, ") != std::string::npos) {
                return true;
            }
        }
        return false;
    }));
}

// Files dropped anywhere on the window upload: onto a pane's list too, and into a filter
// box, which as a text field would otherwise take the path as its text.
TEST_F(FilesJourney, DropOnAPaneOrAFilterBoxUploads) {
    Program& p = program();
    for (const auto& [on, name] : {std::pair{"Local files", "on-local-pane.txt"},
                                   std::pair{"Filter...", "on-filter-box.txt"}}) {
        const auto file = desktop_.home() / name;
        write_text(file, std::string("dropped on ") + on);
        p.drop({file}, on);
        ASSERT_TRUE(p.wait_for_row(Side::Remote, name)) << on << ": " << p.tab().status;
        wait_idle();
        EXPECT_EQ(read_text(server_->home() / name), std::string("dropped on ") + on);
        for (Side side : {Side::Local, Side::Remote}) {
            ASSERT_NE(p.input("Filter...", side), nullptr);
            EXPECT_EQ(p.input("Filter...", side)->text().toStdString(), "") << on;
        }
    }
}

TEST_F(FilesJourney, DropThreeFilesUploadsOneThenTheQueuedTwo) {
    Program& p = program();
    std::vector<std::filesystem::path> files;
    for (const char* name : {"first.bin", "second.txt", "third.txt"}) {
        files.push_back(desktop_.home() / name);
        write_text(files.back(), std::string(name) + std::string(100000, '.'));
    }
    p.drop(files);
    ASSERT_TRUE(p.wait_until([&] { return p.tab().log.size() == 2 && !p.tab().transferring; }));
    EXPECT_EQ(p.tab().log[0].message, "Uploaded 1 dropped item(s)");
    EXPECT_EQ(p.tab().log[1].message, "Uploaded 2 dropped item(s)");
    ASSERT_TRUE(p.wait_for_text("Uploaded 2 dropped item(s)"));
    for (const auto& file : files) {
        EXPECT_EQ(read_text(server_->home() / file.filename()), read_text(file)) << file;
    }
    EXPECT_TRUE(p.wait_for_row(Side::Remote, "third.txt"));

    // The log panel shows both results, newest first.
    p.click("Log (2)");
    ASSERT_TRUE(p.wait_until([&] { return p.texts_top_down("[").size() == 2; }));
    const auto entries = p.texts_top_down("[");
    EXPECT_TRUE(entries[0].ends_with("] Uploaded 2 dropped item(s)")) << entries[0];
    EXPECT_TRUE(entries[1].ends_with("] Uploaded 1 dropped item(s)")) << entries[1];
}

TEST_F(FilesJourney, DownloadTreeMoveAndRemoteFolderCommands) {
    Program& p = program();
    const auto local = desktop_.home();
    const auto remote = server_->home();

    // F5 with the remote pane active downloads the selected folder with everything below it.
    p.click_row(Side::Remote, "docs");
    p.press(Qt::Key_F5);
    ASSERT_TRUE(p.wait_for_text("Downloaded 1 item(s)"));
    EXPECT_EQ(read_text(local / "docs/deep/deeper/bottom.bin"), std::string(5000, 'b'));
    EXPECT_EQ(read_text(local / "docs/guide.txt"), "guide\n");
    EXPECT_TRUE(p.wait_for_row(Side::Local, "docs"));

    // F6 moves: the file arrives here and leaves the server.
    p.click_row(Side::Remote, "notes.md");
    p.press(Qt::Key_F6);
    ASSERT_TRUE(p.wait_for_text("Moved 1 item(s)")) << ::testing::PrintToString(p.visible_texts());
    EXPECT_EQ(read_text(local / "notes.md"), std::string(3000, 'n'));
    EXPECT_FALSE(std::filesystem::exists(remote / "notes.md"));
    ASSERT_TRUE(wait_rows(Side::Remote, {"..", "docs", "empty", "readme.txt"}));

    // F7 makes a folder, F2 renames it, F8 deletes it, each through its dialog. (A click on
    // another row first: the new folder takes the moved file's row, and two clicks on one row
    // within 400 ms open it.)
    p.click_row(Side::Remote, "docs");
    p.press(Qt::Key_F7);
    ASSERT_TRUE(p.wait_for_text("New Directory"));
    p.type("Directory name", "made-here");
    p.click("Create");
    ASSERT_TRUE(p.wait_for_row(Side::Remote, "made-here"));
    EXPECT_TRUE(std::filesystem::is_directory(remote / "made-here"));

    p.click_row(Side::Remote, "made-here");
    p.press(Qt::Key_F2);
    ASSERT_TRUE(p.wait_for_text("Rename \"made-here\""))
        << ::testing::PrintToString(p.visible_texts());
    p.type("New name", "renamed");
    p.click("Rename");
    ASSERT_TRUE(p.wait_for_row(Side::Remote, "renamed"));
    EXPECT_TRUE(std::filesystem::is_directory(remote / "renamed"));
    EXPECT_FALSE(std::filesystem::exists(remote / "made-here"));

    p.click_row(Side::Remote, "docs");
    p.click_row(Side::Remote, "renamed");
    p.press(Qt::Key_F8);
    ASSERT_TRUE(p.wait_for_text("Delete \"renamed\"?"));
    p.click("Delete");
    ASSERT_TRUE(wait_rows(Side::Remote, {"..", "docs", "empty", "readme.txt"}));
    EXPECT_FALSE(std::filesystem::exists(remote / "renamed"));
}

// The selection names files, not row numbers: a file that appears meanwhile moves the rows
// down, and the delete still takes the file the user clicked.
TEST_F(FilesJourney, DeleteAfterARelistRemovesTheNamedFileOnly) {
    Program& p = program();
    const auto remote = server_->home();
    p.click_row(Side::Remote, "notes.md");
    write_text(remote / "a-new.txt", "new\n");
    p.click("Refresh", Side::Remote);
    ASSERT_TRUE(
        wait_rows(Side::Remote, {"..", "docs", "empty", "a-new.txt", "notes.md", "readme.txt"}));
    p.press(Qt::Key_F8);
    ASSERT_TRUE(p.wait_for_text("Delete \"notes.md\"?"))
        << ::testing::PrintToString(p.visible_texts());
    p.click("Delete");
    ASSERT_TRUE(wait_rows(Side::Remote, {"..", "docs", "empty", "a-new.txt", "readme.txt"}));
    EXPECT_FALSE(std::filesystem::exists(remote / "notes.md"));
    EXPECT_TRUE(std::filesystem::exists(remote / "a-new.txt"));
    EXPECT_TRUE(std::filesystem::exists(remote / "readme.txt"));
}

TEST_F(FilesJourney, PermissionsAndCopyPathFromTheContextMenu) {
    Program& p = program();
    const std::string path = server_->remote_home() + "/readme.txt";

    p.right_click_row(Side::Remote, "readme.txt");
    p.click("Permissions");
    ASSERT_TRUE(p.wait_for_text("Permissions: readme.txt"));
    p.type("Octal (e.g. 755)", "640");
    ASSERT_TRUE(p.wait_for_text("Preview: rw-r-----"));
    p.click("Apply");
    ASSERT_TRUE(p.wait_until([&] {
        auto cells = p.row_cells(Side::Remote, "readme.txt");
        return cells.size() > 1 && cells[1] == "rw-r-----";
    })) << ::testing::PrintToString(p.row_cells(Side::Remote, "readme.txt"));
    EXPECT_EQ(server_->mode("readme.txt"), 0640u);

    p.right_click_row(Side::Remote, "readme.txt");
    p.click("Copy Path");
    ASSERT_TRUE(p.wait_for_text("Copied: " + path));
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), path);
}

// Return in the terminal line runs the command and nothing else: with a remote file selected
// it once also downloaded the file.
TEST_F(FilesJourney, ReturnInTheTerminalLineDownloadsNothing) {
    Program& p = program();
    const auto local = names_in(desktop_.home());
    p.click_row(Side::Remote, "readme.txt");
    p.click("Terminal");
    ASSERT_TRUE(p.wait_for_text("SSH Terminal"));
    p.submit("Command", "echo hi");
    ASSERT_TRUE(p.wait_for_text("$ echo hi"));
    ASSERT_TRUE(p.wait_for_text("hi"));
    wait_idle();
    EXPECT_EQ(names_in(desktop_.home()), local);
    EXPECT_TRUE(p.tab().log.empty());
}

// Return in a Rename dialog whose name is unchanged closes it and transfers nothing: it once
// also uploaded (or downloaded) the selected file.
TEST_F(FilesJourney, ReturnInAnUnchangedRenameTransfersNothing) {
    Program& p = program();
    write_text(desktop_.home() / "upload-me.txt", "stays here\n");
    p.click("Refresh", Side::Local);
    ASSERT_TRUE(p.wait_for_row(Side::Local, "upload-me.txt"));
    const auto local = names_in(desktop_.home());
    const auto remote = names_in(server_->home());
    // An unchanged local rename closes its dialog; a remote one stays open for another name.
    struct Case {
        Side side;
        std::string name;
        std::string title;
        bool closes;
    };
    for (const Case& c :
         {Case{Side::Local, "upload-me.txt", "Rename Local \"upload-me.txt\"", true},
          Case{Side::Remote, "readme.txt", "Rename \"readme.txt\"", false}}) {
        SCOPED_TRACE(c.title);
        p.click_row(c.side, c.name);
        p.press(Qt::Key_F2);
        ASSERT_TRUE(p.wait_for_text(c.title));
        p.submit("New name", c.name);
        wait_idle();
        EXPECT_EQ(p.shows_text(c.title), !c.closes);
        if (!c.closes) {
            p.press(Qt::Key_Escape);
            ASSERT_TRUE(p.wait_until([&] { return !p.shows_text(c.title); }));
        }
        EXPECT_EQ(names_in(desktop_.home()), local);
        EXPECT_EQ(names_in(server_->home()), remote);
        EXPECT_TRUE(p.tab().log.empty());
    }
}

// A real double click on ".." goes up one level: the second press lands on the parent's
// list, and once opened its ".." too.
TEST_F(FilesJourney, DoubleClickOnTheParentRowGoesUpOneLevel) {
    Program& p = program();
    std::filesystem::create_directories(desktop_.home() / "outer" / "inner");
    p.click("Refresh", Side::Local);
    p.double_click_row(Side::Local, "outer");
    ASSERT_TRUE(wait_rows(Side::Local, {"..", "inner"}));
    p.double_click_row(Side::Local, "inner");
    ASSERT_TRUE(p.wait_until(
        [&] { return same_path(p.tab().local_path, desktop_.home() / "outer" / "inner"); }));
    p.double_click_row(Side::Local, "..");
    EXPECT_TRUE(same_path(p.tab().local_path, desktop_.home() / "outer")) << p.tab().local_path;

    const std::string home = server_->remote_home();
    p.double_click_row(Side::Remote, "docs");
    ASSERT_TRUE(wait_rows(Side::Remote, {"..", "deep", "guide.txt"}));
    p.double_click_row(Side::Remote, "deep");
    ASSERT_TRUE(wait_rows(Side::Remote, {"..", "deeper", "leaf.txt"}));
    p.double_click_row(Side::Remote, "..");
    ASSERT_TRUE(wait_rows(Side::Remote, {"..", "deep", "guide.txt"}));
    EXPECT_EQ(p.tab().remote_path, home + "/docs");
}

// After a click on a row the keys act on the pane, not in the filter box typed in before.
TEST_F(FilesJourney, AClickOnARowTakesTheKeysOutOfTheFilter) {
    Program& p = program();
    p.double_click_row(Side::Remote, "docs");
    ASSERT_TRUE(wait_rows(Side::Remote, {"..", "deep", "guide.txt"}));
    p.type("Filter...", "GUIDE", Side::Remote);
    ASSERT_TRUE(wait_rows(Side::Remote, {"..", "guide.txt"}));
    p.click_row(Side::Remote, "guide.txt");
    p.press(Qt::Key_Backspace);
    ASSERT_TRUE(p.wait_until([&] { return p.tab().remote_path == server_->remote_home(); }))
        << p.tab().remote_path;
    EXPECT_EQ(p.input("Filter...", Side::Remote)->text().toStdString(), "GUIDE");
}

TEST_F(FilesJourney, TerminalRunsACommand) {
    Program& p = program();
    p.click("Terminal");
    ASSERT_TRUE(p.wait_for_text("SSH Terminal"));
    p.submit("Command", "echo hi");
    ASSERT_TRUE(p.wait_for_text("$ echo hi"));
    ASSERT_TRUE(p.wait_for_text("hi"));
}

}  // namespace
}  // namespace tidewell::e2e
