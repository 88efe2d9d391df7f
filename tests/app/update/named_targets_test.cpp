// Dialogs, menus, selections and connect results act on what they named when they were made,
// whatever was listed or started since.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "tests/app/app_fixture.hpp"
#include "ui/app/loop/session_snapshot.hpp"

namespace tidewell::testing {
namespace {

namespace fs = std::filesystem;

// Fixture giving each test a tab connected as "ann" whose local pane lists `work` and whose remote
// pane lists REMOTE at /home/ann; the tests change a listing while a dialog, menu or selection is
// open, then check what the later action targets.
class NamedTargets : public AppFixture {
  protected:
    // Local pane: `work` with d1, f1, f2, f3. Remote pane: /home/ann with "sub" and "r1".
    void SetUp() override {
        // The base set-up runs first, since in_home, touch and connect below rely on the fixture
        // it prepares.
        AppFixture::SetUp();
        work = in_home("work").string();
        // create_directories makes every missing parent too, so this also creates `work` itself
        // before the files go in.
        fs::create_directories(work + "/d1");
        for (const char* name : {"f1", "f2", "f3"}) {
            touch(fs::path(work) / name);
        }
        // Kept so the superseded-connect test can check the tab still holds this session and that
        // it is the one closed on replacement.
        session = connect("example.org", "ann", REMOTE);
        // Points the local pane at `work` so local_row can find d1 and f1 to f3.
        local(app::pane::NavigateTo{work});
    }

    // Turns selected row indices back into names so expectations read as names; std::set yields
    // rows in ascending order, so the names come in row order.
    std::vector<std::string> selected_names(const std::vector<helpers::FileEntry>& entries,
                                            const std::set<std::size_t>& rows) {
        std::vector<std::string> names;
        for (const std::size_t row : rows) {
            // An index past the end gives "?" instead of reading out of range, so a stale
            // selection shows up as a failed comparison.
            names.push_back(row < entries.size() ? entries[row].name : "?");
        }
        return names;
    }
    // The same folder listed again with an entry that sorts first, so every row moves down.
    void remote_relisted_with_new_first_entry() {
        // "a0" goes at the end of the message; the shift of every row to the next index relies on
        // the listing being sorted when it arrives.
        RemoteListing listing = REMOTE;
        listing.push_back(file("a0"));
        // Same folder and the current connect_attempt, so the tab takes it as a fresh listing
        // rather than dropping it as a result of an earlier session.
        send(app::msg::RemoteListed{tab().tab_id, "/home/ann", listing, tab().connect_attempt});
    }

    // "r2" is the row the menu and move tests aim at, since it sits last and has rows before it to
    // shift.
    inline static const RemoteListing REMOTE = {dir("sub"), file("r1"), file("r2")};
    std::string work;
    session::SessionPtr session;
};

TEST_F(NamedTargets, LocalDeleteConfirmedAfterARelistDeletesOnlyWhatTheDialogNamed) {
    // Ways the local pane gets listed again while the dialog is open.
    struct LocalRelist {
        const char* what;
        std::function<void()> relist;
    };
    const LocalRelist relists[] = {
        {"Refresh", [this] { local(app::pane::Refresh{}); }},
        {"Ctrl+H", [this] { key(app::key::Character{"h"}, {.ctrl = true}); }},
        {"transfer finished",
         [this] {
             send(app::msg::TransferFinished{tab().tab_id, "Uploaded 1 item(s)"});
         }},
    };
    // Every pass rebuilds the same starting listing, so the cases do not depend on one another.
    for (const LocalRelist& c : relists) {
        SCOPED_TRACE(c.what);
        // Recreates f2, which the previous pass deleted.
        touch(fs::path(work) / "f2");
        // Relists so f2 has a row before it is clicked.
        local(app::pane::Refresh{});
        local(app::pane::EntryClicked{local_row("f2")});
        send(app::msg::ShowDeleteLocal{});
        touch(fs::path(work) / "e0");  // sorts before f2: every later row moves down
        c.relist();
        // If f2 sat at row k, after e0 appears row k holds f1; deleting by the remembered row
        // would remove f1, so only deleting by the dialog's named entry passes.
        send(app::msg::ConfirmDeleteLocal{});
        EXPECT_FALSE(fs::exists(fs::path(work) / "f2"));
        for (const char* kept : {"e0", "f1", "f3", "d1"}) {
            EXPECT_TRUE(fs::exists(fs::path(work) / kept)) << kept;
        }
        // Removes e0 so the next pass starts from the same rows.
        fs::remove(fs::path(work) / "e0");
        // The Ctrl+H case leaves hidden entries shown; toggling back keeps the next pass on the
        // same listing.
        if (tab().show_hidden) {
            send(app::msg::ToggleHidden{});
        }
    }
}

TEST_F(NamedTargets, LocalDeleteOfAnEntryThatVanishedReportsItAndTouchesNothingElse) {
    local(app::pane::EntryClicked{local_row("f2")});
    send(app::msg::ShowDeleteLocal{});
    fs::remove(fs::path(work) / "f2");
    touch(fs::path(work) / "e0");
    // The relist puts e0 into the rows, so f2's old row now holds another entry that must be left
    // alone.
    local(app::pane::Refresh{});
    send(app::msg::ConfirmDeleteLocal{});
    // The dialog's own path is deleted and the failure text reported, instead of deleting whatever
    // fills the old row.
    EXPECT_EQ(tab().status, "Error: No such file or directory");
    for (const char* kept : {"e0", "f1", "f3"}) {
        EXPECT_TRUE(fs::exists(fs::path(work) / kept)) << kept;
    }
}

TEST_F(NamedTargets, RemoteDialogsAndMenuKeepTheirEntriesThroughARelist) {
    // `open` shows a dialog or menu naming an entry under REMOTE; `check` acts on it after the
    // relist has shifted every row.
    struct Case {
        const char* what;
        std::function<void()> open;
        std::function<void()> check;
    };
    const Case cases[] = {
        {"delete dialog",
         [this] {
             remote(app::pane::EntryClicked{remote_row("r1")});
             send(app::msg::ShowDeleteRemote{});
         },
         [this] {
             const auto del =
                 only_task<app::task::DeleteRemote>(send(app::msg::ConfirmDeleteRemote{}));
             // Only r1's full path is handed to the task, though after the relist its old row
             // holds r1's predecessor.
             EXPECT_EQ(del.items, (std::vector<app::task::DeleteItem>{{"/home/ann/r1", false}}));
         }},
        {"rename dialog",
         [this] {
             remote(app::pane::EntryClicked{remote_row("r1")});
             send(app::msg::ShowRenameRemote{});
             send(app::msg::RenameRemoteChanged{"renamed"});
         },
         [this] {
             const auto rename =
                 only_task<app::task::RenameRemote>(send(app::msg::ConfirmRenameRemote{}));
             EXPECT_EQ(rename.from, "/home/ann/r1");
             // The new name goes into the folder of the entry the dialog named.
             EXPECT_EQ(rename.to, "/home/ann/renamed");
         }},
        {"permissions dialog",
         [this] {
             remote(app::pane::EntryRightClicked{remote_row("r1")});
             send(app::msg::ContextAction{app::ContextMenuAction::MenuPermissions});
         },
         [this] {
             EXPECT_EQ(
                 only_task<app::task::SetPermissions>(send(app::msg::ApplyPermissions{})).path,
                 "/home/ann/r1");
         }},
        {"menu delete", [this] { remote(app::pane::EntryRightClicked{remote_row("r1")}); },
         [this] {
             send(app::msg::ContextAction{app::ContextMenuAction::MenuDelete});
             // The menu was opened on r1 before the relist; the dialog's label shows the menu
             // still names r1.
             EXPECT_EQ(std::get<app::dialog::DeleteRemote>(tab().dialog).label, "r1");
             const auto del =
                 only_task<app::task::DeleteRemote>(send(app::msg::ConfirmDeleteRemote{}));
             EXPECT_EQ(del.items, (std::vector<app::task::DeleteItem>{{"/home/ann/r1", false}}));
         }},
        {"menu copy path", [this] { remote(app::pane::EntryRightClicked{remote_row("r1")}); },
         [this] {
             EXPECT_EQ(only_task<app::task::WriteClipboard>(
                           send(app::msg::ContextAction{app::ContextMenuAction::MenuCopyPath}))
                           .text,
                       "/home/ann/r1");
         }},
        {"menu open", [this] { remote(app::pane::EntryRightClicked{remote_row("sub")}); },
         [this] {
             // Opening a folder from the menu lists that folder's path rather than the row now at
             // its old index.
             EXPECT_EQ(only_task<app::task::ListRemote>(
                           send(app::msg::ContextAction{app::ContextMenuAction::MenuOpen}))
                           .path,
                       "/home/ann/sub");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Restores the listing without "a0" so remote_row before `open` finds the rows REMOTE
        // gives.
        send(app::msg::RemoteListed{tab().tab_id, "/home/ann", REMOTE, tab().connect_attempt});
        c.open();
        remote_relisted_with_new_first_entry();
        c.check();
        // Clears the dialog and menu straight on the tab state so the next case starts with
        // neither open.
        tab().dialog = app::dialog::NoDialog{};
        tab().context_menu.reset();
    }
}

TEST_F(NamedTargets, AMenuFollowsItsRowAndClosesWhenTheRowIsGone) {
    remote(app::pane::EntryRightClicked{remote_row("r2")});
    remote_relisted_with_new_first_entry();
    ASSERT_TRUE(tab().context_menu);
    // remote_row reads the current listing, so this checks the menu's index moved with r2 to its
    // new row.
    EXPECT_EQ(tab().context_menu->index, remote_row("r2"));
    send(app::msg::RemoteListed{
        tab().tab_id, "/home/ann", {dir("sub"), file("r1")}, tab().connect_attempt});
    // A listing without r2 closes the menu instead of leaving it on whatever row holds its index.
    EXPECT_FALSE(tab().context_menu);
}

TEST_F(NamedTargets, SelectionFollowsNamesThroughARelist) {
    struct Case {
        const char* what;
        std::function<void()> change;  // runs before the relist
        std::vector<std::string> selected;
        // Expected name at the anchor after the relist, or none when the anchor's entry vanished.
        std::optional<std::string> anchor;
    };
    const Case cases[] = {
        {"a new entry moves every row",
         [this] { touch(fs::path(work) / "e0"); },
         {"f2", "f3"},
         "f3"},
        {"a selected entry vanished",
         [this] { fs::remove(fs::path(work) / "f3"); },
         {"f2"},
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* name : {"f1", "f2", "f3"}) {
            touch(fs::path(work) / name);
        }
        // fs::remove returns false without throwing when e0 is absent, so the first pass needs no
        // check.
        fs::remove(fs::path(work) / "e0");
        local(app::pane::Refresh{});
        local(app::pane::EntryClicked{local_row("f2")});
        // With Ctrl held, the second click adds f3 to the selection and moves the anchor to it.
        app.modifiers.ctrl = true;
        local(app::pane::EntryClicked{local_row("f3")});
        app.modifiers.ctrl = false;
        // Runs after selecting and before the relist, so the relist must map the selected names
        // onto the new rows.
        c.change();
        local(app::pane::Refresh{});
        EXPECT_EQ(selected_names(tab().local_entries, tab().local_selection), c.selected);
        if (c.anchor) {
            ASSERT_TRUE(tab().local_anchor);
            // The anchor is a row index, so its entry's name shows whether it followed f3 to its
            // new row.
            EXPECT_EQ(tab().local_entries[*tab().local_anchor].name, *c.anchor);
        } else {
            EXPECT_FALSE(tab().local_anchor);
        }
    }

    // Another folder starts with nothing selected and no anchor.
    local(app::pane::EntryClicked{local_row("f1")});
    // Entering d1 with f1 selected checks that a folder change drops both selection and anchor.
    local(app::pane::NavigateTo{work + "/d1"});
    EXPECT_TRUE(tab().local_selection.empty());
    EXPECT_FALSE(tab().local_anchor);
}

TEST_F(NamedTargets, AMoveAfterARelistMovesOnlyTheSelectedFile) {
    remote(app::pane::EntryClicked{remote_row("r2")});
    remote_relisted_with_new_first_entry();  // e.g. a transfer finished meanwhile
    // F6 moves the selected remote entry to the local side; it must pick r2 by name, not the row
    // now holding r1.
    const auto move = only_task<app::task::Transfer>(key(app::key::Named{app::NamedKey::F6}));
    ASSERT_EQ(move.items.size(), 1u);
    EXPECT_EQ(move.items[0].remote_path, "/home/ann/r2");
    EXPECT_EQ(move.kind, session::TransferKind::MoveToLocal);
}

TEST_F(NamedTargets, OnlyRowsTheFilterShowsAreSelected) {
    touch(fs::path(work) / "app.log");
    local(app::pane::Refresh{});
    local(app::pane::FilterChanged{"log"});
    // Ctrl+A selects only the rows the "log" filter shows, so f1 to f3 and d1 stay out.
    key(app::key::Character{"a"}, {.ctrl = true});
    EXPECT_EQ(selected_names(tab().local_entries, tab().local_selection),
              std::vector<std::string>{"app.log"});
    // F8 opens the local delete dialog for the selection, whose entries must match it.
    key(app::key::Named{app::NamedKey::F8});
    const auto& del = std::get<app::dialog::DeleteLocal>(tab().dialog);
    EXPECT_EQ(del.entries, (std::vector<app::EntryRef>{{work + "/app.log", "app.log", false}}));
    // Closed straight on the state so the next steps start without a dialog.
    tab().dialog = app::dialog::NoDialog{};

    // A Shift range skips the rows in between that the filter hides.
    local(app::pane::FilterChanged{"f"});
    local(app::pane::EntryClicked{local_row("f1")});
    app.modifiers.shift = true;
    local(app::pane::EntryClicked{local_row("f3")});
    app.modifiers.shift = false;
    EXPECT_EQ(selected_names(tab().local_entries, tab().local_selection),
              (std::vector<std::string>{"f1", "f2", "f3"}));
    // Under filter "3" only f3 shows; the Shift range from f3 to the hidden d1 spans the hidden
    // files between them, yet only f3 ends up selected.
    local(app::pane::FilterChanged{"3"});
    local(app::pane::EntryClicked{local_row("f3")});
    app.modifiers.shift = true;
    local(app::pane::EntryClicked{local_row("d1")});
    app.modifiers.shift = false;
    EXPECT_EQ(selected_names(tab().local_entries, tab().local_selection),
              std::vector<std::string>{"f3"});

    // Arrow keys step over hidden rows.
    local(app::pane::FilterChanged{"f"});
    local(app::pane::EntryClicked{local_row("f1")});
    // With filter "f", d1 and app.log are hidden, so one step up from f1 lands on "..", which
    // stays shown.
    key(app::key::Named{app::NamedKey::ArrowUp});
    EXPECT_EQ(selected_names(tab().local_entries, tab().local_selection),
              std::vector<std::string>{".."});
}

TEST_F(NamedTargets, ARemoteFolderChangesOnlyWhenItsListingArrives) {
    struct Case {
        const char* what;
        std::function<std::vector<app::Task>()> go;
        std::string target;
    };
    const Case cases[] = {
        {"up", [this] { return remote(app::pane::GoUp{}); }, "/home"},
        {"breadcrumb", [this] { return remote(app::pane::NavigateTo{"/root"}); }, "/root"},
        {"double click",
         [this] {
             remote(app::pane::EntryClicked{remote_row("sub")});
             // The second click on the same row acts as the double click that opens "sub".
             return remote(app::pane::EntryClicked{remote_row("sub")});
         },
         "/home/ann/sub"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto tasks = c.go();
        EXPECT_EQ(only_task<app::task::ListRemote>(tasks).path, c.target);
        // A failure for the current attempt leaves the shown folder and the snapshot at /home/ann,
        // as nothing was listed at the target yet.
        send(app::msg::ListFailed{tab().tab_id, "Permission denied", tab().connect_attempt});
        EXPECT_EQ(tab().status, "Error: Permission denied");
        EXPECT_EQ(tab().remote_path, "/home/ann");
        ASSERT_TRUE(app::session_snapshot(app).tabs[0].server);
        EXPECT_EQ(app::session_snapshot(app).tabs[0].server->remote_path, "/home/ann");
        send(app::msg::ShowNewRemoteDir{});
        send(app::msg::NewRemoteDirNameChanged{"x"});
        // A new folder goes into the folder still shown, not the one whose listing failed.
        EXPECT_EQ(only_task<app::task::MakeRemoteDir>(send(app::msg::CreateRemoteDir{})).path,
                  "/home/ann/x");
        tab().remote_selection = {remote_row("r1")};
        send(app::msg::ShowDeleteRemote{});
        EXPECT_EQ(only_task<app::task::DeleteRemote>(send(app::msg::ConfirmDeleteRemote{})).items,
                  (std::vector<app::task::DeleteItem>{{"/home/ann/r1", false}}));
    }
    // Only once a listing for /home arrives does the tab's folder become /home.
    send(app::msg::RemoteListed{tab().tab_id, "/home", {dir("ann")}, tab().connect_attempt});
    EXPECT_EQ(tab().remote_path, "/home");
}

TEST_F(NamedTargets, ConnectResultsOfASupersededAttemptAreDropped) {
    const auto first = only_task<app::task::Connect>(form(app::form::Connect{}));
    const auto second = only_task<app::task::Connect>(form(app::form::Connect{}));
    // The second Connect starts a new attempt, which makes every result of the first stale.
    ASSERT_NE(first.attempt, second.attempt);
    const std::uint64_t id = tab().tab_id;

    // The earlier attempt succeeds late: its session is closed, the tab keeps waiting.
    const auto stale = fake_session();
    EXPECT_EQ(only_task<app::task::CloseSession>(
                  send(app::msg::SessionOpened{id, stale, "/old", {file("old")}, first.attempt})),
              (app::task::CloseSession{stale, std::nullopt}));
    // Still Connecting because the second attempt has not answered, and the stale session is
    // handed straight back to be closed.
    EXPECT_EQ(tab().connection_state, app::ConnectionState::Connecting);
    EXPECT_EQ(tab().session, session);
    EXPECT_EQ(tab().remote_path, "/home/ann");

    // The current attempt connects and closes the session it replaces off the loop thread.
    const auto fresh = fake_session();
    const auto tasks = send(app::msg::SessionOpened{id, fresh, "/srv", {}, second.attempt});
    // Exactly one CloseSession, for the fixture's session that the fresh one replaces.
    EXPECT_EQ(
        tasks_of<app::task::CloseSession>(tasks),
        std::vector<app::task::CloseSession>{(app::task::CloseSession{session, std::nullopt})});
    EXPECT_EQ(tab().session, fresh);
    EXPECT_EQ(tab().remote_path, "/srv");

    // A late failure of the first attempt leaves the connected tab alone.
    send(app::msg::ConnectFailed{id, "Connection refused", first.attempt});
    EXPECT_EQ(tab().connection_state, app::ConnectionState::Connected);
    EXPECT_EQ(tab().status, "Connected to example.org");

    // A connect still under way when the user disconnects ends with the disconnect.
    const auto pending = only_task<app::task::Connect>(form(app::form::Connect{}));
    send(app::msg::Disconnect{});
    const auto late = fake_session();
    EXPECT_EQ(only_task<app::task::CloseSession>(
                  send(app::msg::SessionOpened{id, late, "/x", {}, pending.attempt})),
              (app::task::CloseSession{late, std::nullopt}));
    send(app::msg::ConnectFailed{id, "timeout", pending.attempt});
    // The disconnect ended the pending attempt, so its late session is closed and its failure
    // leaves the status as the disconnect set it.
    EXPECT_EQ(tab().connection_state, app::ConnectionState::Disconnected);
    EXPECT_EQ(tab().status, "Disconnecting...");
}

// Listings and operations answer for the session that made them: once the tab reconnected
// (here to another server), a late result of the earlier session is dropped.
TEST_F(NamedTargets, ListingResultsOfAnEarlierSessionAreDropped) {
    const std::uint64_t id = tab().tab_id;
    const std::uint64_t old_attempt = tab().connect_attempt;
    struct Started {
        const char* what;
        std::uint64_t attempt;
    };
    // Both requests carry the attempt of the session that started them, which is what later marks
    // their answers stale.
    const Started started[] = {
        {"refresh", only_task<app::task::ListRemote>(remote(app::pane::Refresh{})).attempt},
        {"home", only_task<app::task::RemoteHome>(remote(app::pane::GoHome{})).attempt},
    };
    for (const Started& s : started) {
        EXPECT_EQ(s.attempt, old_attempt) << s.what;
    }

    send(app::msg::Disconnect{});
    connect("other.example", "bob", {file("bobs")});
    ASSERT_NE(tab().connect_attempt, old_attempt);
    // Taken after the reconnect so each stale message below can be shown to leave it unchanged.
    const std::string status = tab().status;

    const app::Message stale[] = {
        app::msg::RemoteListed{id, "/home/ann", {file("r1"), file("anns")}, old_attempt},
        app::msg::ListFailed{id, "Permission denied", old_attempt},
        app::msg::OperationFailed{id, "No such file", old_attempt},
    };
    for (const app::Message& m : stale) {
        send(m);
        EXPECT_EQ(tab().remote_path, "/home/bob");
        // row_of gives -1 for a name not listed, so ann's stale listing must not have replaced
        // bob's entries.
        EXPECT_EQ(row_of(tab().remote_entries, "anns"), -1);
        EXPECT_GE(row_of(tab().remote_entries, "bobs"), 0);
        EXPECT_EQ(tab().status, status);
    }

    // The current session's own results still land.
    send(app::msg::RemoteListed{id, "/srv", {file("new")}, tab().connect_attempt});
    EXPECT_EQ(tab().remote_path, "/srv");
    send(app::msg::ListFailed{id, "Permission denied", tab().connect_attempt});
    EXPECT_EQ(tab().status, "Error: Permission denied");
}

}  // namespace
}  // namespace tidewell::testing
