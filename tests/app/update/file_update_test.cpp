/*
 * Unit tests for how the app's update step turns pane clicks, keys, dialog text and background
 * results into tab state and tasks, on a connected tab from the FileUpdate fixture. Each test
 * sends messages through the fixture helpers (local, remote, send, key, advance), then checks the
 * tab's fields and the returned tasks. Time only moves through advance, so the double-click window
 * can be hit to the millisecond. Real files under the fixture's home back the local pane. The
 * remote pane is fed by RemoteListed messages built with the tab's id and connect attempt.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/app/app_fixture.hpp"

namespace tidewell::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Fixture with a connected tab. The local pane, sorted by name ascending, has rows 0 "..", 1 d1, 2
// d2, 3 f1, 4 f2, 5 f3.
class FileUpdate : public AppFixture {
  protected:
    // A connected tab whose local pane shows `work` with dirs d1, d2 and files f1..f3, and
    // whose remote pane shows /home/ann with "sub" and "r1".
    void SetUp() override {
        // The base SetUp must run first: it builds the app and the home directory that in_home
        // points into.
        AppFixture::SetUp();
        work = in_home("work").string();
        fs::create_directories(work + "/d1");
        fs::create_directories(work + "/d2");
        for (const char* name : {"f1", "f2", "f3"}) {
            touch(fs::path(work) / name);
        }
        // The returned session is kept so tests can compare it with the session carried by emitted
        // tasks.
        session = connect("example.org", "ann", {dir("sub"), file("r1", 0100750)});
        // The local pane starts in the fixture's home; navigating lists work, so the row numbers
        // above hold.
        local(app::pane::NavigateTo{work});
    }

    // Replaces the local selection with the rows of the given names. Each name is looked up
    // through local_row against the current listing, so call it again after anything that re-sorts
    // or relists.
    void select_local(std::initializer_list<const char*> names) {
        tab().local_selection.clear();
        for (const char* name : names) {
            tab().local_selection.insert(local_row(name));
        }
    }

    // Absolute path of the local test directory, without a trailing slash; tests build expected
    // paths as work + "/name".
    std::string work;
    // The session from connect; Transfer, ListRemote and MakeRemoteDir tasks must carry this same
    // session.
    session::SessionPtr session;
};

// 399ms between presses on d1 is a double click and enters the directory, clearing both the
// selection and the last click. 400ms is two single clicks, leaving d1 selected.
TEST_F(FileUpdate, DoubleClickNeedsTheSameRowWithinFourHundredMilliseconds) {
    const std::size_t d1 = local_row("d1");
    local(app::pane::EntryClicked{d1});
    advance(399ms);
    local(app::pane::EntryClicked{d1});
    EXPECT_EQ(tab().local_path, work + "/d1");
    EXPECT_TRUE(tab().local_selection.empty());
    EXPECT_FALSE(tab().local_last_click);

    local(app::pane::GoUp{});
    local(app::pane::EntryClicked{d1});
    advance(400ms);
    local(app::pane::EntryClicked{d1});
    EXPECT_EQ(tab().local_path, work);
    EXPECT_EQ(tab().local_selection, std::set<std::size_t>{d1});

    // ".." opens on a single click; a double click on a file only selects it.
    const std::size_t f1 = local_row("f1");
    // f1 was not the last row clicked, so this is a plain click. The immediate second press is a
    // double click on a file, which still only selects it.
    local(app::pane::EntryClicked{f1});
    local(app::pane::EntryClicked{f1});
    EXPECT_EQ(tab().local_path, work);
    EXPECT_EQ(tab().local_selection, std::set<std::size_t>{f1});
    local(app::pane::EntryClicked{0});
    EXPECT_EQ(tab().local_path, home().string());
}

// ".." opens at the first press, so the second press of a double click falls on the parent's
// rows, often on its own "..": it must not go up a second level nor act on another row.
TEST_F(FileUpdate, TheSecondPressOfADoubleClickOnTheParentRowDoesNothing) {
    // Gives d1 a subdirectory, so its listing differs from work's and the parent's rows are
    // clearly another listing.
    fs::create_directories(work + "/d1/inner");
    const std::string d1 = work + "/d1";
    // One row per case: the gap after the ".." click, the row pressed next in work's listing, and
    // the path and selection expected afterwards.
    struct Case {
        const char* what;
        std::chrono::milliseconds gap;
        const char* second;  // the row pressed second, in the parent's listing
        std::string want_path;
        bool want_selected;
    };
    const Case cases[] = {
        {"on '..' again", 150ms, "..", work, false},
        {"on another row", 399ms, "f1", work, false},
        {"a new click on '..' after the interval", 400ms, "..", home().string(), false},
        {"a new click on a row after the interval", 400ms, "f1", work, true},
    };
    // Each case starts again from d1. The 1s pause keeps the previous case's last press from
    // pairing with the ".." click.
    for (const Case& c : cases) {
        local(app::pane::NavigateTo{d1});
        advance(1s);
        // A single click on ".." goes up at once, so the pane already shows work before the second
        // press.
        local(app::pane::EntryClicked{local_row("..")});
        ASSERT_EQ(tab().local_path, work) << c.what;
        // Below 400ms the second press is swallowed whatever row it hits, including ".." and f1.
        // At 400ms it counts as a new click: ".." goes up again to home, and f1 is selected.
        advance(c.gap);
        local(app::pane::EntryClicked{local_row(c.second)});
        EXPECT_EQ(tab().local_path, c.want_path) << c.what;
        EXPECT_EQ(!tab().local_selection.empty(), c.want_selected) << c.what;
    }

    // The remote pane: the parent's listing arrives before the second press.
    remote(app::pane::NavigateTo{"/home/ann/sub"});
    // The remote path changes only when a listing for it arrives, so sub's empty listing is
    // delivered by hand. Its only row, 0, is "..".
    send(app::msg::RemoteListed{tab().tab_id, "/home/ann/sub", {}, tab().connect_attempt});
    advance(1s);
    // On the remote side, going up emits a ListRemote task for the parent instead of changing the
    // path directly.
    EXPECT_EQ(only_task<app::task::ListRemote>(remote(app::pane::EntryClicked{0})).path,
              "/home/ann");
    send(app::msg::RemoteListed{tab().tab_id, "/home/ann", {dir("sub")}, tab().connect_attempt});
    // The parent's listing has arrived and row 0 is its own ".."; 120ms after the first press this
    // must emit no task and stay in /home/ann.
    advance(120ms);
    EXPECT_TRUE(remote(app::pane::EntryClicked{0}).empty());
    EXPECT_EQ(tab().remote_path, "/home/ann");
}

// A remote double click returns a ListRemote task with the tab id, session, child path and connect
// attempt, and makes the remote pane active.
TEST_F(FileUpdate, RemoteDoubleClickEntersTheChildAndLists) {
    const std::size_t sub = remote_row("sub");
    remote(app::pane::EntryClicked{sub});
    advance(100ms);
    const auto tasks = remote(app::pane::EntryClicked{sub});
    EXPECT_EQ(
        only_task<app::task::ListRemote>(tasks),
        (app::task::ListRemote{tab().tab_id, session, "/home/ann/sub", tab().connect_attempt}));
    EXPECT_EQ(tab().active_pane, app::PaneSide::Remote);
    send(app::msg::RemoteListed{tab().tab_id, "/home/ann/sub", {}, tab().connect_attempt});
    // No advance is needed here: the press on ".." right after entering sub is taken as a fresh
    // click and lists /home/ann.
    EXPECT_EQ(only_task<app::task::ListRemote>(remote(app::pane::EntryClicked{0})).path,
              "/home/ann");
}

// Table of single clicks on the local pane, starting from a given anchor and selection with the
// given modifiers held.
TEST_F(FileUpdate, ClickSelectionRules) {
    struct Case {
        const char* what;
        std::optional<std::size_t> anchor;
        std::set<std::size_t> selected;
        app::Modifiers held;
        std::size_t row;
        std::set<std::size_t> want;
        std::optional<std::size_t> want_anchor;
    };
    // "shift range": anchor 4, click 2 selects 2..4 and keeps the anchor at 4. "ctrl removes": row
    // 3 is toggled off, yet the anchor still moves to 3. "beyond the rows": row 99 is past the six
    // rows, so the selection and anchor stay.
    const Case cases[] = {
        {"plain", 1, {1, 2}, {}, 4, {4}, 4},
        {"shift range", 4, {4}, {.shift = true}, 2, {2, 3, 4}, 4},
        {"shift without anchor", std::nullopt, {1}, {.shift = true}, 3, {3}, 3},
        {"ctrl adds", 1, {1}, {.ctrl = true}, 3, {1, 3}, 3},
        {"ctrl removes", 1, {1, 3}, {.ctrl = true}, 3, {1}, 3},
        {"beyond the rows", 1, {1}, {}, 99, {1}, 1},
    };
    for (const Case& c : cases) {
        tab().local_anchor = c.anchor;
        tab().local_selection = c.selected;
        // Clearing the last click keeps one case's click from pairing with the last case's as a
        // double click.
        tab().local_last_click.reset();
        // Modifiers reach the update through ModifiersChanged; the click message itself carries
        // none.
        send(app::msg::ModifiersChanged{c.held});
        local(app::pane::EntryClicked{c.row});
        EXPECT_EQ(tab().local_selection, c.want) << c.what;
        EXPECT_EQ(tab().local_anchor, c.want_anchor) << c.what;
        // Even the out-of-range click on 99 is recorded as the last click.
        EXPECT_EQ(tab().local_last_click->index, c.row) << c.what;
        // Keeps the next case's click outside the 400ms window.
        advance(1s);
    }
}

// The key message sets shift as held. Only the ModifiersChanged release clears it, so the later
// click is a plain click selecting just row 5, not a range from the anchor.
TEST_F(FileUpdate, ReleasingShiftEndsRangeSelection) {
    local(app::pane::EntryClicked{2});
    key(app::key::Named{app::NamedKey::ArrowDown}, {.shift = true});
    send(app::msg::ModifiersChanged{{}});  // shift released
    advance(1s);
    local(app::pane::EntryClicked{5});
    EXPECT_EQ(tab().local_selection, std::set<std::size_t>{5});
}

TEST_F(FileUpdate, RightClickSelectsAnUnselectedRowAndOpensTheMenu) {
    tab().local_selection = {1, 2};
    // Right-clicking a row already in the selection keeps the whole selection.
    local(app::pane::EntryRightClicked{2});
    EXPECT_EQ(tab().local_selection, (std::set<std::size_t>{1, 2}));
    // Right-clicking an unselected row replaces the selection with it and moves the anchor there.
    local(app::pane::EntryRightClicked{4});
    EXPECT_EQ(tab().local_selection, std::set<std::size_t>{4});
    EXPECT_EQ(tab().local_anchor, 4u);
    ASSERT_TRUE(tab().context_menu);
    EXPECT_EQ(tab().context_menu->side, app::PaneSide::Local);
    EXPECT_EQ(tab().context_menu->index, 4u);
    // The menu records the row's full path and name. Its selected list here holds only that entry,
    // because the selection was replaced.
    const std::string name = tab().local_entries[4].name;
    EXPECT_EQ(tab().context_menu->entry, (app::EntryRef{work + "/" + name, name, false}));
    EXPECT_EQ(tab().context_menu->selected, std::vector<app::EntryRef>{tab().context_menu->entry});
}

TEST_F(FileUpdate, FilterAndSortClearSelections) {
    select_local({"f1"});
    // Changing the filter relists the pane, so old row numbers would point at other entries; the
    // selection is cleared.
    local(app::pane::FilterChanged{"f"});
    EXPECT_EQ(tab().local_filter, "f");
    EXPECT_TRUE(tab().local_selection.empty());

    select_local({"f1"});
    tab().remote_selection = {1};
    // Sort state is shared by both panes. Sorting by the current column (name, ascending) flips
    // the order to descending, clears both selections and re-sorts the local rows too.
    remote(app::pane::SortBy{helpers::SortColumn::Name});
    EXPECT_FALSE(tab().sort_ascending);
    EXPECT_TRUE(tab().local_selection.empty());
    EXPECT_TRUE(tab().remote_selection.empty());
    // Descending by name gives d2 before d1 right after "..", and f1 last.
    EXPECT_EQ(tab().local_entries[1].name, "d2");
    EXPECT_EQ(tab().local_entries.back().name, "f1");
    // Choosing a different column starts it ascending.
    remote(app::pane::SortBy{helpers::SortColumn::Size});
    EXPECT_TRUE(tab().sort_ascending);
    EXPECT_EQ(tab().sort_column, helpers::SortColumn::Size);
}

// Sorting moves rows: the Shift anchor and the last click stay on their entries, so a click
// right after the sort on the row d1 left is no double click on what took its place.
TEST_F(FileUpdate, SortKeepsTheAnchorAndTheLastClickOnTheirEntries) {
    // The click makes d1 the anchor and the last click; the descending sort then moves d1 to
    // another row.
    const std::size_t d1_row = local_row("d1");
    local(app::pane::EntryClicked{d1_row});
    local(app::pane::SortBy{helpers::SortColumn::Name});  // descending: d2 comes before d1
    ASSERT_NE(local_row("d1"), d1_row);
    EXPECT_EQ(tab().local_anchor, local_row("d1"));
    ASSERT_TRUE(tab().local_last_click);
    EXPECT_EQ(tab().local_last_click->index, local_row("d1"));

    advance(100ms);
    // The old row now holds d2. The last click followed d1, so this press 100ms later is a single
    // click that selects d2 and does not enter it.
    local(app::pane::EntryClicked{d1_row});
    EXPECT_EQ(tab().local_path, work) << "one click on d2 does not enter it";
    EXPECT_EQ(tab().local_selection, std::set<std::size_t>{local_row("d2")});
}

// Upload takes the selected rows in row order, not in insertion order.
TEST_F(FileUpdate, TransfersTakeTheSelectedRowsInOrder) {
    select_local({"f2", "d1"});
    // Row 0 is ".." and 77 is past the listing; neither becomes a transfer item, so count is 2.
    tab().local_selection.insert(0);
    tab().local_selection.insert(77);
    const auto upload = only_task<app::task::Transfer>(send(app::msg::Upload{}));
    EXPECT_EQ(upload.kind, session::TransferKind::Upload);
    EXPECT_EQ(upload.count, 2u);
    EXPECT_EQ(upload.session, session);
    // Each item pairs the local path with the same name under the remote path; the flag is true
    // for the directory d1.
    EXPECT_EQ(upload.items, (std::vector<session::TransferItem>{
                                {work + "/d1", "/home/ann/d1", true},
                                {work + "/f2", "/home/ann/f2", false},
                            }));
    EXPECT_TRUE(tab().transferring);
    EXPECT_EQ(tab().transfer_text, "Uploading 2 item(s)...");
    // The start time is the fixture's steady clock at the moment the transfer begins.
    EXPECT_EQ(tab().transfer_started, now().steady);

    tab().remote_selection = {remote_row("r1")};
    const auto down = only_task<app::task::Transfer>(send(app::msg::MoveToLocal{}));
    EXPECT_EQ(down.kind, session::TransferKind::MoveToLocal);
    EXPECT_EQ(down.items,
              (std::vector<session::TransferItem>{{work + "/r1", "/home/ann/r1", false}}));
    EXPECT_EQ(tab().transfer_text, "Moving 1 item(s)...");

    const std::string status = tab().status;
    tab().remote_selection = {0};
    // Only ".." is selected, so Download returns no task and leaves the status unchanged.
    EXPECT_TRUE(send(app::msg::Download{}).empty());
    EXPECT_EQ(tab().status, status);
}

// A name taken from a remote listing is joined under the local directory, so "../evil" and "a/b"
// would end up outside it or in a subdirectory; only "ok" is downloaded.
TEST_F(FileUpdate, ServerNamesThatWouldLeaveTheLocalFolderAreNotDownloaded) {
    send(app::msg::RemoteListed{
        tab().tab_id, "/srv", {file("../evil"), file("ok"), file("a/b")}, tab().connect_attempt});
    // "../evil" begins with a dot. With hidden entries off it would not be listed, so the toggle
    // is needed before the listing that the test uses.
    send(app::msg::ToggleHidden{});  // keep the dot-names visible
    // The same listing sent again after the toggle, with dot-names now shown; the tasks the toggle
    // returned are ignored.
    send(app::msg::RemoteListed{
        tab().tab_id, "/srv", {file("../evil"), file("ok"), file("a/b")}, tab().connect_attempt});
    // Rows 1 to 3 cover all three listed names, since row 0 is "..".
    tab().remote_selection = {1, 2, 3};
    const auto down = only_task<app::task::Transfer>(send(app::msg::Download{}));
    ASSERT_EQ(down.items.size(), 1u);
    EXPECT_EQ(down.items[0].local_path, work + "/ok");
}

// The Upload makes the tab busy; files dropped meanwhile are queued and return no task.
TEST_F(FileUpdate, DroppedFilesQueueWhileATransferRuns) {
    select_local({"f1"});
    send(app::msg::Upload{});
    send(app::msg::DragHover{true});
    // A drop also clears the drag-hover flag.
    EXPECT_TRUE(send(app::msg::FilesDropped{{work + "/f2"}}).empty());
    EXPECT_FALSE(tab().drag_hover);
    EXPECT_EQ(tab().status, "1 file(s) queued, waiting for current transfer...");
    // A trailing slash is kept in the queued local path; the status counts every queued entry.
    send(app::msg::FilesDropped{{work + "/d2/"}});
    EXPECT_EQ(tab().status, "2 file(s) queued, waiting for current transfer...");

    // Zero total reports progress 0 instead of dividing by zero; 1 of 4 gives 0.25.
    send(app::msg::TransferProgress{tab().tab_id, 0, 0});
    EXPECT_EQ(tab().transfer_progress, 0.0f);
    send(app::msg::TransferProgress{tab().tab_id, 1, 4});
    EXPECT_EQ(tab().transfer_progress, 0.25f);

    // Finishing a transfer relists the remote directory and starts one DroppedUpload for
    // everything queued.
    const auto tasks = send(app::msg::TransferFinished{tab().tab_id, "Uploaded 1 file"});
    EXPECT_EQ(tasks_of<app::task::ListRemote>(tasks).size(), 1u);
    const auto next = tasks_of<app::task::Transfer>(tasks);
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0].kind, session::TransferKind::DroppedUpload);
    // The remote name of "d2/" drops the trailing slash, and the item is marked as a directory
    // because d2 is one on disk.
    EXPECT_EQ(next[0].items, (std::vector<session::TransferItem>{
                                 {work + "/f2", "/home/ann/f2", false},
                                 {work + "/d2/", "/home/ann/d2", true},
                             }));
    EXPECT_EQ(tab().transfer_text, "Uploading 2 dropped item(s)...");
    EXPECT_TRUE(tab().pending_uploads.empty());
    ASSERT_EQ(tab().log.size(), 1u);
    EXPECT_EQ(tab().log[0], (app::LogEntry{"Uploaded 1 file", "2023-11-14 22:13", false}));
    EXPECT_EQ(tab().status, "Uploaded 1 file");
}

// A failure ends the transfer and logs the message with the error flag set, but keeps the queued
// drops.
TEST_F(FileUpdate, AFailedTransferKeepsTheQueueForTheNextDrop) {
    select_local({"f1"});
    send(app::msg::Upload{});
    send(app::msg::FilesDropped{{work + "/f2"}});
    send(app::msg::TransferFailed{tab().tab_id, "broken pipe"});
    EXPECT_FALSE(tab().transferring);
    EXPECT_EQ(tab().status, "Transfer failed: broken pipe");
    EXPECT_EQ(tab().log.back(),
              (app::LogEntry{"Transfer failed: broken pipe", "2023-11-14 22:13", true}));
    EXPECT_EQ(tab().pending_uploads, std::vector<std::string>{work + "/f2"});

    // With no transfer running, a new drop starts at once with the kept queue first, then the new
    // files in order.
    const auto next =
        only_task<app::task::Transfer>(send(app::msg::FilesDropped{{work + "/f3", "/"}}));
    ASSERT_EQ(next.items.size(), 2u);  // the root has no name and is skipped
    EXPECT_EQ(next.items[0].local_path, work + "/f2");
    EXPECT_EQ(next.items[1].local_path, work + "/f3");
}

// After Disconnect, drops and the upload picker are refused with a status message and nothing is
// queued.
TEST_F(FileUpdate, DropsAndPickerNeedAConnection) {
    send(app::msg::Disconnect{});
    send(app::msg::FilesDropped{{work + "/f1"}});
    EXPECT_EQ(tab().status, "Connect to a server before dropping files");
    EXPECT_TRUE(tab().pending_uploads.empty());
    send(app::msg::BrowseUpload{});
    EXPECT_EQ(tab().status, "Connect to a server before uploading files");

    // A fresh app with a new connection, so the picker can be opened.
    reset_app();
    connect();
    const auto pick = only_task<app::task::PickUploadFiles>(send(app::msg::BrowseUpload{}));
    // A cancelled picker (nullopt) and an empty pick both return no task.
    EXPECT_TRUE(send(app::msg::UploadFilesPicked{pick.tab_id, std::nullopt}).empty());
    EXPECT_TRUE(send(app::msg::UploadFilesPicked{pick.tab_id, std::vector<std::string>{}}).empty());
    EXPECT_EQ(
        only_task<app::task::Transfer>(
            send(app::msg::UploadFilesPicked{pick.tab_id, std::vector<std::string>{work + "/f1"}}))
            .items.size(),
        1u);
}

// Each text message only edits the dialog of its own kind: the new-directory, permissions and
// local-rename texts are ignored while the remote rename dialog is open.
TEST_F(FileUpdate, DialogTextOnlyReachesTheOpenDialogKind) {
    tab().remote_selection = {remote_row("r1")};
    send(app::msg::ShowRenameRemote{});
    send(app::msg::NewRemoteDirNameChanged{"x"});
    send(app::msg::PermissionsChanged{"777"});
    send(app::msg::RenameLocalChanged{"y"});
    // The fields are the original name, the edited name and the directory that holds it.
    EXPECT_EQ(tab().dialog, app::Dialog{(app::dialog::RenameRemote{"r1", "r1", "/home/ann"})});
    send(app::msg::RenameRemoteChanged{"r2"});
    EXPECT_EQ(tab().dialog, app::Dialog{(app::dialog::RenameRemote{"r1", "r2", "/home/ann"})});
    // Opening another dialog replaces the current one, and the new one starts with empty text.
    send(app::msg::ShowNewLocalDir{});  // replaces the open dialog
    EXPECT_EQ(tab().dialog, app::Dialog{app::dialog::NewLocalDir{}});
}

TEST_F(FileUpdate, RemoteDialogsStartTheirOperations) {
    send(app::msg::ShowNewRemoteDir{});
    // With an empty name, Create returns no task and the dialog stays open.
    EXPECT_TRUE(send(app::msg::CreateRemoteDir{}).empty());  // empty name: stays open
    EXPECT_EQ(tab().dialog, app::Dialog{app::dialog::NewRemoteDir{}});
    send(app::msg::NewRemoteDirNameChanged{"new"});
    // The task carries the full new path and the parent, which is the directory to relist.
    EXPECT_EQ(only_task<app::task::MakeRemoteDir>(send(app::msg::CreateRemoteDir{})),
              (app::task::MakeRemoteDir{tab().tab_id, session, "/home/ann/new", "/home/ann",
                                        tab().connect_attempt}));
    EXPECT_EQ(tab().dialog, app::Dialog{app::dialog::NoDialog{}});

    // ".." in the selection is left out of deletion, so the label counts only sub and r1.
    tab().remote_selection = {0, remote_row("sub"), remote_row("r1")};
    send(app::msg::ShowDeleteRemote{});
    EXPECT_EQ(std::get<app::dialog::DeleteRemote>(tab().dialog).label, "2 items");
    const auto del = only_task<app::task::DeleteRemote>(send(app::msg::ConfirmDeleteRemote{}));
    // Items follow row order, each flagged as directory or not.
    EXPECT_EQ(del.items, (std::vector<app::task::DeleteItem>{{"/home/ann/sub", true},
                                                             {"/home/ann/r1", false}}));
    EXPECT_TRUE(tab().remote_selection.empty());

    // A selection of only ".." leaves nothing to delete, so no dialog opens.
    tab().remote_selection = {0};
    send(app::msg::ShowDeleteRemote{});
    EXPECT_EQ(tab().dialog, app::Dialog{app::dialog::NoDialog{}});

    tab().remote_selection = {remote_row("r1")};
    send(app::msg::ShowRenameRemote{});
    // An empty name or the unchanged name returns no task and keeps the rename dialog open.
    for (const char* name : {"", "r1"}) {
        send(app::msg::RenameRemoteChanged{name});
        EXPECT_TRUE(send(app::msg::ConfirmRenameRemote{}).empty());
        EXPECT_TRUE(std::holds_alternative<app::dialog::RenameRemote>(tab().dialog)) << name;
    }
    send(app::msg::RenameRemoteChanged{"r9"});
    const auto rename = only_task<app::task::RenameRemote>(send(app::msg::ConfirmRenameRemote{}));
    EXPECT_EQ(rename.from, "/home/ann/r1");
    EXPECT_EQ(rename.to, "/home/ann/r9");

    // An operation failure for this tab and attempt is shown in the status with an "Error: "
    // prefix.
    send(app::msg::OperationFailed{tab().tab_id, "Permission denied", tab().connect_attempt});
    EXPECT_EQ(tab().status, "Error: Permission denied");
}

// r1 was listed with mode 0100750, and the dialog opens with "750".
TEST_F(FileUpdate, PermissionTexts) {
    tab().remote_selection = {remote_row("r1")};
    send(app::msg::ShowPermissions{});
    EXPECT_EQ(tab().dialog, app::Dialog{(app::dialog::PermissionsDialog{"/home/ann/r1", "750"})});

    struct Case {
        const char* typed;
        std::optional<std::uint32_t> mode;
    };
    // Accepted: "0755", "+644" and the largest, "7777". Refused: "8" is no octal digit, "17777" is
    // above 07777, "" is empty, " 755" has a space, "-1" is negative, and "40000000000" is too
    // large.
    const Case cases[] = {{"0755", 0755}, {"+644", 0644}, {"7777", 07777},
                          {"8", {}},      {"17777", {}},  {"", {}},
                          {" 755", {}},   {"-1", {}},     {"40000000000", {}}};
    for (const Case& c : cases) {
        // Status and dialog are reset each time, so one case's error text cannot satisfy the next
        // case's check.
        tab().status = "";
        tab().dialog = app::dialog::PermissionsDialog{"/home/ann/r1", ""};
        send(app::msg::PermissionsChanged{c.typed});
        const auto tasks = send(app::msg::ApplyPermissions{});
        // Apply closes the dialog whether or not the text parsed.
        EXPECT_EQ(tab().dialog, app::Dialog{app::dialog::NoDialog{}}) << c.typed;
        if (c.mode) {
            EXPECT_EQ(only_task<app::task::SetPermissions>(tasks).mode, *c.mode) << c.typed;
        } else {
            EXPECT_TRUE(tasks.empty()) << c.typed;
            EXPECT_EQ(tab().status, std::string("Invalid octal: ") + c.typed);
        }
    }

    // A mode of 0 opens with "644"; 0100400 opens with "400".
    send(app::msg::RemoteListed{tab().tab_id,
                                "/home/ann",
                                {file("nomode", 0), file("ro", 0100400)},
                                tab().connect_attempt});
    for (const auto& [name, octal] : {std::pair{"nomode", "644"}, std::pair{"ro", "400"}}) {
        tab().remote_selection = {remote_row(name)};
        send(app::msg::ShowPermissions{});
        EXPECT_EQ(std::get<app::dialog::PermissionsDialog>(tab().dialog).octal, octal);
    }
}

// Deletion runs over the selected rows in order and stops at the first error.
TEST_F(FileUpdate, LocalDeleteStopsAtTheFirstFailure) {
    select_local({"f1", "f2", "f3"});
    // The label still counts f2, since it is built from the listing, not the disk.
    fs::remove(fs::path(work) / "f2");  // vanished since the listing
    send(app::msg::ShowDeleteLocal{});
    EXPECT_EQ(std::get<app::dialog::DeleteLocal>(tab().dialog).label, "3 items");
    // f1 goes, f2 fails because it is gone, so f3 is never reached. The status reports the one
    // deletion, and the relisted pane has no f1.
    send(app::msg::ConfirmDeleteLocal{});
    EXPECT_EQ(tab().status, "Deleted 1 item(s)");
    EXPECT_FALSE(fs::exists(fs::path(work) / "f1"));
    EXPECT_TRUE(fs::exists(fs::path(work) / "f3"));
    EXPECT_EQ(row_of(tab().local_entries, "f1"), -1);
    EXPECT_TRUE(tab().local_selection.empty());
    EXPECT_EQ(tab().dialog, app::Dialog{app::dialog::NoDialog{}});

    // A single item that is missing from disk gives the system error text in the status.
    select_local({"f3"});
    fs::remove(fs::path(work) / "f3");
    send(app::msg::ShowDeleteLocal{});
    send(app::msg::ConfirmDeleteLocal{});
    EXPECT_EQ(tab().status, "Error: No such file or directory");

    // Gives d1 a nested file; Refresh relists the pane so the rows match the disk again.
    touch(fs::path(work) / "d1" / "inner" / "deep");
    local(app::pane::Refresh{});
    select_local({"d1"});
    send(app::msg::ShowDeleteLocal{});
    // With one item the label is its name; deleting d1 also removes its contents.
    EXPECT_EQ(std::get<app::dialog::DeleteLocal>(tab().dialog).label, "d1");
    send(app::msg::ConfirmDeleteLocal{});
    EXPECT_FALSE(fs::exists(fs::path(work) / "d1"));
}

TEST_F(FileUpdate, LocalRenameAndCreate) {
    select_local({"f1"});
    // An empty name or the file's own name closes the dialog without touching the file.
    for (const char* name : {"", "f1"}) {
        send(app::msg::ShowRenameLocal{});
        send(app::msg::RenameLocalChanged{name});
        send(app::msg::ConfirmRenameLocal{});
        EXPECT_EQ(tab().dialog, app::Dialog{app::dialog::NoDialog{}}) << name;
        EXPECT_TRUE(fs::exists(fs::path(work) / "f1"));
    }

    send(app::msg::ShowRenameLocal{});
    // The existing-name check produces "Error: File exists".
    send(app::msg::RenameLocalChanged{"f2"});  // taken: refused, nothing overwritten
    send(app::msg::ConfirmRenameLocal{});
    EXPECT_EQ(tab().status, "Error: File exists");
    EXPECT_TRUE(fs::exists(fs::path(work) / "f1"));

    send(app::msg::ShowRenameLocal{});
    send(app::msg::RenameLocalChanged{"g1"});
    send(app::msg::ConfirmRenameLocal{});
    EXPECT_EQ(tab().status, "Renamed: f1 -> g1");
    EXPECT_TRUE(fs::exists(fs::path(work) / "g1"));
    EXPECT_GE(row_of(tab().local_entries, "g1"), 0);

    send(app::msg::ShowNewLocalDir{});
    // A name with a slash creates every level it needs.
    send(app::msg::NewLocalDirNameChanged{"a/b"});
    send(app::msg::CreateLocalDir{});
    EXPECT_EQ(tab().status, "Created directory: a/b");
    EXPECT_TRUE(fs::is_directory(fs::path(work) / "a" / "b"));
    EXPECT_EQ(tab().dialog, app::Dialog{app::dialog::NoDialog{}});

    send(app::msg::ShowNewLocalDir{});
    // A directory cannot be created below a file, so the status starts with "Error: ".
    send(app::msg::NewLocalDirNameChanged{"f2/x"});  // below a file
    send(app::msg::CreateLocalDir{});
    EXPECT_TRUE(tab().status.starts_with("Error: ")) << tab().status;
}

// Without a connection none of these Show messages opens a dialog; index() names the failing
// message in the output.
TEST_F(FileUpdate, DialogsOpenOnlyWhenConnected) {
    select_local({"f1"});
    send(app::msg::Disconnect{});
    for (const app::Message& m :
         {app::Message{app::msg::ShowNewLocalDir{}}, app::Message{app::msg::ShowDeleteLocal{}},
          app::Message{app::msg::ShowRenameLocal{}}, app::Message{app::msg::ShowNewRemoteDir{}},
          app::Message{app::msg::ShowSaveConnection{}}}) {
        send(m);
        EXPECT_EQ(tab().dialog, app::Dialog{app::dialog::NoDialog{}}) << m.index();
    }
}

// Menu actions act on the entry the menu was opened on, then close the menu.
TEST_F(FileUpdate, ContextMenuActions) {
    const std::size_t sub = remote_row("sub");
    remote(app::pane::EntryRightClicked{sub});
    const auto copy = send(app::msg::ContextAction{app::ContextMenuAction::MenuCopyPath});
    EXPECT_EQ(only_task<app::task::WriteClipboard>(copy).text, "/home/ann/sub");
    EXPECT_EQ(tab().status, "Copied: /home/ann/sub");
    EXPECT_FALSE(tab().context_menu);

    // With no menu open, the action returns no task.
    EXPECT_TRUE(
        send(app::msg::ContextAction{app::ContextMenuAction::MenuCopyPath}).empty());  // no menu

    remote(app::pane::EntryRightClicked{remote_row("r1")});
    send(app::msg::ContextAction{app::ContextMenuAction::MenuPermissions});
    EXPECT_TRUE(std::holds_alternative<app::dialog::PermissionsDialog>(tab().dialog));
    tab().dialog = app::dialog::NoDialog{};

    // Open on a remote directory lists it and clears the remote anchor.
    remote(app::pane::EntryRightClicked{sub});
    const auto open = send(app::msg::ContextAction{app::ContextMenuAction::MenuOpen});
    EXPECT_EQ(only_task<app::task::ListRemote>(open).path, "/home/ann/sub");
    EXPECT_FALSE(tab().remote_anchor);

    local(app::pane::EntryRightClicked{local_row("d2")});
    send(app::msg::ContextAction{app::ContextMenuAction::MenuRename});
    EXPECT_EQ(tab().dialog, app::Dialog{(app::dialog::RenameLocal{"d2", "d2", work})});
    tab().dialog = app::dialog::NoDialog{};

    local(app::pane::EntryRightClicked{local_row("d2")});
    send(app::msg::ContextAction{app::ContextMenuAction::MenuOpen});
    EXPECT_EQ(tab().local_path, work + "/d2");

    // Row 0 is ".." in the d2 listing, so Open goes back up to work.
    local(app::pane::EntryRightClicked{0});
    send(app::msg::ContextAction{app::ContextMenuAction::MenuOpen});
    EXPECT_EQ(tab().local_path, work);

    // Upload from the menu uses the current local selection, not the menu's entry.
    tab().local_selection = {local_row("f1")};
    EXPECT_EQ(only_task<app::task::Transfer>(
                  send(app::msg::ContextAction{app::ContextMenuAction::MenuUpload}))
                  .kind,
              session::TransferKind::Upload);
}

// Toggling hidden relists both panes: a ListRemote for the remote path, and the local pane with
// .dot shown.
TEST_F(FileUpdate, HiddenToggleRelistsBothPanes) {
    touch(fs::path(work) / ".dot");
    local(app::pane::FilterChanged{"dot"});
    // With "dot" as the filter, the first toggle keeps it and .dot is listed.
    const auto tasks = send(app::msg::ToggleHidden{});
    EXPECT_EQ(only_task<app::task::ListRemote>(tasks).path, "/home/ann");
    EXPECT_GE(row_of(tab().local_entries, ".dot"), 0);
    EXPECT_EQ(tab().local_filter, "dot");
    // Hiding again removes .dot, and the filter is expected to be empty afterwards.
    send(app::msg::ToggleHidden{});
    EXPECT_EQ(row_of(tab().local_entries, ".dot"), -1);
    EXPECT_EQ(tab().local_filter, "");
}

// Going up clears the filter.
TEST_F(FileUpdate, LocalNavigation) {
    local(app::pane::FilterChanged{"x"});
    local(app::pane::GoUp{});
    EXPECT_EQ(tab().local_path, home().string());
    EXPECT_EQ(tab().local_filter, "");
    // At the root GoUp stays at "/".
    local(app::pane::NavigateTo{"/"});
    local(app::pane::GoUp{});
    EXPECT_EQ(tab().local_path, "/");
    local(app::pane::GoHome{});
    EXPECT_EQ(tab().local_path, home().string());
    // A missing directory lists only "..", so there is still a way back.
    local(app::pane::NavigateTo{work + "/missing"});
    ASSERT_EQ(tab().local_entries.size(), 1u);
    EXPECT_EQ(tab().local_entries[0].name, "..");

    // Remote GoHome emits a RemoteHome task with the session instead of a listing.
    EXPECT_EQ(only_task<app::task::RemoteHome>(remote(app::pane::GoHome{})).session, session);
    remote(app::pane::FilterChanged{"q"});
    EXPECT_EQ(only_task<app::task::ListRemote>(remote(app::pane::NavigateTo{"/etc"})).path, "/etc");
    EXPECT_EQ(tab().remote_filter, "");
    // The path becomes /etc only when its listing arrives; GoUp then lists "/".
    send(app::msg::RemoteListed{tab().tab_id, "/etc", {}, tab().connect_attempt});
    EXPECT_EQ(only_task<app::task::ListRemote>(remote(app::pane::GoUp{})).path, "/");
}

// The typed command is trimmed, recorded in history and sent as a RunCommand task, and the input
// is cleared.
TEST_F(FileUpdate, TerminalCommands) {
    send(app::msg::TerminalInputChanged{"  ls -la \t"});
    const auto run = only_task<app::task::RunCommand>(send(app::msg::RunCommand{}));
    EXPECT_EQ(run.command, "ls -la");
    EXPECT_EQ(tab().terminal_history, std::vector<std::string>{"ls -la"});
    EXPECT_EQ(tab().terminal_input, "");
    EXPECT_TRUE(tab().command_running);

    send(app::msg::TerminalInputChanged{"pwd"});
    // While a command runs, RunCommand returns no task and keeps the typed input.
    EXPECT_TRUE(send(app::msg::RunCommand{}).empty());
    EXPECT_EQ(tab().terminal_input, "pwd");

    // Output for this tab ends the run and is stored with the command it answers.
    send(app::msg::CommandOutput{tab().tab_id, "total 0"});
    EXPECT_FALSE(tab().command_running);
    EXPECT_EQ(tab().terminal_output.back(), (app::TerminalEntry{"ls -la", "total 0", false}));

    // Input made only of whitespace is ignored and not added to history.
    send(app::msg::TerminalInputChanged{"   "});
    EXPECT_TRUE(send(app::msg::RunCommand{}).empty());
    EXPECT_EQ(tab().terminal_history.size(), 1u);

    // In a fresh, unconnected app no task is emitted; an error entry "Not connected" is written to
    // the terminal output.
    reset_app();
    send(app::msg::TerminalInputChanged{"uptime"});
    EXPECT_TRUE(send(app::msg::RunCommand{}).empty());
    EXPECT_EQ(tab().terminal_output.back(), (app::TerminalEntry{"uptime", "Not connected", true}));
    EXPECT_FALSE(tab().command_running);
}

}  // namespace
}  // namespace tidewell::testing
