/*
 * Tests the file pane of each side of a tab and the context menu a row can open. Panes are built
 * the way the app builds them, through file_pane_input and then file_pane_view. Tests then read
 * the single FileList inside, whose rows are produced on demand by index instead of being built as
 * elements. A row number in the list is a position among the shown rows, while the messages a row
 * raises carry indices into the tab's full entry list.
 */
#include "ui/app/views/file_pane_view.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "tests/app/view_fixtures.hpp"
#include "tests/app/view_query.hpp"

namespace tidewell::app {
namespace {

using namespace view_query;
using namespace view_fixtures;

// The pane of one side of a tab.
Element pane_of(const Tab& tab, PaneSide side) {
    return file_pane_view(file_pane_input(tab, side));
}

// Takes the first FileList of the pane by value. at() throws if the pane has none, which gtest
// reports as a failure.
FileList list_of(const Element& pane) {
    return *all<FileList>(pane).at(0);
}

// Reads the first cell, the name, of every row the list shows, in shown order.
std::vector<std::string> shown_names(const FileList& list) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < list.row_count; ++i) {
        names.push_back(list.row(i).cells.at(0));
    }
    return names;
}

// Each case pairs a remote path with the breadcrumb buttons it yields, as label and target.
// Repeated and trailing slashes are dropped, each label ends in '/', and each target is the path
// up to that part. A backslash is not a separator, so "C:\Users\me" is one part under the root.
TEST(FilePaneView, BreadcrumbNavigatesToEachPrefix) {
    struct Case {
        std::string path;
        std::vector<std::pair<std::string, std::string>> crumbs;  // label, target
    };
    const Case cases[] = {
        {"/", {{"/", "/"}}},
        {"/home/user", {{"/", "/"}, {"home/", "/home"}, {"user/", "/home/user"}}},
        {"//srv//data/", {{"/", "/"}, {"srv/", "/srv"}, {"data/", "/srv/data"}}},
        {"C:\\Users\\me", {{"/", "/"}, {"C:\\Users\\me/", "/C:\\Users\\me"}}},
    };
    for (const Case& c : cases) {
        Tab tab;
        tab.remote_path = c.path;
        std::vector<std::pair<std::string, std::string>> crumbs;
        const Element pane = pane_of(tab, PaneSide::Remote);
        // Only buttons that send a RemotePane NavigateTo count as crumbs. The pane's other buttons
        // are skipped.
        for (const Button* b : all<Button>(pane)) {
            if (const auto* remote = std::get_if<msg::RemotePane>(&*b->on_press)) {
                if (const auto* nav = std::get_if<pane::NavigateTo>(&remote->message)) {
                    crumbs.emplace_back(label_of(*b), nav->path);
                }
            }
        }
        EXPECT_EQ(crumbs, c.crumbs) << c.path;
    }
}

// Local controls send LocalPane messages and remote ones send RemotePane messages. With no remote
// filter set, a list press passes its row number through unchanged as the entry index.
TEST(FilePaneView, ControlsRaiseMessagesOfTheirSide) {
    Tab tab = connected_tab();
    tab.local_filter = "do";
    Element local = pane_of(tab, PaneSide::Local);
    EXPECT_EQ(press_of(local, "Up"), Message{msg::LocalPane{pane::GoUp{}}});
    EXPECT_EQ(press_of(local, "Home"), Message{msg::LocalPane{pane::GoHome{}}});
    EXPECT_EQ(press_of(local, "Refresh"), Message{msg::LocalPane{pane::Refresh{}}});
    const TextInput* filter = find_input(local, "Filter...");
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter->value, "do");
    EXPECT_EQ(filter->on_change("doc"), Message{msg::LocalPane{pane::FilterChanged{"doc"}}});

    Element remote = pane_of(tab, PaneSide::Remote);
    EXPECT_TRUE(has_text(remote, "Remote"));
    EXPECT_EQ(press_of(remote, "Up"), Message{msg::RemotePane{pane::GoUp{}}});
    const FileList list = list_of(remote);
    EXPECT_EQ(list.on_press(2), Message{msg::RemotePane{pane::EntryClicked{2}}});
    EXPECT_EQ(list.on_right_press(1), Message{msg::RemotePane{pane::EntryRightClicked{1}}});
}

// The active pane looks focused and its list holds the keyboard; a press on a pane outside
// its controls makes it the active one.
TEST(FilePaneView, FocusedPaneHasTheFocusedStyleAndTheKeyboard) {
    Tab tab = connected_tab();
    tab.active_pane = PaneSide::Remote;
    const Element remote = pane_of(tab, PaneSide::Remote);
    const Element local = pane_of(tab, PaneSide::Local);
    // The pane's root is a MouseArea wrapping a Container, and the Container's style role marks
    // which side is active.
    EXPECT_EQ(remote.as<MouseArea>().content->as<Container>().style, ui::StyleRole::FocusedPane);
    EXPECT_EQ(local.as<MouseArea>().content->as<Container>().style, ui::StyleRole::PlainPane);
    EXPECT_TRUE(list_of(remote).active);
    EXPECT_FALSE(list_of(local).active);
    EXPECT_EQ(remote.as<MouseArea>().on_press, Message{msg::RemotePane{pane::Activate{}}});
    EXPECT_EQ(local.as<MouseArea>().on_press, Message{msg::LocalPane{pane::Activate{}}});
}

// The column headers and the rows are two items of the pane's column, spaced like the rest.
TEST(FilePaneView, RowsSitOnePaneSpacingBelowTheColumnHeaders) {
    // An empty Tab is enough, because only layout numbers are checked. The list's header_gap must
    // equal the outer column's spacing, 6.
    const Element pane = pane_of(Tab{}, PaneSide::Local);
    const auto columns = all<Column>(pane);
    ASSERT_FALSE(columns.empty());
    EXPECT_EQ(columns.front()->spacing, 6);
    EXPECT_EQ(list_of(pane).header_gap, 6);
}

// Only the sort column's label gains a marker, '^' when ascending and 'v' when descending. Headers
// send SortBy for their own column whatever the current sort, as checked on Perms and Modified.
TEST(FilePaneView, HeaderMarksTheSortColumnAndRaisesSortBy) {
    struct Case {
        helpers::SortColumn column;
        bool ascending;
        std::vector<std::string> labels;
    };
    const Case cases[] = {
        {helpers::SortColumn::Name, true, {"Name ^", "Perms", "Size", "Modified"}},
        {helpers::SortColumn::Size, false, {"Name", "Perms", "Size v", "Modified"}},
        {helpers::SortColumn::Permissions, true, {"Name", "Perms ^", "Size", "Modified"}},
        {helpers::SortColumn::Modified, false, {"Name", "Perms", "Size", "Modified v"}},
    };
    for (const Case& c : cases) {
        Tab tab;
        tab.sort_column = c.column;
        tab.sort_ascending = c.ascending;
        const FileList list = list_of(pane_of(tab, PaneSide::Local));
        std::vector<std::string> labels;
        for (const FileListColumn& column : list.columns) {
            labels.push_back(column.label);
        }
        EXPECT_EQ(labels, c.labels);
        EXPECT_EQ(list.columns[1].on_press,
                  Message{msg::LocalPane{pane::SortBy{helpers::SortColumn::Permissions}}});
        EXPECT_EQ(list.columns[3].on_press,
                  Message{msg::LocalPane{pane::SortBy{helpers::SortColumn::Modified}}});
    }
}

// The filter matches names by case-insensitive substring, and ".." is kept even when nothing else
// matches. Entries 2, 3 and 5 match "DOC", so the shown entries are 0, 2, 3 and 5. Row 3 sends
// index 5, row 1 sends index 2, and selection {5} marks row 3, where the cursor also sits.
TEST(FilePaneView, FilterKeepsParentAndMapsRowsToFullListIndices) {
    Tab tab;
    tab.local_entries = {parent_entry(), file("readme"), file("mydoc.txt"),
                         dir("Docs"),    file("x"),      file("DOCUMENT.pdf")};
    tab.local_filter = "DOC";
    tab.local_selection = {5};
    const FileList list = list_of(pane_of(tab, PaneSide::Local));
    EXPECT_EQ(shown_names(list),
              (std::vector<std::string>{"..", "mydoc.txt", "Docs", "DOCUMENT.pdf"}));
    EXPECT_EQ(list.on_press(3), Message{msg::LocalPane{pane::EntryClicked{5}}});
    EXPECT_EQ(list.on_right_press(1), Message{msg::LocalPane{pane::EntryRightClicked{2}}});
    EXPECT_TRUE(list.row(3).selected);
    EXPECT_EQ(list.cursor, 3u);

    tab.local_filter = "nothing matches";
    EXPECT_EQ(shown_names(list_of(pane_of(tab, PaneSide::Local))),
              (std::vector<std::string>{".."}));
}

// Case folding covers non-ASCII letters, so "ärg" matches "ÄRGER.txt".
TEST(FilePaneView, FilterLowerCasesBeyondAscii) {
    Tab tab;
    tab.local_entries = {parent_entry(), file("ÄRGER.txt"), file("other")};
    tab.local_filter = "ärg";
    EXPECT_EQ(shown_names(list_of(pane_of(tab, PaneSide::Local))),
              (std::vector<std::string>{"..", "ÄRGER.txt"}));
}

TEST(FilePaneView, RowsStripeByShownPositionAndSelectionWins) {
    // Each look is selected ("S"), striped ("-") or plain (" ").
    const auto looks = [](const FileList& list) {
        std::string out;
        for (std::size_t i = 0; i < list.row_count; ++i) {
            const ui::FileListRow row = list.row(i);
            out += row.selected ? 'S' : (row.striped ? '-' : ' ');
        }
        return out;
    };
    // With no filter, stripes fall on even positions 0, 2 and 4, and selection {3} marks row 3.
    Tab tab;
    tab.local_entries = {parent_entry(), file("a1"), file("zz"), file("a2"), file("a3")};
    tab.local_selection = {3};
    EXPECT_EQ(looks(list_of(pane_of(tab, PaneSide::Local))), "- -S-");

    // Filtered, the stripes follow the shown rows: "a2" (index 3) is the third row shown.
    tab.local_selection = {};
    // Filter "a" shows "..", "a1", "a2" and "a3" (entries 0, 1, 3 and 4), so the stripes land on
    // shown positions 0 and 2, not on entry indices.
    tab.local_filter = "a";
    EXPECT_EQ(looks(list_of(pane_of(tab, PaneSide::Local))), "- - ");
}

// A directory row shows a Folder icon and DIR in the size cell. Its permissions and modified cells
// are blank because dir() leaves those fields empty.
TEST(FilePaneView, RowCellsShowDirAndRowSizes) {
    const ui::FileListRow dir_row = file_row_view(dir("docs"), false, false);
    EXPECT_EQ(dir_row.icon, ui::IconKind::Folder);
    EXPECT_EQ(dir_row.cells, (std::vector<std::string>{"docs", "", "DIR", ""}));

    // 2^50 bytes is exactly 1024 TB. Since it shows as "1024.0 TB", TB is the largest unit used,
    // with one decimal place.
    const ui::FileListRow huge = file_row_view(file("big.iso", 1ull << 50), true, false);
    EXPECT_EQ(huge.icon, ui::IconKind::File);
    EXPECT_EQ(huge.cells,
              (std::vector<std::string>{"big.iso", "rw-r--r--", "1024.0 TB", "2024-03-09 14:05"}));
    EXPECT_TRUE(huge.selected);
}

// The listing has 100001 entries, yet the pane holds fewer than 20 buttons, so rows are not built
// as elements. Row 100000 is file99999 because ".." sits at row 0, and the selection puts the
// cursor on entry 99999.
TEST(FilePaneView, LargeListingIsDescribedWithoutBuildingRows) {
    Tab tab;
    tab.remote_entries.reserve(100001);
    tab.remote_entries.push_back(parent_entry());
    for (int i = 0; i < 100000; ++i) {
        tab.remote_entries.push_back(file("file" + std::to_string(i), 10));
    }
    tab.remote_selection = {99999};
    tab.remote_anchor = 99999;
    Element pane = pane_of(tab, PaneSide::Remote);
    EXPECT_LT(count<Button>(pane), 20u);
    const FileList list = list_of(pane);
    EXPECT_EQ(list.row_count, 100001u);
    EXPECT_EQ(list.cursor, 99999u);
    EXPECT_EQ(list.row(100000).cells[0], "file99999");

    // The rows belong to the tree, not to the tab that may change before the next tree.
    tab.remote_entries.clear();
    // shrink_to_fit releases the tab's old storage, so a list that still pointed into it would
    // read freed memory instead of passing by chance. Row 99999 must still be file99998 and still
    // be selected.
    tab.remote_entries.shrink_to_fit();
    EXPECT_EQ(list.row(99999).cells[0], "file99998");
    EXPECT_TRUE(list.row(99999).selected);
}

// A redraw may reuse the rows of the previous tree; any change to what a row shows, or to
// which rows are shown, must still reach the next tree.
TEST(FilePaneView, EveryChangeReachesTheNextTreeOfAnUnchangedLookingPane) {
    // Builds the rows the list must show straight from the tab: shown indices from the filter,
    // selection by full index, and stripes by shown position.
    const auto expected_rows = [](const Tab& tab) {
        std::vector<ui::FileListRow> rows;
        const std::vector<std::size_t> shown = visible_rows(tab.remote_entries, tab.remote_filter);
        for (std::size_t position = 0; position < shown.size(); ++position) {
            const std::size_t index = shown[position];
            rows.push_back(file_row_view(tab.remote_entries[index],
                                         tab.remote_selection.contains(index), position % 2 == 0));
        }
        return rows;
    };
    const auto actual_rows = [](const FileList& list) {
        std::vector<ui::FileListRow> rows;
        for (std::size_t i = 0; i < list.row_count; ++i) {
            rows.push_back(list.row(i));
        }
        return rows;
    };
    // Each change is applied on top of the ones before it. Several keep the row count and the name
    // lengths the same, so only a change of content distinguishes them from the previous tree.
    const std::vector<std::pair<const char*, std::function<void(Tab&)>>> changes = {
        {"nothing", [](Tab&) {}},
        {"name of the same length", [](Tab& t) { t.remote_entries[2].name = "b.txT"; }},
        {"size", [](Tab& t) { t.remote_entries[2].size = 4097; }},
        {"permissions", [](Tab& t) { t.remote_entries[2].permissions = "rwx------"; }},
        {"modified", [](Tab& t) { t.remote_entries[2].modified = "2024-03-09 14:06"; }},
        {"file becomes folder", [](Tab& t) { t.remote_entries[3].is_dir = true; }},
        {"selection",
         [](Tab& t) {
             t.remote_selection = {1, 3};
         }},
        {"selection of a hidden row", [](Tab& t) { t.remote_selection = {2}; }},
        {"filter", [](Tab& t) { t.remote_filter = "TXT"; }},
        {"filter cleared", [](Tab& t) { t.remote_filter.clear(); }},
        {"order", [](Tab& t) { std::swap(t.remote_entries[1], t.remote_entries[3]); }},
        {"one more", [](Tab& t) { t.remote_entries.push_back(file("z.bin")); }},
        {"one fewer", [](Tab& t) { t.remote_entries.pop_back(); }},
        {"other folder",
         [](Tab& t) {
             t.remote_entries = {parent_entry(), dir("x")};
         }},
        {"empty", [](Tab& t) { t.remote_entries.clear(); }},
    };
    Tab tab;
    tab.remote_entries = {parent_entry(), dir("docs"), file("a.txt", 4096), file("c.txt")};
    std::vector<FileList> trees;  // earlier trees stay alive, as the window's last one does
    for (const auto& [what, change] : changes) {
        change(tab);
        trees.push_back(list_of(pane_of(tab, PaneSide::Remote)));
        const FileList& list = trees.back();
        EXPECT_EQ(actual_rows(list), expected_rows(tab)) << what;
        // With more than one row, the last row must send the full index of the last shown entry,
        // which under a filter differs from the row number.
        if (list.row_count > 1) {
            const std::size_t last = list.row_count - 1;
            EXPECT_EQ(list.on_press(last),
                      Message{msg::RemotePane{pane::EntryClicked{
                          visible_rows(tab.remote_entries, tab.remote_filter).back()}}})
                << what;
        }
    }
    // A tree keeps showing what it was made from, whatever came after it.
    ASSERT_EQ(actual_rows(trees.front()).size(), 4u);
    // The first tree, made before any change, still shows "a.txt" at row 2, although the tab's
    // entries were later renamed, reordered, cleared and replaced.
    EXPECT_EQ(actual_rows(trees.front())[2].cells.at(0), "a.txt");
}

// ---- Context menu ----------------------------------------------------------------------

std::vector<std::pair<std::string, ContextMenuAction>> menu_items(const Element& menu) {
    // Keeps only buttons that send a ContextAction, which leaves out the close button. Labels keep
    // their padding spaces, which align the shortcut keys.
    std::vector<std::pair<std::string, ContextMenuAction>> items;
    for (const Button* b : all<Button>(menu)) {
        if (const auto* action = std::get_if<msg::ContextAction>(&*b->on_press)) {
            items.emplace_back(label_of(*b), action->action);
        }
    }
    return items;
}

// Row 0 is ".." and offers only the folder-wide actions. Other rows add item actions by side: the
// remote side gets Open, Download and Permissions, the local side gets Upload, and both get
// Rename, Delete and Copy Path.
TEST(ContextMenuView, ItemsDependOnSideAndRow) {
    using A = ContextMenuAction;
    struct Case {
        PaneSide side;
        std::size_t row;
        std::string header;
        std::vector<std::pair<std::string, ContextMenuAction>> items;
    };
    const Case cases[] = {
        {PaneSide::Remote,
         0,
         " ..",
         {{"New Directory F7", A::MenuNewDirectory}, {"Refresh       F5", A::MenuRefresh}}},
        {PaneSide::Local,
         0,
         " ..",
         {{"New Directory F7", A::MenuNewDirectory}, {"Refresh       F5", A::MenuRefresh}}},
        {PaneSide::Remote,
         1,
         " docs",
         {{"Open", A::MenuOpen},
          {" Download", A::MenuDownload},
          {"Rename        F2", A::MenuRename},
          {"Delete       Del", A::MenuDelete},
          {"New Directory F7", A::MenuNewDirectory},
          {"Refresh       F5", A::MenuRefresh},
          {"Copy Path", A::MenuCopyPath},
          {"Permissions", A::MenuPermissions}}},
        {PaneSide::Local,
         2,
         " a.txt",
         {{" Upload", A::MenuUpload},
          {"Rename        F2", A::MenuRename},
          {"Delete       Del", A::MenuDelete},
          {"New Directory F7", A::MenuNewDirectory},
          {"Refresh       F5", A::MenuRefresh},
          {"Copy Path", A::MenuCopyPath}}},
    };
    for (const Case& c : cases) {
        Tab tab = connected_tab();
        // The menu names its row from the tab's current entries by side and index. entry and
        // selected are left empty, so the header comes from the listing, as " docs" and " a.txt"
        // show.
        tab.context_menu = ContextMenu{.side = c.side, .index = c.row, .entry = {}, .selected = {}};
        const std::optional<Element> menu = context_menu_view(tab);
        ASSERT_TRUE(menu);
        EXPECT_TRUE(has_text(*menu, c.header));
        EXPECT_EQ(menu_items(*menu), c.items) << c.header;
        EXPECT_EQ(press_of(*menu, "Close menu"), Message{msg::CloseContextMenu{}});
        // The menu's layer covers the window: a press of either button outside closes it.
        const MouseArea& outside = menu->as<Stack>().layers.back().as<MouseArea>();
        EXPECT_EQ(outside.on_press, Message{msg::CloseContextMenu{}});
        EXPECT_EQ(outside.on_right_press, Message{msg::CloseContextMenu{}});
        // Rules separate groups of items: one on the ".." menu and two when row actions are
        // present.
        EXPECT_EQ(count<ui::Rule>(*menu), c.row == 0 ? 1u : 2u);
    }
}

// Without a recorded menu nothing is shown. Index 3 is past the connected tab's three remote
// entries, so that gives no menu either.
TEST(ContextMenuView, NoMenuWithoutARecordedRow) {
    Tab tab = connected_tab();
    EXPECT_FALSE(context_menu_view(tab));
    tab.context_menu =
        ContextMenu{.side = PaneSide::Remote, .index = 3, .entry = {}, .selected = {}};
    EXPECT_FALSE(context_menu_view(tab));
}

}  // namespace
}  // namespace tidewell::app
