/*
 * Tests the modal dialogs' views and the permission helpers they use. dialog_view turns a Dialog
 * value into an optional element and returns nothing for states without modal content. For the
 * rest, tests read the title as the first text of the tree, then check inputs by placeholder and
 * buttons by label or by what they send.
 */
#include "ui/app/views/dialogs_view.hpp"

#include <gtest/gtest.h>

#include "tests/app/view_query.hpp"

namespace tidewell::app {
namespace {

using namespace view_query;

// An octal string maps to its preview. Leading zeros and one leading '+' are accepted. Bits above
// the last nine are dropped, so the 4 of 4755 vanishes and 37777777777 (all 32 bits) shows
// rwxrwxrwx. "0" shows an empty preview rather than dashes. Empty input, digits above 7, other
// signs, spaces, and 40000000000 (one past 32 bits) are invalid.
TEST(DialogsView, OctalPreview) {
    const std::pair<std::string, std::string> cases[] = {
        {"755", "Preview: rwxr-xr-x"},
        {"0755", "Preview: rwxr-xr-x"},
        {"+644", "Preview: rw-r--r--"},
        {"4755", "Preview: rwxr-xr-x"},
        {"0", "Preview: "},
        {"37777777777", "Preview: rwxrwxrwx"},
        {"", "Preview: invalid"},
        {"8", "Preview: invalid"},
        {"-1", "Preview: invalid"},
        {" 755", "Preview: invalid"},
        {"755 ", "Preview: invalid"},
        {"+", "Preview: invalid"},
        {"-", "Preview: invalid"},
        {"++7", "Preview: invalid"},
        {"40000000000", "Preview: invalid"},
    };
    for (const auto& [octal, preview] : cases) {
        EXPECT_EQ(permissions_preview(octal), preview) << '"' << octal << '"';
    }
}

// The title keeps only what follows the last slash, so a path ending in a slash gives an empty
// name after "Permissions: ".
TEST(DialogsView, PermissionsDialog) {
    const std::pair<std::string, std::string> titles[] = {
        {"/home/user/notes.txt", "Permissions: notes.txt"},
        {"notes.txt", "Permissions: notes.txt"},
        {"/srv/dir/", "Permissions: "},
    };
    for (const auto& [path, title] : titles) {
        EXPECT_EQ(permissions_title(path), title);
    }

    // 640 previews as rw-r-----: 6 is rw-, 4 is r-- and 0 is ---.
    const auto view = dialog_view(dialog::PermissionsDialog{"/home/user/notes.txt", "640"});
    ASSERT_TRUE(view);
    EXPECT_EQ(texts(*view)[0], "Permissions: notes.txt");
    EXPECT_TRUE(has_text(*view, "Preview: rw-r-----"));
    const TextInput* input = find_input(*view, "Octal (e.g. 755)");
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->value, "640");
    EXPECT_EQ(input->on_change("6"), Message{msg::PermissionsChanged{"6"}});
    // Enter in the field applies, the same as the Apply button, and the field takes focus when the
    // dialog opens.
    EXPECT_EQ(*input->on_submit, Message{msg::ApplyPermissions{}});
    EXPECT_TRUE(input->focus_on_open);
    // Buttons come in the order Cancel, then the confirming one.
    EXPECT_EQ(button_labels(*view), (std::vector<std::string>{"Cancel", "Apply"}));
    EXPECT_EQ(press_of(*view, "Cancel"), Message{msg::CancelPermissions{}});
}

// Every one-field dialog follows the same pattern, so the cases differ only in title, placeholder,
// value, confirm label and messages.
TEST(DialogsView, InputDialogsEditAndConfirm) {
    struct Case {
        Dialog dialog;
        std::string title;
        std::string placeholder;
        std::string value;
        Message changed;  // for the edit "typed"
        Message confirm;
        Message cancel;
        std::string confirm_label;
    };
    // Rename titles quote the old name as is, without escaping its inner quotes. The input shows
    // the dialog's second field, the new name, which is empty for the remote case and "b.txt" for
    // the local one.
    const Case cases[] = {
        {dialog::NewRemoteDir{"new"}, "New Directory", "Directory name", "new",
         msg::NewRemoteDirNameChanged{"typed"}, msg::CreateRemoteDir{}, msg::CancelNewRemoteDir{},
         "Create"},
        {dialog::RenameRemote{"say \"hi\".txt", "", "/srv"}, "Rename \"say \"hi\".txt\"",
         "New name", "", msg::RenameRemoteChanged{"typed"}, msg::ConfirmRenameRemote{},
         msg::CancelRenameRemote{}, "Rename"},
        {dialog::NewLocalDir{"d"}, "New Local Directory", "Directory name", "d",
         msg::NewLocalDirNameChanged{"typed"}, msg::CreateLocalDir{}, msg::CancelNewLocalDir{},
         "Create"},
        {dialog::RenameLocal{"a.txt", "b.txt", "/home"}, "Rename Local \"a.txt\"", "New name",
         "b.txt", msg::RenameLocalChanged{"typed"}, msg::ConfirmRenameLocal{},
         msg::CancelRenameLocal{}, "Rename"},
        {dialog::SaveConnectionDialog{"me@host"}, "Save Connection", "Profile name", "me@host",
         msg::SaveConnectionNameChanged{"typed"}, msg::ConfirmSaveConnection{},
         msg::CancelSaveConnection{}, "Save"},
    };
    for (const Case& c : cases) {
        const auto view = dialog_view(c.dialog);
        ASSERT_TRUE(view) << c.title;
        EXPECT_EQ(texts(*view)[0], c.title);
        // Each title has size 16, the same as in the wrapping test below.
        EXPECT_EQ(text(*view, c.title).size, 16);
        const TextInput* input = find_input(*view, c.placeholder);
        ASSERT_NE(input, nullptr) << c.title;
        EXPECT_EQ(input->value, c.value);
        EXPECT_EQ(input->on_change("typed"), c.changed);
        EXPECT_EQ(*input->on_submit, c.confirm);
        EXPECT_TRUE(input->focus_on_open) << c.title;
        EXPECT_EQ(button_labels(*view), (std::vector<std::string>{"Cancel", c.confirm_label}));
        EXPECT_EQ(press_of(*view, c.confirm_label), c.confirm);
        EXPECT_EQ(press_of(*view, "Cancel"), c.cancel);
    }
}

// A long name makes a long title: it wraps within the dialog's width instead of being cut off.
TEST(DialogsView, TitlesWrapSoLongNamesShowWhole) {
    // Each dialog's title embeds this 120-character name, except NewRemoteDir, whose title is
    // fixed. All titles must still be set to wrap.
    const std::string name(120, 'n');
    const Dialog dialogs[] = {
        dialog::RenameRemote{name, name, "/srv"},
        dialog::RenameLocal{name, name, "/home"},
        dialog::PermissionsDialog{"/srv/" + name, "644"},
        dialog::DeleteLocal{name, {}},
        dialog::NewRemoteDir{""},
        dialog::SaveConnectionDialog{name},
    };
    for (const Dialog& d : dialogs) {
        const auto view = dialog_view(d);
        ASSERT_TRUE(view);
        // The title is taken as the first text of the tree, as in the tests above.
        const std::string title = texts(*view)[0];
        EXPECT_TRUE(text(*view, title).wrap) << title;
        EXPECT_EQ(text(*view, title).size, 16) << title;
    }
}

// Delete dialogs ask a question and have no input. The question quotes the label given, a count
// such as "3 items" or a name, again without escaping.
TEST(DialogsView, DeleteDialogsAsk) {
    const auto remote = dialog_view(dialog::DeleteRemote{"3 items", {}});
    ASSERT_TRUE(remote);
    EXPECT_EQ(texts(*remote)[0], "Delete");
    EXPECT_TRUE(has_text(*remote, "Delete \"3 items\"?"));
    EXPECT_EQ(count<TextInput>(*remote), 0u);
    EXPECT_EQ(press_of(*remote, "Delete"), Message{msg::ConfirmDeleteRemote{}});
    EXPECT_EQ(press_of(*remote, "Cancel"), Message{msg::CancelDeleteRemote{}});

    const auto local = dialog_view(dialog::DeleteLocal{"a\"b", {}});
    ASSERT_TRUE(local);
    EXPECT_EQ(texts(*local)[0], "Delete Local");
    EXPECT_TRUE(has_text(*local, "Delete \"a\"b\"?"));
    EXPECT_EQ(press_of(*local, "Delete"), Message{msg::ConfirmDeleteLocal{}});
}

// These states produce no dialog view, meaning an empty optional rather than an empty element.
TEST(DialogsView, CardsAndNoDialogHaveNoDialogContent) {
    EXPECT_FALSE(dialog_view(dialog::NoDialog{}));
    EXPECT_FALSE(dialog_view(dialog::Welcome{}));
    EXPECT_FALSE(dialog_view(dialog::SettingsDialog{}));
}

}  // namespace
}  // namespace tidewell::app
