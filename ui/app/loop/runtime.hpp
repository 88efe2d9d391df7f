#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "ui/app/model/messages.hpp"
#include "ui/app/model/tasks.hpp"
#include "ui/app/persist/profile_passwords.hpp"

namespace tidewell::app {

// The system keyring as the runtime reaches it; tests put a stand-in in its place.
struct Keyring {
    std::function<std::vector<StoredPassword>(const std::vector<platform::SecretLogin>&)> load =
        load_passwords;
    std::function<ProfilesSaved(const std::vector<ConnectionProfile>&)> store = store_passwords;
};

// Runs the engine tasks that the update logic returns, each on a thread of its own, and posts
// their result messages through `post`.
//
// A thread per task: tasks are started by user actions, so there are few at a time, and each
// mostly waits on the network. A thread costs far less than a round trip, and no task can ever
// queue behind a long transfer or a silent command the way it could in a fixed pool.
//
// Every task ends in exactly one message (a transfer in its progress messages and one
// TransferFinished or TransferFailed), also when the engine throws; a CloseSession without
// `report` ends in none. Messages of one task arrive in the order they were posted.
//
// Keyring tasks (LoadPasswords, SavePasswords) run one at a time, in the order they were
// spawned, each on its own worker like any task: a locked or hung keyring holds up only the
// keyring tasks behind it, and a read started after a save sees what that save stored.
class Runtime {
  public:
    // How long the destructor waits for running tasks by default: enough for a disconnect or
    // a listing in flight, short enough that closing the window never seems to hang.
    static constexpr std::chrono::milliseconds DEFAULT_SHUTDOWN_GRACE{2000};

    // `post` must be thread-safe and must not block; it is called from worker threads.
    explicit Runtime(std::function<void(Message)> post,
                     std::chrono::milliseconds shutdown_grace = DEFAULT_SHUTDOWN_GRACE,
                     Keyring keyring = {});

    // Waits up to the shutdown grace for running tasks. Tasks still running after that (a
    // transfer, a stuck server) are left to end on their own: they hold their own session
    // references, and from the end of this destructor on none of their messages reaches
    // `post`. The sessions of transfers still running are closed, so each ends at its next
    // request instead of going on to another file, and their unfinished downloads' temporary
    // files are removed.
    ~Runtime();

    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // Starts the task and returns at once.
    void spawn(EngineTask task);

    struct Shared;  // what the workers share with the runtime; outlives it while they run

  private:
    std::shared_ptr<Shared> shared_;
    std::chrono::milliseconds shutdown_grace_;
};

}  // namespace tidewell::app
