/*
 * Declares every message the update logic handles, each a plain value type gathered into the
 * Message variant: key input, connection-form edits, file-pane actions, dialog steps, and the
 * results background tasks post back. Every struct defaults operator==, so messages compare member
 * by member. Form and pane messages are nested variants wrapped by msg::Form, msg::LocalPane and
 * msg::RemotePane, so one set of pane messages serves both panes. Background results carry the
 * tab_id of the tab that started them, and those tied to a session also carry the connect attempt,
 * so results from an earlier session can be told apart.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/base/error_text.hpp"
#include "core/base/remote_entry.hpp"
#include "core/session/remote_session.hpp"
#include "ui/app/model/state.hpp"
#include "ui/app/saved/passwords.hpp"
#include "ui/app/saved/settings.hpp"
#include "ui/helpers/file_entry.hpp"

namespace tidewell::app {

// ---- Keys -------------------------------------------------------------------------------

enum class NamedKey {
    // Keys identified by name rather than by the text they produce.
    Enter,
    Tab,
    Space,
    ArrowUp,
    ArrowDown,
    ArrowLeft,
    ArrowRight,
    Home,
    End,
    PageUp,
    PageDown,
    Backspace,
    Delete,
    Insert,
    Escape,
    // Function keys F1 to F12 are named one by one; higher ones fall to Other.
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    Other,  // any further named key (F13 and up, media keys, ...); bound to nothing
};

namespace key {
// A key identified by name; Other stands for every named key outside the list, so they all compare
// equal.
struct Named {
    NamedKey key;
    bool operator==(const Named&) const = default;
};
// A key that produced text; compared by that text ("a", "1", "`"), case-sensitive.
struct Character {
    std::string text;
    bool operator==(const Character&) const = default;
};
// A key with neither a name nor text; it carries nothing, so all such presses compare equal.
struct Unidentified {
    bool operator==(const Unidentified&) const = default;
};
}  // namespace key

using Key = std::variant<key::Named, key::Character, key::Unidentified>;

// ---- Connection form --------------------------------------------------------------------

// Which key-path field of the form a file-dialog result fills.
enum class KeyField { Main, Jump };

namespace form {
// Field edits carry the field's text; the Jump messages below mirror these for the jump host's
// fields.
struct HostChanged {
    std::string text;
    bool operator==(const HostChanged&) const = default;
};
// The port stays text here; it becomes a number only through port_or_default, so any text is
// accepted and non-numbers later count as 22.
struct PortChanged {
    std::string text;
    bool operator==(const PortChanged&) const = default;
};
struct UsernameChanged {
    std::string text;
    bool operator==(const UsernameChanged&) const = default;
};
struct PasswordChanged {
    std::string text;
    bool operator==(const PasswordChanged&) const = default;
};
// Carries the chosen method itself, so choosing the current method again changes nothing.
struct AuthMethodSelected {
    AuthMethod method;
    bool operator==(const AuthMethodSelected&) const = default;
};
struct KeyPathChanged {
    std::string text;
    bool operator==(const KeyPathChanged&) const = default;
};
struct KeyPassphraseChanged {
    std::string text;
    bool operator==(const KeyPassphraseChanged&) const = default;
};
// KeyField says which key-path field the pick is for, the main one unless set.
struct BrowseKeyFile {
    KeyField field = KeyField::Main;
    bool operator==(const BrowseKeyFile&) const = default;
};
struct KeyFilePicked {
    std::optional<std::string> path;  // none when the dialog was cancelled
    KeyField field = KeyField::Main;
    bool operator==(const KeyFilePicked&) const = default;
};
// Carries the new state rather than asking for a flip, so a repeated message sets the same value.
struct JumpEnabledToggled {
    bool enabled;
    bool operator==(const JumpEnabledToggled&) const = default;
};
struct JumpHostChanged {
    std::string text;
    bool operator==(const JumpHostChanged&) const = default;
};
struct JumpPortChanged {
    std::string text;
    bool operator==(const JumpPortChanged&) const = default;
};
struct JumpUsernameChanged {
    std::string text;
    bool operator==(const JumpUsernameChanged&) const = default;
};
struct JumpPasswordChanged {
    std::string text;
    bool operator==(const JumpPasswordChanged&) const = default;
};
struct JumpAuthMethodSelected {
    AuthMethod method;
    bool operator==(const JumpAuthMethodSelected&) const = default;
};
struct JumpKeyPathChanged {
    std::string text;
    bool operator==(const JumpKeyPathChanged&) const = default;
};
struct JumpKeyPassphraseChanged {
    std::string text;
    bool operator==(const JumpKeyPassphraseChanged&) const = default;
};
// Connect and ResetForm carry nothing; they act on the form as it stands when handled.
struct Connect {
    bool operator==(const Connect&) const = default;
};
struct ResetForm {
    bool operator==(const ResetForm&) const = default;
};
// The profile actions address a profile by its name alone, which two profiles can share;
// load_profile_into_form by name takes the first match.
struct SelectProfile {
    std::string name;
    bool operator==(const SelectProfile&) const = default;
};
struct ConnectProfile {
    std::string name;
    bool operator==(const ConnectProfile&) const = default;
};
struct DeleteProfile {
    std::string name;
    bool operator==(const DeleteProfile&) const = default;
};
struct ToggleFavorite {
    std::string name;
    bool operator==(const ToggleFavorite&) const = default;
};
}  // namespace form

using FormMessage = std::variant<
    form::HostChanged, form::PortChanged, form::UsernameChanged, form::PasswordChanged,
    form::AuthMethodSelected, form::KeyPathChanged, form::KeyPassphraseChanged, form::BrowseKeyFile,
    form::KeyFilePicked, form::JumpEnabledToggled, form::JumpHostChanged, form::JumpPortChanged,
    form::JumpUsernameChanged, form::JumpPasswordChanged, form::JumpAuthMethodSelected,
    form::JumpKeyPathChanged, form::JumpKeyPassphraseChanged, form::Connect, form::ResetForm,
    form::SelectProfile, form::ConnectProfile, form::DeleteProfile, form::ToggleFavorite>;

// ---- File panes -------------------------------------------------------------------------

namespace pane {
// row is a plain index with no path or bound of its own, so it means something only against the
// pane's rows when it is handled.
struct EntryClicked {
    std::size_t row;
    bool operator==(const EntryClicked&) const = default;
};
struct GoUp {
    bool operator==(const GoUp&) const = default;
};
struct Refresh {
    bool operator==(const Refresh&) const = default;
};
// Carries a path as text; the message holds no check that it exists or is a directory.
struct NavigateTo {
    std::string path;
    bool operator==(const NavigateTo&) const = default;
};
struct EntryRightClicked {
    std::size_t row;
    bool operator==(const EntryRightClicked&) const = default;
};
struct FilterChanged {
    std::string text;
    bool operator==(const FilterChanged&) const = default;
};
// Carries only the column; the ascending flag lives on the tab as sort_ascending.
struct SortBy {
    helpers::SortColumn column;
    bool operator==(const SortBy&) const = default;
};
struct GoHome {
    bool operator==(const GoHome&) const = default;
};
// A click on the pane outside its controls and rows: the keys act on this pane from now on.
struct Activate {
    bool operator==(const Activate&) const = default;
};
}  // namespace pane

using PaneMessage = std::variant<pane::EntryClicked, pane::GoUp, pane::Refresh, pane::NavigateTo,
                                 pane::EntryRightClicked, pane::FilterChanged, pane::SortBy,
                                 pane::GoHome, pane::Activate>;

// The context-menu actions of the file panes, each with a fixed explicit number from 0 to 8.
enum class ContextMenuAction {
    MenuOpen = 0,
    MenuDownload = 1,
    MenuUpload = 2,
    MenuRename = 3,
    MenuDelete = 4,
    MenuNewDirectory = 5,
    MenuCopyPath = 6,
    MenuRefresh = 7,
    MenuPermissions = 8,
};

// ---- Messages ---------------------------------------------------------------------------
//
// Results of background work carry the tab_id of the tab that started it; they land in that
// tab wherever it is now, or are dropped when it was closed.

namespace msg {
// Wrappers that route a nested message; LocalPane and RemotePane carry the same PaneMessage type
// and differ only in which pane it targets.
struct Form {
    FormMessage message;
    bool operator==(const Form&) const = default;
};
struct LocalPane {
    PaneMessage message;
    bool operator==(const LocalPane&) const = default;
};
struct RemotePane {
    PaneMessage message;
    bool operator==(const RemotePane&) const = default;
};
struct Disconnect {
    bool operator==(const Disconnect&) const = default;
};
// A successful connect: the open session, the remote home path and a listing, all handed over in
// one message.
struct SessionOpened {
    std::uint64_t tab_id;
    session::SessionPtr session;
    std::string home;
    RemoteListing entries;
    std::uint64_t attempt = 0;  // the tab's connect_attempt when the connect started
    bool operator==(const SessionOpened&) const = default;
};
// The failure counterpart of SessionOpened, matched to the same connect by attempt.
struct ConnectFailed {
    std::uint64_t tab_id;
    ErrorText error;
    std::uint64_t attempt = 0;
    bool operator==(const ConnectFailed&) const = default;
};
// The listing and operation results below carry the connect attempt whose session made
// them: one of an earlier session (the tab reconnected meanwhile) is dropped.
struct RemoteListed {
    // path is the directory the entries were listed from, so a result can be matched to where the
    // pane is now.
    std::uint64_t tab_id;
    std::string path;
    RemoteListing entries;
    std::uint64_t attempt = 0;
    bool operator==(const RemoteListed&) const = default;
};
// Carries no path, only the attempt, so it cannot say which listing failed.
struct ListFailed {
    std::uint64_t tab_id;
    ErrorText error;
    std::uint64_t attempt = 0;
    bool operator==(const ListFailed&) const = default;
};
// Carries only the tab and attempt; it holds no session or error.
struct DisconnectFinished {
    std::uint64_t tab_id;
    std::uint64_t attempt = 0;  // the tab's connect_attempt the disconnect moved it to
    bool operator==(const DisconnectFinished&) const = default;
};
// The transfer commands carry no paths or tab; what they move is read from the state when they are
// handled.
struct Download {
    bool operator==(const Download&) const = default;
};
struct Upload {
    bool operator==(const Upload&) const = default;
};
struct MoveToLocal {
    bool operator==(const MoveToLocal&) const = default;
};
struct MoveToRemote {
    bool operator==(const MoveToRemote&) const = default;
};
// A transfer posts any number of these and then exactly one TransferFinished or TransferFailed;
// done and total come as two counts, not as a ratio.
struct TransferProgress {
    std::uint64_t tab_id;
    std::uint64_t done;
    std::uint64_t total;
    bool operator==(const TransferProgress&) const = default;
};
// Transfer results carry no attempt, unlike listing results, so they are not matched to a session.
struct TransferFinished {
    std::uint64_t tab_id;
    std::string summary;
    bool operator==(const TransferFinished&) const = default;
};
struct TransferFailed {
    std::uint64_t tab_id;
    ErrorText error;
    bool operator==(const TransferFailed&) const = default;
};
// The remote dialogs come in sets: a show message, a text change, a confirm or create, and a
// cancel, none of which carries a tab_id or a target path.
struct ShowNewRemoteDir {
    bool operator==(const ShowNewRemoteDir&) const = default;
};
struct NewRemoteDirNameChanged {
    std::string text;
    bool operator==(const NewRemoteDirNameChanged&) const = default;
};
struct CreateRemoteDir {
    bool operator==(const CreateRemoteDir&) const = default;
};
struct CancelNewRemoteDir {
    bool operator==(const CancelNewRemoteDir&) const = default;
};
struct ShowDeleteRemote {
    bool operator==(const ShowDeleteRemote&) const = default;
};
struct ConfirmDeleteRemote {
    bool operator==(const ConfirmDeleteRemote&) const = default;
};
struct CancelDeleteRemote {
    bool operator==(const CancelDeleteRemote&) const = default;
};
struct ShowRenameRemote {
    bool operator==(const ShowRenameRemote&) const = default;
};
struct RenameRemoteChanged {
    std::string text;
    bool operator==(const RenameRemoteChanged&) const = default;
};
struct ConfirmRenameRemote {
    bool operator==(const ConfirmRenameRemote&) const = default;
};
struct CancelRenameRemote {
    bool operator==(const CancelRenameRemote&) const = default;
};
// One failure message serves the remote operations; attempt lets a failure from an earlier session
// be dropped like a stale listing.
struct OperationFailed {
    std::uint64_t tab_id;
    ErrorText error;
    std::uint64_t attempt = 0;
    bool operator==(const OperationFailed&) const = default;
};
// The local dialogs mirror the remote ones; local work needs no session, so none of these carries
// a tab_id or an attempt.
struct ShowNewLocalDir {
    bool operator==(const ShowNewLocalDir&) const = default;
};
struct NewLocalDirNameChanged {
    std::string text;
    bool operator==(const NewLocalDirNameChanged&) const = default;
};
struct CreateLocalDir {
    bool operator==(const CreateLocalDir&) const = default;
};
struct CancelNewLocalDir {
    bool operator==(const CancelNewLocalDir&) const = default;
};
struct ShowDeleteLocal {
    bool operator==(const ShowDeleteLocal&) const = default;
};
struct ConfirmDeleteLocal {
    bool operator==(const ConfirmDeleteLocal&) const = default;
};
struct CancelDeleteLocal {
    bool operator==(const CancelDeleteLocal&) const = default;
};
struct ShowRenameLocal {
    bool operator==(const ShowRenameLocal&) const = default;
};
struct RenameLocalChanged {
    std::string text;
    bool operator==(const RenameLocalChanged&) const = default;
};
struct ConfirmRenameLocal {
    bool operator==(const ConfirmRenameLocal&) const = default;
};
struct CancelRenameLocal {
    bool operator==(const CancelRenameLocal&) const = default;
};
// The save-connection dialog follows the same set of show, name change, confirm and cancel.
struct ShowSaveConnection {
    bool operator==(const ShowSaveConnection&) const = default;
};
struct SaveConnectionNameChanged {
    std::string text;
    bool operator==(const SaveConnectionNameChanged&) const = default;
};
struct ConfirmSaveConnection {
    bool operator==(const ConfirmSaveConnection&) const = default;
};
struct CancelSaveConnection {
    bool operator==(const CancelSaveConnection&) const = default;
};
// Carries the theme to set rather than a toggle.
struct SetTheme {
    ui::AppTheme theme;
    bool operator==(const SetTheme&) const = default;
};
// Permissions are edited as text through PermissionsChanged, with ApplyPermissions and
// CancelPermissions to end the dialog.
struct ShowPermissions {
    bool operator==(const ShowPermissions&) const = default;
};
struct PermissionsChanged {
    std::string text;
    bool operator==(const PermissionsChanged&) const = default;
};
struct ApplyPermissions {
    bool operator==(const ApplyPermissions&) const = default;
};
struct CancelPermissions {
    bool operator==(const CancelPermissions&) const = default;
};
// These toggles carry no value, unlike JumpEnabledToggled and DragHover.
struct ToggleHidden {
    bool operator==(const ToggleHidden&) const = default;
};
struct ToggleBookmarks {
    bool operator==(const ToggleBookmarks&) const = default;
};
struct ToggleLog {
    bool operator==(const ToggleLog&) const = default;
};
struct ToggleTerminal {
    bool operator==(const ToggleTerminal&) const = default;
};
// Carries the terminal input's text; RunCommand itself carries no command text.
struct TerminalInputChanged {
    std::string text;
    bool operator==(const TerminalInputChanged&) const = default;
};
struct RunCommand {
    bool operator==(const RunCommand&) const = default;
};
// Command results carry text and a tab_id but no attempt, so unlike listing results they are not
// matched to a session.
struct CommandOutput {
    std::uint64_t tab_id;
    std::string text;
    bool operator==(const CommandOutput&) const = default;
};
struct CommandFailed {
    std::uint64_t tab_id;
    std::string text;
    bool operator==(const CommandFailed&) const = default;
};
struct ClearTerminal {
    bool operator==(const ClearTerminal&) const = default;
};
// Carries only the action; the entry it acts on is not in the message.
struct ContextAction {
    ContextMenuAction action;
    bool operator==(const ContextAction&) const = default;
};
struct CloseContextMenu {
    bool operator==(const CloseContextMenu&) const = default;
};
// modifiers are those held with this key, compared along with the key itself.
struct KeyPressed {
    Key key;
    Modifiers modifiers;
    bool operator==(const KeyPressed&) const = default;
};
// Raised by the window on every change of the held modifiers, releases included, so that a
// click reads the keys held at that moment rather than those of the last key press.
struct ModifiersChanged {
    Modifiers modifiers;
    bool operator==(const ModifiersChanged&) const = default;
};
// Carries the dropped paths as text, in the order given.
struct FilesDropped {
    std::vector<std::string> paths;
    bool operator==(const FilesDropped&) const = default;
};
// Carries whether a drag is over the window, so entering and leaving are both explicit.
struct DragHover {
    bool hover;
    bool operator==(const DragHover&) const = default;
};
struct BrowseUpload {
    bool operator==(const BrowseUpload&) const = default;
};
// Carries the tab_id because the picker answers later, when another tab may be active.
struct UploadFilesPicked {
    std::uint64_t tab_id;
    std::optional<std::vector<std::string>> paths;  // none when the dialog was cancelled
    bool operator==(const UploadFilesPicked&) const = default;
};
// ChoosePortable and ChooseInstall carry no data.
struct ChoosePortable {
    bool operator==(const ChoosePortable&) const = default;
};
struct ChooseInstall {
    bool operator==(const ChooseInstall&) const = default;
};
struct OpenSettings {
    bool operator==(const OpenSettings&) const = default;
};
struct CloseDialog {
    bool operator==(const CloseDialog&) const = default;
};
// Carries the wanted mode rather than a toggle.
struct SetInstallMode {
    bool installed;
    bool operator==(const SetInstallMode&) const = default;
};
struct InstallFinished {
    Result<std::string> result;  // the success text, or the error text
    bool operator==(const InstallFinished&) const = default;
};
// Same shape as InstallFinished; neither carries a tab_id, since they concern the whole app rather
// than a tab.
struct UninstallFinished {
    Result<std::string> result;
    bool operator==(const UninstallFinished&) const = default;
};
// The passwords the keyring holds for the logins a tab asked about (none when it could
// not be read); `lookup` names the request, and only the tab's latest one is taken.
struct PasswordsLoaded {
    std::uint64_t tab_id;
    std::uint64_t lookup = 0;
    // Empty both when the keyring holds nothing for the logins and when it could not be read.
    std::vector<StoredPassword> found;
    bool operator==(const PasswordsLoaded&) const = default;
};
// The keyring has taken the passwords of a profile save; `save` is 0 for a save nobody
// asked about (the automatic one after a connect).
struct PasswordsSaved {
    std::uint64_t tab_id;
    std::uint64_t save = 0;
    // The keyring's result for the save, carried as it came back.
    ProfilesSaved outcome;
    bool operator==(const PasswordsSaved&) const = default;
};
struct NewTab {
    bool operator==(const NewTab&) const = default;
};
// CloseTab and SelectTab address tabs by position in app.tabs, not by tab_id, so they refer to the
// tab list as it stands when handled.
struct CloseTab {
    std::size_t index;
    bool operator==(const CloseTab&) const = default;
};
struct SelectTab {
    std::size_t index;
    bool operator==(const SelectTab&) const = default;
};
// NextTab and PrevTab carry no index; they move relative to the active tab.
struct NextTab {
    bool operator==(const NextTab&) const = default;
};
struct PrevTab {
    bool operator==(const PrevTab&) const = default;
};
}  // namespace msg

using Message = std::variant<
    msg::Form, msg::LocalPane, msg::RemotePane, msg::Disconnect, msg::SessionOpened,
    msg::ConnectFailed, msg::RemoteListed, msg::ListFailed, msg::DisconnectFinished, msg::Download,
    msg::Upload, msg::MoveToLocal, msg::MoveToRemote, msg::TransferProgress, msg::TransferFinished,
    msg::TransferFailed, msg::ShowNewRemoteDir, msg::NewRemoteDirNameChanged, msg::CreateRemoteDir,
    msg::CancelNewRemoteDir, msg::ShowDeleteRemote, msg::ConfirmDeleteRemote,
    msg::CancelDeleteRemote, msg::ShowRenameRemote, msg::RenameRemoteChanged,
    msg::ConfirmRenameRemote, msg::CancelRenameRemote, msg::OperationFailed, msg::ShowNewLocalDir,
    msg::NewLocalDirNameChanged, msg::CreateLocalDir, msg::CancelNewLocalDir, msg::ShowDeleteLocal,
    msg::ConfirmDeleteLocal, msg::CancelDeleteLocal, msg::ShowRenameLocal, msg::RenameLocalChanged,
    msg::ConfirmRenameLocal, msg::CancelRenameLocal, msg::ShowSaveConnection,
    msg::SaveConnectionNameChanged, msg::ConfirmSaveConnection, msg::CancelSaveConnection,
    msg::SetTheme, msg::ShowPermissions, msg::PermissionsChanged, msg::ApplyPermissions,
    msg::CancelPermissions, msg::ToggleHidden, msg::ToggleBookmarks, msg::ToggleLog,
    msg::ToggleTerminal, msg::TerminalInputChanged, msg::RunCommand, msg::CommandOutput,
    msg::CommandFailed, msg::ClearTerminal, msg::ContextAction, msg::CloseContextMenu,
    msg::KeyPressed, msg::ModifiersChanged, msg::FilesDropped, msg::DragHover, msg::BrowseUpload,
    msg::UploadFilesPicked, msg::ChoosePortable, msg::ChooseInstall, msg::OpenSettings,
    msg::CloseDialog, msg::SetInstallMode, msg::InstallFinished, msg::UninstallFinished,
    msg::PasswordsLoaded, msg::PasswordsSaved, msg::NewTab, msg::CloseTab, msg::SelectTab,
    msg::NextTab, msg::PrevTab>;

}  // namespace tidewell::app
