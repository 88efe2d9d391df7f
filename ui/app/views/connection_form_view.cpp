/*
 * Builds the connection form from a ConnectionForm: an optional quick-connect list of saved
 * profiles, a searchable picker of them, host, port and username inputs, an auth method picker
 * with the fields for that method, a button row, and a jump host section when that is switched on.
 * The view only reads the form; every edit or press comes back as a msg::Form wrapping a message
 * for that field or action, and form_text builds the text-change callbacks for the inputs. Auth
 * pickers map between list positions and AuthMethod through AUTH_METHODS.
 */
#include "ui/app/views/connection_form_view.hpp"

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "ui/app/views/controls_view.hpp"

namespace tidewell::app {

namespace {

// The picker's options are built in this order and the selected method is cast to a list position,
// so each method's enum value must equal its position here.
constexpr AuthMethod AUTH_METHODS[] = {AuthMethod::Password, AuthMethod::KeyFile,
                                       AuthMethod::Agent};

// Height of one saved-connection row with its gap; the list shows up to three before it
// scrolls.
constexpr float SAVED_ROW_HEIGHT = 54;
// Five profiles give a list 3 × 54 = 162 px tall that scrolls; one profile gives 54 px.
constexpr std::size_t SAVED_ROWS_SHOWN = 3;

// Wraps an input's new text in the field's message M inside msg::Form.
template <class M>
std::function<Message(std::string)> form_text() {
    return [](std::string text) -> Message { return msg::Form{M{std::move(text)}}; };
}

TextInput input(const std::string& value, std::string placeholder,
                std::function<Message(std::string)> on_change, bool masked = false) {
    return TextInput{.value = value,
                     .placeholder = std::move(placeholder),
                     .on_change = std::move(on_change),
                     .masked = masked,
                     .padding = ui::Padding{8}};
}

Element labelled_row(std::vector<Element> children) {
    return Row{.children = std::move(children),
               .spacing = 8,
               .width = ui::fill(),
               .align_y = ui::Align::Center};
}

// Selected is the message type sent when a method is chosen; the label must end in a colon, which
// is cut off for the accessible name, so "Jump auth:" is announced as "Jump auth".
template <class Selected>
Element auth_picker(std::string label, AuthMethod selected) {
    std::vector<std::string> options;
    for (const AuthMethod method : AUTH_METHODS) {
        options.emplace_back(auth_method_label(method));
    }
    std::string name = label.substr(0, label.size() - 1);  // without the colon
    return labelled_row({ui::Text{.content = std::move(label), .size = 13},
                         PickList{.options = std::move(options),
                                  .selected = static_cast<std::size_t>(selected),
                                  .on_select = [](std::size_t index) -> Message {
                                      // The index is clamped to 2, so a position past the end
                                      // picks Agent instead of reading beyond AUTH_METHODS.
                                      return msg::Form{
                                          Selected{AUTH_METHODS[std::min<std::size_t>(index, 2)]}};
                                  },
                                  .accessible_name = std::move(name)}});
}

// A password profile gets a lock and a key file profile a key; every other auth method gets the
// user icon.
ui::IconKind auth_icon(const ProfileAuth& auth) {
    if (std::holds_alternative<ProfileAuth::Password>(auth.method)) {
        return ui::IconKind::Lock;
    }
    if (std::holds_alternative<ProfileAuth::KeyFile>(auth.method)) {
        return ui::IconKind::Key;
    }
    return ui::IconKind::User;
}

// The star toggles the favourite, the wide middle button connects, and the close button deletes;
// all three identify the profile only by its name.
Element saved_connection_row(const ConnectionProfile& profile) {
    Button star = icon_button(profile.favorite ? ui::IconKind::StarFilled : ui::IconKind::Star, 11,
                              ui::Padding{8, 6}, msg::Form{form::ToggleFavorite{profile.name}},
                              profile.favorite ? "Unstar" : "Star");
    Button connect{
        .content =
            Column{
                .children = {ui::Text{.content = profile.name, .size = 13},
                             Row{.children = {ui::Icon{.kind = auth_icon(profile.auth), .size = 11},
                                              ui::Text{.content = " " + profile.username + "@" +
                                                                  profile.host + ":" +
                                                                  std::to_string(profile.port),
                                                       .size = 11,
                                                       .tone = ui::TextTone::Muted}},
                                 .align_y = ui::Align::Center}},
                .spacing = 2},
        .on_press = msg::Form{form::ConnectProfile{profile.name}},
        .padding = ui::Padding{8, 12},
        .width = ui::fill(),
        .accessible_name = profile.name,
    };
    Button remove = icon_button(ui::IconKind::Close, 11, ui::Padding{8, 6},
                                msg::Form{form::DeleteProfile{profile.name}}, "Delete");
    return Container{
        .content = Row{.children = {std::move(star), std::move(connect), std::move(remove)},
                       .spacing = 2,
                       .width = ui::fill(),
                       .align_y = ui::Align::Center},
        .style = ui::StyleRole::SavedConnectionRow,
        .width = ui::fill()};
}

Element quick_connect(const std::vector<ConnectionProfile>& profiles) {
    std::vector<Element> rows;
    for (const ConnectionProfile& profile : profiles) {
        rows.push_back(saved_connection_row(profile));
    }
    const float height =
        SAVED_ROW_HEIGHT * static_cast<float>(std::min(profiles.size(), SAVED_ROWS_SHOWN));
    return Column{.children = {ui::Text{.content = "Quick Connect", .size = 13},
                               Scrollable{.content = Column{.children = std::move(rows),
                                                            .spacing = 4,
                                                            .width = ui::fill()},
                                          .height = ui::px(height)}},
                  .spacing = 6,
                  .width = ui::fill()};
}

// The selection is the position of the profile whose name equals selected_profile; if several
// names match, the last one wins, and with no match the placeholder shows.
Element saved_connections_picker(const ConnectionForm& form) {
    std::vector<std::string> names;
    std::optional<std::size_t> selected;
    for (const ConnectionProfile& profile : form.profiles) {
        if (form.selected_profile == profile.name) {
            selected = names.size();
        }
        names.push_back(profile.name);
    }
    // The names are copied into the callback because the vector is moved into the options below; a
    // position past the end selects an empty name.
    auto on_select = [names](std::size_t index) -> Message {
        return msg::Form{form::SelectProfile{index < names.size() ? names[index] : std::string{}}};
    };
    return PickList{.options = std::move(names),
                    .selected = selected,
                    .on_select = std::move(on_select),
                    .placeholder = "Saved connections...",
                    .searchable = true,
                    .width = ui::fill(),
                    .accessible_name = "Saved connections"};
}

Button wide_button(std::string label, Message message) {
    return text_button(std::move(label), 13, ui::Padding{8, 16}, std::move(message));
}

// Beside a key file path. No padding is given for it, so it has a button's usual 5 by 10.
Button browse_button(KeyField field) {
    return text_button("Browse", 13, ui::Padding{5, 10}, msg::Form{form::BrowseKeyFile{field}});
}

// A password gives one masked input, a key file gives a column holding the path with a Browse
// button and a masked passphrase, and the agent gives a note; a value outside the enum gives no
// fields.
std::vector<Element> main_auth_fields(const ConnectionForm& form) {
    switch (form.auth_method) {
        case AuthMethod::Password:
            return {input(form.password, "Password", form_text<form::PasswordChanged>(), true)};
        case AuthMethod::KeyFile:
            return {Column{
                .children = {labelled_row({input(form.key_path, "Key file path",
                                                 form_text<form::KeyPathChanged>()),
                                           browse_button(KeyField::Main)}),
                             input(form.key_passphrase, "Key passphrase (empty if none, not saved)",
                                   form_text<form::KeyPassphraseChanged>(), true)},
                .spacing = 8,
                .width = ui::fill()}};
        case AuthMethod::Agent:
            return {ui::Text{.content = "Uses SSH_AUTH_SOCK agent", .size = 13}};
    }
    return {};
}

// Works like main_auth_fields but returns one element; Agent and any value outside the enum fall
// through to the agent note.
Element jump_auth_fields(const ConnectionForm& form) {
    switch (form.jump_auth_method) {
        case AuthMethod::Password:
            return input(form.jump_password, "Jump password",
                         form_text<form::JumpPasswordChanged>(), true);
        case AuthMethod::KeyFile:
            return Column{.children = {labelled_row({input(form.jump_key_path, "Jump key file path",
                                                           form_text<form::JumpKeyPathChanged>()),
                                                     browse_button(KeyField::Jump)}),
                                       input(form.jump_key_passphrase,
                                             "Jump key passphrase (empty if none, not saved)",
                                             form_text<form::JumpKeyPassphraseChanged>(), true)},
                          .spacing = 8,
                          .width = ui::fill()};
        case AuthMethod::Agent:
            break;
    }
    return ui::Text{.content = "Jump uses SSH_AUTH_SOCK agent", .size = 13};
}

Element jump_section(const ConnectionForm& form) {
    TextInput port = input(form.jump_port, "Jump port", form_text<form::JumpPortChanged>());
    // The jump port input is 100 px wide, like the main port input.
    port.width = ui::px(100);
    return Column{
        .children = {input(form.jump_host, "Jump host", form_text<form::JumpHostChanged>()),
                     labelled_row({std::move(port), input(form.jump_username, "Jump username",
                                                          form_text<form::JumpUsernameChanged>())}),
                     auth_picker<form::JumpAuthMethodSelected>("Jump auth:", form.jump_auth_method),
                     jump_auth_fields(form)},
        .spacing = 8,
        .width = ui::fill()};
}

}  // namespace

// A value outside the enum is labelled "Password".
std::string_view auth_method_label(AuthMethod method) {
    switch (method) {
        case AuthMethod::Password:
            return "Password";
        case AuthMethod::KeyFile:
            return "Key File";
        case AuthMethod::Agent:
            return "SSH Agent";
    }
    return "Password";
}

Element connection_form_view(const ConnectionForm& form) {
    std::vector<Element> items;
    items.push_back(ui::Text{.content = "Tidewell", .size = 22});
    items.push_back(ui::Text{.content = "Connect to Server", .size = 14});
    // The quick-connect list appears only when profiles exist; the saved connections picker is
    // always shown and then offers no options.
    if (!form.profiles.empty()) {
        items.push_back(quick_connect(form.profiles));
    }
    items.push_back(saved_connections_picker(form));
    items.push_back(input(form.host, "Host", form_text<form::HostChanged>()));
    TextInput port = input(form.port, "Port", form_text<form::PortChanged>());
    port.width = ui::px(100);
    items.push_back(labelled_row(
        {std::move(port), input(form.username, "Username", form_text<form::UsernameChanged>())}));
    items.push_back(auth_picker<form::AuthMethodSelected>("Auth:", form.auth_method));
    for (Element& field : main_auth_fields(form)) {
        items.push_back(std::move(field));
    }
    // The Jump Host button sends the opposite of the current flag, and its check mark shows that
    // the section is switched on.
    items.push_back(
        Row{.children = {wide_button(form.jump_enabled ? "Jump Host ✓" : "Jump Host",
                                     msg::Form{form::JumpEnabledToggled{!form.jump_enabled}}),
                         wide_button("Cancel", msg::Form{form::ResetForm{}}),
                         wide_button("Connect", msg::Form{form::Connect{}})},
            .spacing = 12});
    // The jump section sits below the button row, so switching it on does not move the main
    // fields.
    if (form.jump_enabled) {
        items.push_back(jump_section(form));
    }
    // The outer width is 420 + 2 × 28 = 476, so the 420-wide column fits inside 28 px of padding
    // on each side.
    return Container{
        .content =
            Column{
                .children = std::move(items), .spacing = 14, .width = ui::fill(), .max_width = 420},
        .style = ui::StyleRole::ConnectionForm,
        .padding = ui::Padding{28},
        .max_width = 420 + 2 * 28};
}

}  // namespace tidewell::app
