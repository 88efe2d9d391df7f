/*
 * Wraps the session operations into background task bodies that each end with a directory and its
 * listing for the pane. A changing task runs its operation and, only when that succeeds, lists
 * pane_dir through then_list; a failed operation returns its own error with no listing. The home
 * directory comes from canonicalising ".", falling back to "/". Each task dereferences the shared
 * session pointer it holds for the whole run.
 */
#include "core/session/remote_tasks.hpp"

#include "core/session/remote_ops.hpp"
#include "core/ssh/command_runner.hpp"

namespace tidewell::session {
namespace {

// list_dir reads dir before it is moved into the result, and the move happens only on success.
Result<ListedDirectory> listed(const RemoteSession& session, std::string dir) {
    auto entries = list_dir(session, dir);
    if (!entries) {
        return std::unexpected(entries.error());
    }
    return ListedDirectory{std::move(dir), std::move(*entries)};
}

// A change followed by the listing of the pane's directory.
Result<ListedDirectory> then_list(const RemoteSession& session, Result<void> changed,
                                  std::string pane_dir) {
    if (!changed) {
        return std::unexpected(changed.error());
    }
    return listed(session, std::move(pane_dir));
}

std::string home_of(const RemoteSession& session) {
    // Any REALPATH failure gives "/", and its error text is dropped.
    return canonicalize(session, ".").value_or("/");
}

}  // namespace

Result<ListedDirectory> list_task(SessionPtr session, std::string dir) {
    return listed(*session, std::move(dir));
}

Result<ListedDirectory> home_task(SessionPtr session) {
    return listed(*session, home_of(*session));
}

Result<ListedDirectory> new_dir_task(SessionPtr session, std::string path, std::string pane_dir) {
    return then_list(*session, make_dir(*session, path), std::move(pane_dir));
}

Result<ListedDirectory> delete_task(SessionPtr session, std::vector<RemoteDeleteItem> items,
                                    std::string pane_dir) {
    // Items are removed in the given order; a directory item goes through the depth-first tree
    // delete.
    for (const auto& item : items) {
        auto removed =
            item.is_dir ? remove_dir_all(*session, item.path) : remove_file(*session, item.path);
        if (!removed) {
            return std::unexpected(removed.error());
        }
    }
    return listed(*session, std::move(pane_dir));
}

Result<ListedDirectory> rename_task(SessionPtr session, std::string from, std::string to,
                                    std::string pane_dir) {
    return then_list(*session, rename(*session, from, to), std::move(pane_dir));
}

Result<ListedDirectory> permissions_task(SessionPtr session, std::string path, std::uint32_t mode,
                                         std::string pane_dir) {
    return then_list(*session, set_permissions(*session, path, mode), std::move(pane_dir));
}

Result<ListedDirectory> initial_listing(SessionPtr session, std::optional<std::string> start_dir) {
    // The home directory is resolved first, even when the starting directory then lists; a failed
    // starting directory drops its error and falls back to home.
    const std::string home = home_of(*session);
    if (start_dir) {
        if (auto shown = listed(*session, *start_dir)) {
            return shown;
        }
    }
    return listed(*session, home);
}

Result<std::string> run_command(const RemoteSession& session, const std::string& command) {
    // A session running SFTP over a bare stream has no connection, so commands fail here before
    // reaching the SSH layer.
    if (!session.connection) {
        return std::unexpected("This session has no SSH connection for commands");
    }
    return run_command(*session.connection, command);
}

}  // namespace tidewell::session
