#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/base/error_text.hpp"
#include "core/base/remote_entry.hpp"
#include "core/session/remote_session.hpp"

namespace tidewell::session {

// Bodies of the background tasks on the remote pane. Each returns what its success message
// carries, a directory and its listing (RemoteListed); the runtime turns an error into the
// task's failure message (ListFailed for list_task and home_task, OperationFailed for the
// others, including when only their final listing fails). Each holds the session for its run.
using ListedDirectory = std::pair<std::string, RemoteListing>;

// One item of a remote delete.
struct RemoteDeleteItem {
    std::string path;
    bool is_dir = false;

    bool operator==(const RemoteDeleteItem&) const = default;
};

[[nodiscard]] Result<ListedDirectory> list_task(SessionPtr session, std::string dir);

// Canonicalizes "." (falling back to "/" when the server refuses) and lists it.
[[nodiscard]] Result<ListedDirectory> home_task(SessionPtr session);

[[nodiscard]] Result<ListedDirectory> new_dir_task(SessionPtr session, std::string path,
                                                   std::string pane_dir);

// Items strictly in order; the first failure stops the task and nothing is re-listed.
[[nodiscard]] Result<ListedDirectory> delete_task(SessionPtr session,
                                                  std::vector<RemoteDeleteItem> items,
                                                  std::string pane_dir);

[[nodiscard]] Result<ListedDirectory> rename_task(SessionPtr session, std::string from,
                                                  std::string to, std::string pane_dir);

[[nodiscard]] Result<ListedDirectory> permissions_task(SessionPtr session, std::string path,
                                                       std::uint32_t mode, std::string pane_dir);

// What a freshly connected tab shows: the starting directory when given and listable, else the
// home directory (canonical "." or "/"); fails only when the home directory cannot be listed.
[[nodiscard]] Result<ListedDirectory> initial_listing(SessionPtr session,
                                                      std::optional<std::string> start_dir);

// Runs one command line over the session's SSH connection (see run_command in core/ssh).
[[nodiscard]] Result<std::string> run_command(const RemoteSession& session,
                                              const std::string& command);

}  // namespace tidewell::session
