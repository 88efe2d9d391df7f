/*
 * Tests the connection form view by building it from hand-set ConnectionForm values. Each test
 * checks what a user would see and what each control sends. Lookups go by visible text,
 * placeholders and accessible names, so the tests do not depend on how the view nests its
 * elements. Expected messages are built with form_message, the same Form wrapping the view emits,
 * so they compare equal to what buttons, inputs and pick lists return.
 */
#include "ui/app/views/connection_form_view.hpp"

#include <gtest/gtest.h>

#include "tests/app/view_fixtures.hpp"
#include "tests/app/view_query.hpp"

namespace tidewell::app {
namespace {

using namespace view_query;

// Wraps a form message the way the view's controls do, so an expectation can be compared directly
// with on_press, on_change or on_select.
Message form_message(FormMessage message) {
    return msg::Form{std::move(message)};
}

// Returns the first pick list in tree order whose placeholder or accessible name matches, or
// nullptr if none does. For that reason callers ASSERT_NE before using the result.
const PickList* pick_list(const Element& root, const std::string& name) {
    for (const PickList* p : all<PickList>(root)) {
        if (p->placeholder == name || p->accessible_name == name) {
            return p;
        }
    }
    return nullptr;
}

// With an empty profile list, the quick-connect section is absent. The saved-connections picker is
// still shown, empty and searchable.
TEST(ConnectionFormView, WithoutProfilesThereIsNoQuickConnect) {
    ConnectionForm form;
    Element view = connection_form_view(form);
    EXPECT_TRUE(has_text(view, "Tidewell"));
    EXPECT_TRUE(has_text(view, "Connect to Server"));
    EXPECT_FALSE(has_text(view, "Quick Connect"));
    const PickList* saved = pick_list(view, "Saved connections...");
    ASSERT_NE(saved, nullptr);
    EXPECT_TRUE(saved->options.empty());
    EXPECT_TRUE(saved->searchable);
}

// Two profiles: "web" is a favourite with password auth on port 2222, and "db" is not a favourite
// and uses the agent on port 22.
TEST(ConnectionFormView, SavedConnectionsListAndPicker) {
    ConnectionForm form;
    form.profiles = {
        view_fixtures::profile("web", "w.example", 2222, "ann", {ProfileAuth::Password{}}, true),
        view_fixtures::profile("db", "d.example", 22, "bob", {ProfileAuth::Agent{}}, false),
    };
    form.selected_profile = "db";
    Element view = connection_form_view(form);
    EXPECT_TRUE(has_text(view, "Quick Connect"));
    // Each profile row shows a leading space and then user@host:port. The port is shown even when
    // it is the usual 22.
    EXPECT_TRUE(has_text(view, " ann@w.example:2222"));
    EXPECT_TRUE(has_text(view, " bob@d.example:22"));
    EXPECT_EQ(press_of(view, "web"), form_message(form::ConnectProfile{"web"}));
    // A favourite's star button is named "Unstar" and the other's "Star", and each sends
    // ToggleFavorite for its own profile. Because each name occurs once here, press_of finds the
    // right button.
    EXPECT_EQ(press_of(view, "Unstar"), form_message(form::ToggleFavorite{"web"}));
    EXPECT_EQ(press_of(view, "Star"), form_message(form::ToggleFavorite{"db"}));

    std::vector<ui::IconKind> icons;
    for (const ui::Icon* icon : all<ui::Icon>(view)) {
        icons.push_back(icon->kind);
    }
    using I = ui::IconKind;
    // Icons come in tree order, three per row: the star state, the auth kind (Lock for password,
    // User for agent), and the Close cross of the delete button.
    EXPECT_EQ(icons,
              (std::vector<I>{I::StarFilled, I::Lock, I::Close, I::Star, I::User, I::Close}));

    // Every delete button has the same accessible name, so the buttons are gathered by scanning.
    // Looking them up by name would find only the first.
    std::vector<Message> deletes;
    for (const Button* b : all<Button>(view)) {
        if (b->accessible_name == "Delete") {
            deletes.push_back(*b->on_press);
        }
    }
    EXPECT_EQ(deletes, (std::vector<Message>{form_message(form::DeleteProfile{"web"}),
                                             form_message(form::DeleteProfile{"db"})}));

    const PickList* saved = pick_list(view, "Saved connections...");
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->options, (std::vector<std::string>{"web", "db"}));
    // The picker's selected index is the position of selected_profile among the options, 1 for
    // "db". Choosing index 0 selects "web" by name.
    EXPECT_EQ(saved->selected, 1u);
    EXPECT_EQ(saved->on_select(0), form_message(form::SelectProfile{"web"}));
}

TEST(ConnectionFormView, FieldsEditTheirFormValues) {
    ConnectionForm form;
    form.host = "h";
    form.port = "2200";
    form.username = "me";
    form.password = "secret";
    Element view = connection_form_view(form);
    // One case per text field: its placeholder, the value it shows, what typing "x" sends, and
    // whether it masks its text. Only the password field is masked.
    struct Case {
        std::string placeholder;
        std::string value;
        Message edit;
        bool masked;
    };
    const Case cases[] = {
        {"Host", "h", form_message(form::HostChanged{"x"}), false},
        {"Port", "2200", form_message(form::PortChanged{"x"}), false},
        {"Username", "me", form_message(form::UsernameChanged{"x"}), false},
        {"Password", "secret", form_message(form::PasswordChanged{"x"}), true},
    };
    for (const Case& c : cases) {
        const TextInput* input = find_input(view, c.placeholder);
        ASSERT_NE(input, nullptr) << c.placeholder;
        EXPECT_EQ(input->value, c.value);
        EXPECT_EQ(input->on_change("x"), c.edit);
        EXPECT_EQ(input->masked, c.masked);
    }
    // The port field has a fixed width of 100 px. The jump port, checked in JumpHostSection, has
    // the same width.
    EXPECT_EQ(input(view, "Port").width, ui::px(100));

    const PickList* auth = pick_list(view, "Auth");
    ASSERT_NE(auth, nullptr);
    EXPECT_EQ(auth->options, (std::vector<std::string>{"Password", "Key File", "SSH Agent"}));
    // The default method shows as index 0, Password. Options map to methods by position, so index
    // 2 sends Agent.
    EXPECT_EQ(auth->selected, 0u);
    EXPECT_EQ(auth->on_select(2), form_message(form::AuthMethodSelected{AuthMethod::Agent}));

    // With the jump host off, the toggle reads "Jump Host" and sends true, and no jump input
    // exists yet.
    EXPECT_EQ(press_of(view, "Jump Host"), form_message(form::JumpEnabledToggled{true}));
    EXPECT_EQ(press_of(view, "Cancel"), form_message(form::ResetForm{}));
    EXPECT_EQ(press_of(view, "Connect"), form_message(form::Connect{}));
    EXPECT_EQ(find_input(view, "Jump host"), nullptr);
}

// KeyFile replaces the password field with a key path, a masked passphrase and a Browse button
// tagged for the main key. Agent shows only a note and no credential inputs.
TEST(ConnectionFormView, AuthMethodDecidesTheCredentialFields) {
    ConnectionForm form;
    form.auth_method = AuthMethod::KeyFile;
    form.key_path = "/k";
    Element key = connection_form_view(form);
    EXPECT_EQ(find_input(key, "Password"), nullptr);
    EXPECT_EQ(input(key, "Key file path").value, "/k");
    EXPECT_EQ(input(key, "Key file path").on_change("/x"),
              form_message(form::KeyPathChanged{"/x"}));
    const TextInput* passphrase = find_input(key, "Key passphrase (empty if none, not saved)");
    ASSERT_NE(passphrase, nullptr);
    EXPECT_TRUE(passphrase->masked);
    EXPECT_EQ(passphrase->on_change("p"), form_message(form::KeyPassphraseChanged{"p"}));
    EXPECT_EQ(press_of(key, "Browse"), form_message(form::BrowseKeyFile{KeyField::Main}));
    // No padding is given for it: a button's usual 5 by 10.
    EXPECT_EQ(button(key, "Browse").padding, ui::Padding(5, 10));

    // The same form is reused with only the method changed, so key_path stays set but must not
    // show.
    form.auth_method = AuthMethod::Agent;
    Element agent = connection_form_view(form);
    EXPECT_TRUE(has_text(agent, "Uses SSH_AUTH_SOCK agent"));
    EXPECT_EQ(find_input(agent, "Key file path"), nullptr);
    EXPECT_EQ(find_input(agent, "Password"), nullptr);
}

TEST(ConnectionFormView, JumpHostSection) {
    ConnectionForm form;
    // Agent for the main login means the only Browse button is the jump one, so press_of("Browse")
    // and button("Browse") below cannot land on the main key's button.
    form.auth_method = AuthMethod::Agent;
    form.jump_enabled = true;
    form.jump_host = "bastion";
    form.jump_port = "2022";
    form.jump_username = "ops";
    Element view = connection_form_view(form);
    // When the jump host is on, the toggle's label gains a check mark and pressing it sends false
    // to turn it off.
    EXPECT_EQ(press_of(view, "Jump Host ✓"), form_message(form::JumpEnabledToggled{false}));
    EXPECT_EQ(input(view, "Jump host").value, "bastion");
    EXPECT_EQ(input(view, "Jump host").on_change("b"), form_message(form::JumpHostChanged{"b"}));
    EXPECT_EQ(input(view, "Jump port").value, "2022");
    EXPECT_EQ(input(view, "Jump port").width, ui::px(100));
    EXPECT_EQ(input(view, "Jump username").on_change("u"),
              form_message(form::JumpUsernameChanged{"u"}));
    const PickList* auth = pick_list(view, "Jump auth");
    ASSERT_NE(auth, nullptr);
    // The unset jump method shows as index 1, and index 0 sends Password, so the jump picker maps
    // positions the same way as the main one.
    EXPECT_EQ(auth->selected, 1u);
    EXPECT_EQ(auth->on_select(0), form_message(form::JumpAuthMethodSelected{AuthMethod::Password}));

    // Key file is the jump default: its own Browse fills the jump key path.
    EXPECT_EQ(input(view, "Jump key file path").on_change("/j"),
              form_message(form::JumpKeyPathChanged{"/j"}));
    EXPECT_TRUE(input(view, "Jump key passphrase (empty if none, not saved)").masked);
    EXPECT_EQ(press_of(view, "Browse"), form_message(form::BrowseKeyFile{KeyField::Jump}));
    EXPECT_EQ(button(view, "Browse").padding, ui::Padding(5, 10));

    // Switching the jump method to Password replaces the key fields with a single masked jump
    // password.
    form.jump_auth_method = AuthMethod::Password;
    Element password = connection_form_view(form);
    EXPECT_TRUE(input(password, "Jump password").masked);
    EXPECT_EQ(input(password, "Jump password").on_change("pw"),
              form_message(form::JumpPasswordChanged{"pw"}));

    // With Agent for the jump, only its own note is shown.
    form.jump_auth_method = AuthMethod::Agent;
    EXPECT_TRUE(has_text(connection_form_view(form), "Jump uses SSH_AUTH_SOCK agent"));
}

}  // namespace
}  // namespace tidewell::app
