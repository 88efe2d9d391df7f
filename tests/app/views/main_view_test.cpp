/*
 * Tests main_view, which turns an App and the current instant into an element tree. Each test
 * builds its own App from the view_fixtures helpers, renders it at the fixed NOW, and inspects the
 * result with the view_query helpers. Those helpers find buttons, texts, rows and inputs, read
 * their layout fields, and compare the Message bound to a press with the one expected. Together
 * the tests fix the tab bar, bookmarks bar, header, transfer column, status text and the overlay
 * stack against the tab's connection, transfer, dialog and drag state.
 */
#include "ui/app/views/main_view.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "tests/app/view_fixtures.hpp"
#include "tests/app/view_query.hpp"

namespace tidewell::app {
namespace {

using namespace view_query;
using namespace view_fixtures;
using std::chrono::seconds;

// A fixed instant, 100 hours past Instant{}, keeps elapsed-time text deterministic and leaves room
// for the header test to subtract an hour without going below Instant{}.
const Instant NOW = Instant{} + std::chrono::hours(100);

// Every profile built here shares host "h", port 22, user "u" and agent auth, so only the name and
// the favourite flag differ between profiles.
ConnectionProfile favourite(std::string name, bool is_favourite) {
    return profile(std::move(name), "h", 22, "u", {ProfileAuth::Agent{}}, is_favourite);
}

// With a single tab there is neither a "+" button nor a close button, so no tab bar is drawn. With
// two tabs, each tab is a button labelled by its title, only the active one is styled TabActive,
// and pressing it selects that tab by index.
TEST(MainView, TabBarAppearsWithTheSecondTab) {
    App app = app_with_tabs(1);
    Element one = main_view(app, NOW);
    EXPECT_EQ(find_button(one, "+"), nullptr);
    EXPECT_EQ(find_button(one, "Close tab"), nullptr);

    app = app_with_tabs(2);
    app.tabs[1].title = "me@server";
    app.active_tab = 1;
    Element two = main_view(app, NOW);
    const Button* first = find_button(two, "New Connection");
    const Button* second = find_button(two, "me@server");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->style, ui::ButtonStyle::TabInactive);
    EXPECT_EQ(second->style, ui::ButtonStyle::TabActive);
    EXPECT_EQ(*second->on_press, Message{msg::SelectTab{1}});
    // Close buttons are matched by accessible name rather than label, and tree order must give one
    // CloseTab per tab, carrying that tab's index in order.
    const auto closers = all<Button>(two);
    std::vector<Message> close_messages;
    for (const Button* b : closers) {
        if (b->accessible_name == "Close tab") {
            close_messages.push_back(*b->on_press);
        }
    }
    EXPECT_EQ(close_messages, (std::vector<Message>{msg::CloseTab{0}, msg::CloseTab{1}}));
    ASSERT_NE(find_button(two, "+"), nullptr);
    EXPECT_EQ(press_of(two, "+"), Message{msg::NewTab{}});
}

// With no favourites, the bar shows only the placeholder text.
TEST(MainView, BookmarksListFavouritesByLowerCasedName) {
    App app = app_with_tabs(1);
    EXPECT_TRUE(has_text(main_view(app, NOW), "No bookmarks yet. Star a saved connection."));

    // "gamma" is not a favourite, so it must not appear. The other two are starred and ordered
    // "Alpha" before "beta", and pressing one connects by profile name.
    app.tabs[0].form.profiles = {favourite("beta", true), favourite("gamma", false),
                                 favourite("Alpha", true)};
    Element view = main_view(app, NOW);
    std::vector<std::string> stars;
    for (const std::string& label : button_labels(view)) {
        if (label.starts_with("★ ")) {
            stars.push_back(label);
        }
    }
    EXPECT_EQ(stars, (std::vector<std::string>{"★ Alpha", "★ beta"}));
    EXPECT_EQ(press_of(view, "★ beta"), Message{msg::Form{form::ConnectProfile{"beta"}}});
    EXPECT_FALSE(has_text(view, "No bookmarks yet. Star a saved connection."));

    // Turning show_bookmarks off removes the starred buttons entirely.
    app.show_bookmarks = false;
    EXPECT_EQ(find_button(main_view(app, NOW), "★ Alpha"), nullptr);
}

// The bar is a plain row, spacing 6, with no padding of its own.
TEST(MainView, BookmarksBarHasNoPaddingOfItsOwn) {
    App app = app_with_tabs(1);
    // Both branches are checked: with a favourite, the bar is the row whose first child is the "★
    // beta" button; without one, it is the row whose first child is the placeholder text. If
    // several rows match, the last one found is the one checked.
    for (const bool with_favourite : {false, true}) {
        app.tabs[0].form.profiles = {favourite("beta", with_favourite)};
        const Element view = main_view(app, NOW);
        const std::string first = with_favourite ? "★ beta" : "";
        const Row* bar = nullptr;
        for (const Row* row : all<Row>(view)) {
            if (row->children.empty()) {
                continue;
            }
            const Button* button = row->children[0].get_if<Button>();
            if (with_favourite
                    ? button != nullptr && label_of(*button) == first
                    : text_of(row->children[0]) == "No bookmarks yet. Star a saved connection.") {
                bar = row;
            }
        }
        ASSERT_NE(bar, nullptr) << with_favourite;
        EXPECT_EQ(bar->padding, ui::Padding{}) << with_favourite;
        EXPECT_EQ(bar->spacing, 6) << with_favourite;
    }
}

// The transfer buttons are a plain stack beside the remote pane, at the top of the row.
TEST(MainView, TransferColumnSitsAtTheTopBesideTheRemotePane) {
    // The side row is recognised as the two-child row whose first child contains the Upload
    // button. The test then requires that child to be the Column itself, and the Upload label to
    // keep its leading space.
    const Element view = main_view(connected_app(), NOW);
    const Row* side = nullptr;
    for (const Row* row : all<Row>(view)) {
        if (row->children.size() == 2 && find_button(row->children[0], "Upload") != nullptr) {
            side = row;
        }
    }
    ASSERT_NE(side, nullptr);
    EXPECT_EQ(side->align_y, ui::Align::Start);
    const Column* column = side->children[0].get_if<Column>();
    ASSERT_NE(column, nullptr) << "the buttons' stack is not wrapped in a centring container";
    EXPECT_EQ(column->spacing, 12);
    const Button* upload = column->children[0].get_if<Button>();
    ASSERT_NE(upload, nullptr);
    EXPECT_EQ(label_of(*upload), " Upload");
}

// The cases show the rule: only a status that begins with "Failed" is drawn red at size 13, and
// exactly once. "Connection failed" contains the word but not as a prefix, so it stays uncoloured.
// The counter counts any text with that content that has a colour set.
TEST(MainView, FailedStatusShowsInRedAboveTheForm) {
    struct Case {
        std::string status;
        bool red;
    };
    for (const Case& c : {Case{"Failed to connect", true}, Case{"Failed: timeout", true},
                          Case{"Connection failed", false}, Case{"Not connected", false}}) {
        App app = app_with_tabs(1);
        app.tabs[0].status = c.status;
        std::size_t red = 0;
        const Element view = main_view(app, NOW);
        for (const ui::Text* text : all<ui::Text>(view)) {
            if (text->content == c.status && text->color) {
                EXPECT_EQ(*text->color, (ui::Color{0.9f, 0.2f, 0.2f}));
                EXPECT_EQ(text->size, 13);
                ++red;
            }
        }
        EXPECT_EQ(red, c.red ? 1u : 0u) << c.status;
    }
}

// A disconnected tab shows the connection form (Host input) and the Local pane but no Remote pane.
TEST(MainView, RightSideFollowsConnectionState) {
    App app = app_with_tabs(1);
    EXPECT_NE(find_input(main_view(app, NOW), "Host"), nullptr);
    EXPECT_TRUE(has_text(main_view(app, NOW), "Local"));
    EXPECT_FALSE(has_text(main_view(app, NOW), "Remote"));

    // While connecting, the form is gone and the status appears exactly once, at size 16.
    app.tabs[0].connection_state = ConnectionState::Connecting;
    app.tabs[0].status = "Connecting to h:22...";
    Element connecting = main_view(app, NOW);
    EXPECT_EQ(find_input(connecting, "Host"), nullptr);
    std::size_t large = 0;
    for (const ui::Text* text : all<ui::Text>(connecting)) {
        large += text->content == "Connecting to h:22..." && text->size == 16;
    }
    EXPECT_EQ(large, 1u);

    Element connected = main_view(connected_app(), NOW);
    EXPECT_TRUE(has_text(connected, "Remote"));
    EXPECT_EQ(find_input(connected, "Host"), nullptr);
}

TEST(MainView, HeaderShowsConnectedTimeAndSessionButtons) {
    App app = connected_app();
    // Elapsed time switches format at one hour: 3599 s reads "59m 59s" and 3600 s reads "1h 00m",
    // with minutes zero-padded.
    app.tabs[0].connected_at = NOW - seconds(3599);
    Element view = main_view(app, NOW);
    EXPECT_TRUE(has_text(view, "59m 59s"));
    app.tabs[0].connected_at = NOW - seconds(3600);
    EXPECT_TRUE(has_text(main_view(app, NOW), "1h 00m"));

    // Each flag changes a label: three log entries give "Log (3)", a visible terminal gives "
    // Terminal [x]", and showing hidden files gives "Hide .*". Each button must carry its own
    // message.
    app.tabs[0].log.resize(3);
    app.tabs[0].terminal_visible = true;
    app.tabs[0].show_hidden = true;
    view = main_view(app, NOW);
    const std::pair<std::string, Message> buttons[] = {
        {"Hide .*", msg::ToggleHidden{}},         {"Save", msg::ShowSaveConnection{}},
        {" Terminal [x]", msg::ToggleTerminal{}}, {"Log (3)", msg::ToggleLog{}},
        {" Settings", msg::OpenSettings{}},       {"Disconnect", msg::Disconnect{}},
    };
    for (const auto& [label, message] : buttons) {
        const Button* button = find_button(view, label);
        ASSERT_NE(button, nullptr) << label;
        EXPECT_EQ(*button->on_press, message) << label;
    }
    // The accessible name drops the label's leading space.
    EXPECT_EQ(button(view, "Terminal [x]").accessible_name, "Terminal [x]");

    // A disconnected tab keeps Settings but has no Disconnect button and no hidden-files toggle.
    App disconnected = app_with_tabs(1);
    const std::vector<std::string> labels = button_labels(main_view(disconnected, NOW));
    EXPECT_NE(std::ranges::find(labels, " Settings"), labels.end());
    EXPECT_EQ(std::ranges::find(labels, "Disconnect"), labels.end());
    EXPECT_EQ(std::ranges::find(labels, "Show .*"), labels.end());
}

TEST(MainView, TransferDisablesTransferButtonsAndMarksTheTab) {
    App app = connected_app();
    // The second tab (tab_id 7) checks that only the transferring tab's title is marked.
    app.tabs.emplace_back().tab_id = 7;
    // Index 2 is selected on both sides so that upload and download are enabled while idle.
    app.tabs[0].local_selection = {2};
    app.tabs[0].remote_selection = {2};
    Element idle = main_view(app, NOW);
    EXPECT_EQ(press_of(idle, "Upload"), Message{msg::Upload{}});
    EXPECT_EQ(press_of(idle, "Download"), Message{msg::Download{}});
    EXPECT_EQ(press_of(idle, "Browse..."), Message{msg::BrowseUpload{}});

    // During a transfer the three buttons are still drawn but have no on_press. The busy tab's
    // title gains " ↻" while the other tab keeps its plain title, and a progress bar appears only
    // while transferring.
    app.tabs[0].transferring = true;
    app.tabs[0].transfer_text = "Uploading 1 item(s)...";
    Element busy = main_view(app, NOW);
    for (const char* name : {"Upload", "Download", "Browse..."}) {
        ASSERT_NE(find_button(busy, name), nullptr) << name;
        EXPECT_FALSE(button(busy, name).on_press) << name;
    }
    EXPECT_NE(find_button(busy, "New Connection ↻"), nullptr);
    EXPECT_NE(find_button(busy, "New Connection"), nullptr);  // the idle second tab
    EXPECT_TRUE(has_text(busy, "Uploading 1 item(s)..."));
    EXPECT_EQ(count<ui::ProgressBar>(busy), 1u);
    EXPECT_EQ(count<ui::ProgressBar>(idle), 0u);
}

// Index 0 is the parent entry, and index 99 lies outside the remote list, so neither counts as a
// selection and both transfers stay disabled. Browse needs no selection, so it stays enabled.
TEST(MainView, UploadNeedsASelectedEntryOtherThanParent) {
    App app = connected_app();
    app.tabs[0].local_selection = {0};
    app.tabs[0].remote_selection = {0, 99};
    Element view = main_view(app, NOW);
    EXPECT_FALSE(button(view, "Upload").on_press);
    EXPECT_FALSE(button(view, "Download").on_press);
    EXPECT_TRUE(button(view, "Browse...").on_press);
}

// A connection dialog such as NewRemoteDir is suppressed until connected, while the Welcome and
// Settings cards render on a disconnected tab, the Settings card with a Close button.
TEST(MainView, DialogsOnlyWhileConnectedCardsAlways) {
    App app = app_with_tabs(1);
    app.tabs[0].dialog = dialog::NewRemoteDir{"x"};
    EXPECT_FALSE(has_text(main_view(app, NOW), "New Directory"));

    app = connected_app();
    app.tabs[0].dialog = dialog::NewRemoteDir{"x"};
    EXPECT_TRUE(has_text(main_view(app, NOW), "New Directory"));

    App first_run = app_with_tabs(1);
    first_run.tabs[0].dialog = dialog::Welcome{};
    EXPECT_TRUE(has_text(main_view(first_run, NOW), "Welcome to Tidewell"));
    first_run.tabs[0].dialog = dialog::SettingsDialog{};
    EXPECT_TRUE(has_text(main_view(first_run, NOW), "Settings"));
    EXPECT_NE(find_button(main_view(first_run, NOW), "Close"), nullptr);
}

// The root is a Stack: base view at layer 0, dialog at layer 1, context menu at layer 2. While the
// menu is open the drop overlay is left out, even though drag_hover is set.
TEST(MainView, OverlaysStackMenuAboveDialogAndDropOverlayOnlyWithoutMenu) {
    App app = connected_app();
    Tab& tab = app.tabs[0];
    tab.dialog = dialog::NewRemoteDir{"x"};
    tab.context_menu =
        ContextMenu{.side = PaneSide::Remote, .index = 2, .entry = {}, .selected = {}};
    tab.drag_hover = true;
    Element view = main_view(app, NOW);
    const auto& layers = view.as<Stack>().layers;
    ASSERT_EQ(layers.size(), 3u);
    EXPECT_TRUE(has_text(layers[1], "New Directory"));
    EXPECT_NE(find_button(layers[2], "Close menu"), nullptr);
    EXPECT_FALSE(has_text(view, "Drop files to upload"));

    // Once the menu is gone, the drop overlay takes the third layer.
    tab.context_menu.reset();
    view = main_view(app, NOW);
    ASSERT_EQ(view.as<Stack>().layers.size(), 3u);
    EXPECT_TRUE(has_text(view.as<Stack>().layers[2], "Drop files to upload"));

    // A card hides the menu; the drop overlay then still shows.
    tab.dialog = dialog::SettingsDialog{};
    tab.context_menu =
        ContextMenu{.side = PaneSide::Remote, .index = 2, .entry = {}, .selected = {}};
    view = main_view(app, NOW);
    EXPECT_EQ(find_button(view, "Close menu"), nullptr);
    EXPECT_TRUE(has_text(view, "Drop files to upload"));
}

// The top layer is a DropOverlay container whose text and tint follow state: red-ish when not
// connected, amber when a transfer is already running (the drop queues), blue when the drop will
// upload now.
TEST(MainView, DropOverlayTextFollowsConnectionAndTransfer) {
    struct Case {
        bool connected;
        bool transferring;
        std::string text;
        ui::Color tint;
    };
    for (const Case& c : {Case{false, false, "Connect to a server first", {0.8f, 0.3f, 0.3f}},
                          Case{true, true, "Drop to queue upload", {1.0f, 0.7f, 0.0f}},
                          Case{true, false, "Drop files to upload", {0.0f, 0.5f, 1.0f}}}) {
        App app = c.connected ? connected_app() : app_with_tabs(1);
        app.tabs[0].drag_hover = true;
        app.tabs[0].transferring = c.transferring;
        Element view = main_view(app, NOW);
        const Element& top = view.as<Stack>().layers.back();
        EXPECT_TRUE(has_text(top, c.text)) << c.text;
        ASSERT_TRUE(top.is<Container>());
        EXPECT_EQ(top.as<Container>().style, ui::StyleRole::DropOverlay);
        EXPECT_EQ(top.as<Container>().tint, c.tint);
    }
}

// Being in the connected state is not enough: without a session the overlay gives the same refusal
// as a disconnected tab.
TEST(MainView, ConnectedButSessionlessTabRefusesDrops) {
    App app = connected_app();
    app.tabs[0].session.reset();
    app.tabs[0].drag_hover = true;
    EXPECT_TRUE(has_text(main_view(app, NOW), "Connect to a server first"));
}

}  // namespace
}  // namespace tidewell::app
