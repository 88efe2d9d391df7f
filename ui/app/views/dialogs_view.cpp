/*
 * Turns the active Dialog variant into the content of a dialog card. dialog_view visits the
 * variant and sends each kind to one of three builders: a one-text input dialog, a delete
 * confirmation or the permissions dialog. All three are built from the same title, input and
 * Cancel/confirm row helpers, inside a column capped at 300 wide. Controls act only by carrying a
 * Message: an edit produces the kind's "changed" message through text_message, and submitting the
 * input sends the same message as the confirming button. permissions_title and permissions_preview
 * derive the permissions card's texts from the path and the typed octal.
 */
#include "ui/app/views/dialogs_view.hpp"

#include <functional>
#include <utility>
#include <variant>

#include "core/base/overloaded.hpp"
#include "ui/app/model/octal_mode.hpp"
#include "ui/app/views/controls_view.hpp"
#include "ui/helpers/format.hpp"

namespace tidewell::app {

namespace {

using TextMessage = std::function<Message(std::string)>;

// M must be constructible from one std::string; the callback wraps each edited text, e.g. the text
// "logs" becomes M{"logs"}.
template <class M>
TextMessage text_message() {
    return [](std::string text) -> Message { return M{std::move(text)}; };
}

// Cancel always comes first and the confirming button second, both with size-12 text and 6
// padding.
Element button_row(Message cancel, std::string confirm_label, Message confirm) {
    return Row{
        .children = {text_button("Cancel", 12, ui::Padding{6}, std::move(cancel)),
                     text_button(std::move(confirm_label), 12, ui::Padding{6}, std::move(confirm))},
        .spacing = 12};
}

Element dialog_card(std::vector<Element> children) {
    return Column{.children = std::move(children), .spacing = 12, .max_width = 300};
}

// A long name in a title wraps rather than being cut off.
Element title(std::string text) {
    return ui::Text{.content = std::move(text), .size = 16, .wrap = true};
}

// value is copied from the dialog's state on each build, so the input always shows what the last
// change message stored.
Element name_input(const std::string& value, std::string placeholder, TextMessage on_change,
                   Message on_submit) {
    return TextInput{.value = value,
                     .placeholder = std::move(placeholder),
                     .on_change = std::move(on_change),
                     .on_submit = std::move(on_submit),
                     .padding = ui::Padding{8},
                     .focus_on_open = true};
}

// A dialog that asks for one text: title, input, Cancel and the confirming button.
Element input_dialog(std::string title_text, const std::string& value, std::string placeholder,
                     TextMessage on_change, Message confirm, Message cancel,
                     std::string confirm_label) {
    // confirm is copied rather than moved because both the input's submit and the confirming
    // button send it; moving it into one would leave the other holding a moved-from message.
    return dialog_card({title(std::move(title_text)),
                        name_input(value, std::move(placeholder), std::move(on_change), confirm),
                        button_row(std::move(cancel), std::move(confirm_label), confirm)});
}

Element delete_dialog(std::string title_text, const std::string& label, Message confirm,
                      Message cancel) {
    // The label is quoted inside the question, e.g. the label a.txt gives Delete "a.txt"?, and
    // wrapping lets a long name fold onto more lines.
    return dialog_card({title(std::move(title_text)),
                        ui::Text{.content = "Delete \"" + label + "\"?", .size = 14, .wrap = true},
                        button_row(std::move(cancel), "Delete", std::move(confirm))});
}

// The preview is recomputed from d.octal on every build, so it follows each edit; Apply sends
// ApplyPermissions whether or not the preview reads invalid.
Element permissions_dialog(const dialog::PermissionsDialog& d) {
    return dialog_card(
        {title(permissions_title(d.path)),
         ui::Text{.content = permissions_preview(d.octal), .size = 13},
         name_input(d.octal, "Octal (e.g. 755)", text_message<msg::PermissionsChanged>(),
                    msg::ApplyPermissions{}),
         button_row(msg::CancelPermissions{}, "Apply", msg::ApplyPermissions{})});
}

}  // namespace

std::optional<Element> dialog_view(const Dialog& dialog) {
    using namespace dialog;
    using Card = std::optional<Element>;
    // std::visit needs a branch for every alternative here, since none of the lambdas is generic,
    // so a new Dialog kind without a branch fails to compile.
    return std::visit(
        Overloaded{
            [](const NoDialog&) -> Card { return std::nullopt; },
            [](const NewRemoteDir& d) -> Card {
                return input_dialog("New Directory", d.name, "Directory name",
                                    text_message<msg::NewRemoteDirNameChanged>(),
                                    msg::CreateRemoteDir{}, msg::CancelNewRemoteDir{}, "Create");
            },
            [](const DeleteRemote& d) -> Card {
                return delete_dialog("Delete", d.label, msg::ConfirmDeleteRemote{},
                                     msg::CancelDeleteRemote{});
            },
            [](const RenameRemote& d) -> Card {
                // The old name is quoted in the title, e.g. renaming a.txt gives the title Rename
                // "a.txt".
                return input_dialog("Rename \"" + d.old_name + "\"", d.new_name, "New name",
                                    text_message<msg::RenameRemoteChanged>(),
                                    msg::ConfirmRenameRemote{}, msg::CancelRenameRemote{},
                                    "Rename");
            },
            [](const NewLocalDir& d) -> Card {
                return input_dialog("New Local Directory", d.name, "Directory name",
                                    text_message<msg::NewLocalDirNameChanged>(),
                                    msg::CreateLocalDir{}, msg::CancelNewLocalDir{}, "Create");
            },
            [](const DeleteLocal& d) -> Card {
                return delete_dialog("Delete Local", d.label, msg::ConfirmDeleteLocal{},
                                     msg::CancelDeleteLocal{});
            },
            [](const RenameLocal& d) -> Card {
                return input_dialog("Rename Local \"" + d.old_name + "\"", d.new_name, "New name",
                                    text_message<msg::RenameLocalChanged>(),
                                    msg::ConfirmRenameLocal{}, msg::CancelRenameLocal{}, "Rename");
            },
            [](const SaveConnectionDialog& d) -> Card {
                return input_dialog("Save Connection", d.name, "Profile name",
                                    text_message<msg::SaveConnectionNameChanged>(),
                                    msg::ConfirmSaveConnection{}, msg::CancelSaveConnection{},
                                    "Save");
            },
            [](const PermissionsDialog& d) -> Card { return permissions_dialog(d); },
            // main_view builds these cards itself.
            [](const Welcome&) -> Card { return std::nullopt; },
            [](const SettingsDialog&) -> Card { return std::nullopt; },
        },
        dialog);
}

std::string permissions_title(std::string_view path) {
    // Only '/' counts as a separator: a path without one is used whole, and a path ending in '/'
    // gives an empty name, e.g. "/tmp/" gives "Permissions: ".
    const auto slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    return "Permissions: " + std::string{name};
}

std::string permissions_preview(std::string_view octal) {
    // The mode is formatted only when parse_octal_mode yields a value; when it yields none, the
    // fixed word "invalid" is shown instead.
    const std::optional<std::uint32_t> mode = parse_octal_mode(octal);
    return "Preview: " + (mode ? helpers::format_permissions(*mode) : std::string{"invalid"});
}

}  // namespace tidewell::app
