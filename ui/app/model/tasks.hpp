#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "core/session/remote_session.hpp"
#include "core/session/transfer_types.hpp"
#include "core/ssh/connect_params.hpp"
#include "ui/app/model/messages.hpp"

namespace tidewell::app {

// Work returned by the update logic. Each value carries copies of everything it needs. The
// runtime runs the engine tasks off the event-loop thread and posts their result messages
// back; the window runs the window tasks itself (see EngineTask and WindowTask below).
namespace task {

// Ends in SessionOpened or ConnectFailed.
struct Connect {
    std::uint64_t tab_id;
    ssh::ConnectParams params;
    std::optional<std::string> start_dir;  // none: the server's home directory
    std::uint64_t attempt = 0;             // handed back in the result message
    bool operator==(const Connect&) const = default;
};

// Ends in DisconnectFinished for `report`, or in no message at all.
struct CloseSession {
    session::SessionPtr session;
    std::optional<std::uint64_t> report;
    std::uint64_t attempt = 0;  // handed back in DisconnectFinished
    bool operator==(const CloseSession&) const = default;
};

// Ends in RemoteListed or ListFailed.
struct ListRemote {
    std::uint64_t tab_id;
    session::SessionPtr session;
    std::string path;
    std::uint64_t attempt = 0;  // the tab's connect attempt, handed back
    bool operator==(const ListRemote&) const = default;
};

// Resolves and lists the server's home directory; ends in RemoteListed or ListFailed.
struct RemoteHome {
    std::uint64_t tab_id;
    session::SessionPtr session;
    std::uint64_t attempt = 0;  // the tab's connect attempt, handed back
    bool operator==(const RemoteHome&) const = default;
};

// The remote operations below end in RemoteListed of `list_dir` or in OperationFailed.
struct MakeRemoteDir {
    std::uint64_t tab_id;
    session::SessionPtr session;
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
    session::SessionPtr session;
    std::vector<DeleteItem> items;
    std::string list_dir;
    std::uint64_t attempt = 0;  // the tab's connect attempt, handed back
    bool operator==(const DeleteRemote&) const = default;
};

struct RenameRemote {
    std::uint64_t tab_id;
    session::SessionPtr session;
    std::string from;
    std::string to;
    std::string list_dir;
    std::uint64_t attempt = 0;  // the tab's connect attempt, handed back
    bool operator==(const RenameRemote&) const = default;
};

struct SetPermissions {
    std::uint64_t tab_id;
    session::SessionPtr session;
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
    session::SessionPtr session;
    std::vector<session::TransferItem> items;
    session::TransferKind kind;
    std::size_t count;
    bool operator==(const Transfer&) const = default;
};

// Ends in CommandOutput or CommandFailed.
struct RunCommand {
    std::uint64_t tab_id;
    session::SessionPtr session;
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

// The tasks the runtime runs on its worker threads (Runtime::spawn).
using EngineTask =
    std::variant<task::Connect, task::CloseSession, task::ListRemote, task::RemoteHome,
                 task::MakeRemoteDir, task::DeleteRemote, task::RenameRemote, task::SetPermissions,
                 task::Transfer, task::RunCommand, task::LoadPasswords, task::SavePasswords,
                 task::Install, task::Uninstall>;

// The tasks that need the window system (file dialogs, the clipboard): the window runs these
// itself, on the GUI thread.
using WindowTask = std::variant<task::PickKeyFile, task::PickUploadFiles, task::WriteClipboard>;

// Any task the update logic returns: the window runs the window tasks itself and hands the
// engine tasks to the runtime.
using Task = std::variant<EngineTask, WindowTask>;

namespace task {

namespace detail {

template <typename T, typename Set>
constexpr bool in_set = false;
template <typename T, typename... Ts>
constexpr bool in_set<T, std::variant<Ts...>> = (std::is_same_v<T, Ts> || ...);

// The set a task of type T belongs to (std::get_if and std::get reject any other type).
template <typename T>
using SetOf = std::conditional_t<in_set<T, EngineTask>, EngineTask, WindowTask>;

}  // namespace detail

// The task if it is a T, else null (std::get_if through both sets).
template <typename T>
const T* get_if(const Task& t) {
    const auto* set = std::get_if<detail::SetOf<T>>(&t);
    return set != nullptr ? std::get_if<T>(set) : nullptr;
}

// The task, which must be a T (throws std::bad_variant_access otherwise, as std::get does).
template <typename T>
const T& get(const Task& t) {
    return std::get<T>(std::get<detail::SetOf<T>>(t));
}

// Whether the task is a T.
template <typename T>
bool holds(const Task& t) {
    return get_if<T>(t) != nullptr;
}

}  // namespace task

}  // namespace tidewell::app
