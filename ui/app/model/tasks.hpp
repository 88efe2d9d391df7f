#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/session/remote_session.hpp"
#include "core/session/transfer_types.hpp"
#include "core/ssh/connect_params.hpp"
#include "ui/app/model/messages.hpp"

namespace tidewell {

// Background work returned by the update logic. Each value carries copies of everything it
// needs; the runtime runs it off the event-loop thread and posts its result messages back.
namespace task {

// Ends in SessionOpened or ConnectFailed.
struct Connect {
    std::uint64_t tab_id;
    ConnectParams params;
    std::optional<std::string> start_dir;  // none: the server's home directory
    std::uint64_t attempt = 0;             // handed back in the result message
    bool operator==(const Connect&) const = default;
};

// Ends in DisconnectFinished for `report`, or in no message at all.
struct CloseSession {
    SessionPtr session;
    std::optional<std::uint64_t> report;
    std::uint64_t attempt = 0;  // handed back in DisconnectFinished
    bool operator==(const CloseSession&) const = default;
};

// Ends in RemoteListed or ListFailed.
struct ListRemote {
    std::uint64_t tab_id;
    SessionPtr session;
    std::string path;
    std::uint64_t attempt = 0;  // the tab's connect attempt, handed back
    bool operator==(const ListRemote&) const = default;
};

// Resolves and lists the server's home directory; ends in RemoteListed or ListFailed.
struct RemoteHome {
    std::uint64_t tab_id;
    SessionPtr session;
    std::uint64_t attempt = 0;  // the tab's connect attempt, handed back
    bool operator==(const RemoteHome&) const = default;
};

// The remote operations below end in RemoteListed of `list_dir` or in OperationFailed.
struct MakeRemoteDir {
    std::uint64_t tab_id;
    SessionPtr session;
    std::string path;
    std::string list_dir;
    std::uint64_t attempt = 0;  // the tab's connect attempt, handed back
    bool operator==(const MakeRemoteDir&) const = default;
};

struct DeleteItem {
    std::string path;
    bool is_dir = false;
    bool operator==(const DeleteItem&) const = default;
};

// Directories are removed with everything below them.
struct DeleteRemote {
    std::uint64_t tab_id;
    SessionPtr session;
    std::vector<DeleteItem> items;
    std::string list_dir;
    std::uint64_t attempt = 0;  // the tab's connect attempt, handed back
    bool operator==(const DeleteRemote&) const = default;
};

struct RenameRemote {
    std::uint64_t tab_id;
    SessionPtr session;
    std::string from;
    std::string to;
    std::string list_dir;
    std::uint64_t attempt = 0;  // the tab's connect attempt, handed back
    bool operator==(const RenameRemote&) const = default;
};

struct SetPermissions {
    std::uint64_t tab_id;
    SessionPtr session;
    std::string path;
    std::uint32_t mode;
    std::string list_dir;
    std::uint64_t attempt = 0;  // the tab's connect attempt, handed back
    bool operator==(const SetPermissions&) const = default;
};

// The runtime creates the job's event queue; ends in TransferProgress messages and one
// TransferFinished or TransferFailed.
struct Transfer {
    std::uint64_t tab_id;
    SessionPtr session;
    std::vector<TransferItem> items;
    TransferKind kind;
    std::size_t count;
    bool operator==(const Transfer&) const = default;
};

// Ends in CommandOutput or CommandFailed.
struct RunCommand {
    std::uint64_t tab_id;
    SessionPtr session;
    std::string command;
    bool operator==(const RunCommand&) const = default;
};

// Native "Select SSH Key File" dialog; ends in Form(KeyFilePicked) for `field`.
struct PickKeyFile {
    std::optional<std::string> start_dir;
    KeyField field = KeyField::Main;
    bool operator==(const PickKeyFile&) const = default;
};

// Native multi-file "Select files to upload" dialog; ends in UploadFilesPicked.
struct PickUploadFiles {
    std::uint64_t tab_id;
    bool operator==(const PickUploadFiles&) const = default;
};

// Reads the passwords of `logins` from the system keyring; ends in PasswordsLoaded.
struct LoadPasswords {
    std::uint64_t tab_id;
    std::uint64_t lookup = 0;
    std::vector<platform::SecretLogin> logins;
    bool operator==(const LoadPasswords&) const = default;
};

// Puts the passwords of the whole profile list into the keyring and removes the entries no
// profile uses (store_passwords); ends in PasswordsSaved. These tasks run one at a time in
// the order they were started, so a later list always has the last word.
struct SavePasswords {
    std::uint64_t tab_id;
    std::uint64_t save = 0;
    std::vector<ConnectionProfile> profiles;
    bool operator==(const SavePasswords&) const = default;
};

// No result message.
struct WriteClipboard {
    std::string text;
    bool operator==(const WriteClipboard&) const = default;
};

// Ends in InstallFinished.
struct Install {
    bool operator==(const Install&) const = default;
};

// Ends in UninstallFinished.
struct Uninstall {
    bool operator==(const Uninstall&) const = default;
};

}  // namespace task

using Task =
    std::variant<task::Connect, task::CloseSession, task::ListRemote, task::RemoteHome,
                 task::MakeRemoteDir, task::DeleteRemote, task::RenameRemote, task::SetPermissions,
                 task::Transfer, task::RunCommand, task::LoadPasswords, task::SavePasswords,
                 task::PickKeyFile, task::PickUploadFiles, task::WriteClipboard, task::Install,
                 task::Uninstall>;

}  // namespace tidewell
