#include "ui/app/loop/runtime.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <thread>
#include <utility>
#include <vector>

#include "core/base/overloaded.hpp"
#include "core/desktop_integration/start_menu.hpp"
#include "core/platform/replacement_file.hpp"
#include "core/session/connect.hpp"
#include "core/session/remote_tasks.hpp"
#include "core/session/transfer_job.hpp"
#include "core/ssh/command_runner.hpp"

namespace tidewell::app {

struct Runtime::Shared {
    Shared(std::function<void(Message)> post_to, Keyring keyring_access)
        : post(std::move(post_to)), keyring(std::move(keyring_access)) {}

    // Hands a message to the loop unless the runtime is gone. Posts of several workers may
    // overlap; closing waits for the ones under way.
    void deliver(Message message) {
        std::shared_lock lock(gate);
        if (open) {
            post(std::move(message));
        }
    }

    void close_gate() {
        std::unique_lock lock(gate);
        open = false;
    }

    void started() {
        std::lock_guard lock(mutex);
        ++running;
    }

    void finished() {
        std::lock_guard lock(mutex);
        --running;
        idle.notify_all();
    }

    bool wait_idle(std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex);
        return idle.wait_for(lock, limit, [this] { return running == 0; });
    }

    // The keyring lane: turns are handed out on the loop thread in spawn order, and a worker
    // waits for its turn before it touches the keyring.
    std::uint64_t take_keyring_turn() {
        std::lock_guard lock(mutex);
        return next_keyring_turn++;
    }

    // The sessions of the transfers under way. A worker registers its session while it holds
    // a reference to it, so the end of the runtime can close one without owning it. A transfer
    // whose worker comes to it only after that end finds its session closed at once.
    void transfer_started(const session::RemoteSession* session) {
        std::lock_guard lock(mutex);
        if (transfers_stopped) {
            session::disconnect(*session);
        }
        transfers.push_back(session);
    }

    void transfer_ended(const session::RemoteSession* session) {
        std::lock_guard lock(mutex);
        if (const auto at = std::ranges::find(transfers, session); at != transfers.end()) {
            transfers.erase(at);
        }
    }

    // Closes the sessions of the transfers still under way: each fails at its next request, so
    // none starts another file (and another temporary file) while the program ends.
    void stop_transfers() {
        std::lock_guard lock(mutex);
        transfers_stopped = true;
        for (const session::RemoteSession* session : transfers) {
            disconnect(*session);
        }
    }

    void wait_for_keyring_turn(std::uint64_t turn) {
        std::unique_lock lock(mutex);
        keyring_free.wait(lock, [&] { return keyring_serving == turn; });
    }

    // Also for a turn whose worker never started, so the ones behind it are not stuck.
    void end_keyring_turn(std::uint64_t turn) {
        std::lock_guard lock(mutex);
        keyring_ended.push_back(turn);
        for (auto at = std::ranges::find(keyring_ended, keyring_serving); at != keyring_ended.end();
             at = std::ranges::find(keyring_ended, keyring_serving)) {
            keyring_ended.erase(at);
            ++keyring_serving;
        }
        keyring_free.notify_all();
    }

    std::function<void(Message)> post;
    Keyring keyring;

    std::shared_mutex gate;
    bool open = true;  // guarded by gate

    std::mutex mutex;
    std::condition_variable idle;
    std::size_t running = 0;  // guarded by mutex
    std::vector<const session::RemoteSession*>
        transfers;                   // guarded by mutex; one entry per transfer
    bool transfers_stopped = false;  // guarded by mutex

    std::condition_variable keyring_free;
    std::uint64_t next_keyring_turn = 0;       // guarded by mutex
    std::uint64_t keyring_serving = 0;         // guarded by mutex
    std::vector<std::uint64_t> keyring_ended;  // guarded by mutex: ended ahead of their turn
};

namespace {

constexpr const char* NO_SESSION_TEXT = "Not connected";
constexpr const char* UNKNOWN_FAILURE_TEXT = "Unexpected internal error";
constexpr const char* NO_RESULT_TEXT = "Transfer ended without a result";

// Which failure message a task ends in when it cannot produce its own result.
struct FailureRoute {
    enum class Kind {
        Connect,
        List,
        Operation,
        Transfer,
        Command,
        LoadPasswords,
        SavePasswords,
        Install,
        Uninstall,
        Close
    };
    Kind kind;
    std::optional<std::uint64_t> tab_id;  // none: a CloseSession that reports nothing
    std::uint64_t id = 0;  // the connect attempt, keyring lookup or save the result names
};

// How the runtime starts a task. Taken before the task starts, so it holds no session and
// survives the task.
struct Launch {
    FailureRoute failure;
    bool keyring_lane = false;  // waits for its turn on the keyring lane (see Runtime)
};

Launch launch_of(const EngineTask& task) {
    using Kind = FailureRoute::Kind;
    return std::visit(Overloaded{
                          [](const task::Connect& t) {
                              return Launch{{Kind::Connect, t.tab_id, t.attempt}};
                          },
                          [](const task::CloseSession& t) {
                              return Launch{{Kind::Close, t.report, t.attempt}};
                          },
                          [](const task::ListRemote& t) {
                              return Launch{{Kind::List, t.tab_id, t.attempt}};
                          },
                          [](const task::RemoteHome& t) {
                              return Launch{{Kind::List, t.tab_id, t.attempt}};
                          },
                          [](const task::MakeRemoteDir& t) {
                              return Launch{{Kind::Operation, t.tab_id, t.attempt}};
                          },
                          [](const task::DeleteRemote& t) {
                              return Launch{{Kind::Operation, t.tab_id, t.attempt}};
                          },
                          [](const task::RenameRemote& t) {
                              return Launch{{Kind::Operation, t.tab_id, t.attempt}};
                          },
                          [](const task::SetPermissions& t) {
                              return Launch{{Kind::Operation, t.tab_id, t.attempt}};
                          },
                          [](const task::LoadPasswords& t) {
                              return Launch{.failure = {Kind::LoadPasswords, t.tab_id, t.lookup},
                                            .keyring_lane = true};
                          },
                          [](const task::SavePasswords& t) {
                              return Launch{.failure = {Kind::SavePasswords, t.tab_id, t.save},
                                            .keyring_lane = true};
                          },
                          [](const task::Transfer& t) {
                              return Launch{{Kind::Transfer, t.tab_id}};
                          },
                          [](const task::RunCommand& t) {
                              return Launch{{Kind::Command, t.tab_id}};
                          },
                          [](const task::Install&) {
                              return Launch{{Kind::Install, 0}};
                          },
                          [](const task::Uninstall&) {
                              return Launch{{Kind::Uninstall, 0}};
                          },
                      },
                      task);
}

std::optional<Message> failure_message(const FailureRoute& route, ErrorText error) {
    using Kind = FailureRoute::Kind;
    if (!route.tab_id) {
        return std::nullopt;
    }
    const std::uint64_t tab = *route.tab_id;
    switch (route.kind) {
        case Kind::Connect:
            return msg::ConnectFailed{tab, std::move(error), route.id};
        case Kind::List:
            return msg::ListFailed{tab, std::move(error), route.id};
        case Kind::Operation:
            return msg::OperationFailed{tab, std::move(error), route.id};
        // The keyring's own texts never reach the user: nothing read, nothing kept.
        case Kind::LoadPasswords:
            return msg::PasswordsLoaded{tab, route.id, {}};
        case Kind::SavePasswords:
            return msg::PasswordsSaved{tab, route.id, ProfilesSaved{.password_not_kept = true}};
        case Kind::Transfer:
            return msg::TransferFailed{tab, std::move(error)};
        case Kind::Command:
            return msg::CommandFailed{tab, std::move(error)};
        case Kind::Install:
            return msg::InstallFinished{std::unexpected(std::move(error))};
        case Kind::Uninstall:
            return msg::UninstallFinished{std::unexpected(std::move(error))};
        case Kind::Close:
            return msg::DisconnectFinished{tab, route.id};
    }
    return std::nullopt;
}

// The success message of the pane tasks, or their failure message of `Failed`'s kind.
template <typename Failed, typename T>
Message listed_or(const T& t, Result<session::ListedDirectory> result) {
    if (!result) {
        return Failed{t.tab_id, std::move(result.error()), t.attempt};
    }
    return msg::RemoteListed{t.tab_id, std::move(result->first), std::move(result->second),
                             t.attempt};
}

std::vector<session::RemoteDeleteItem> delete_items(const std::vector<task::DeleteItem>& items) {
    std::vector<session::RemoteDeleteItem> out;
    out.reserve(items.size());
    for (const auto& item : items) {
        out.push_back(session::RemoteDeleteItem{item.path, item.is_dir});
    }
    return out;
}

// The one result message of every task except transfers.
std::optional<Message> result_of(task::Connect& t) {
    auto opened = session::connect_task(t.params, std::move(t.start_dir));
    if (!opened) {
        return msg::ConnectFailed{t.tab_id, std::move(opened.error()), t.attempt};
    }
    return msg::SessionOpened{t.tab_id, std::move(opened->session), std::move(opened->directory),
                              std::move(opened->entries), t.attempt};
}

std::optional<Message> result_of(task::CloseSession& t) {
    if (t.session) {
        session::disconnect(*t.session);
    }
    if (!t.report) {
        return std::nullopt;
    }
    return msg::DisconnectFinished{*t.report, t.attempt};
}

std::optional<Message> result_of(task::ListRemote& t) {
    return listed_or<msg::ListFailed>(t, session::list_task(std::move(t.session), t.path));
}

std::optional<Message> result_of(task::RemoteHome& t) {
    return listed_or<msg::ListFailed>(t, session::home_task(std::move(t.session)));
}

std::optional<Message> result_of(task::MakeRemoteDir& t) {
    return listed_or<msg::OperationFailed>(
        t, session::new_dir_task(std::move(t.session), t.path, t.list_dir));
}

std::optional<Message> result_of(task::DeleteRemote& t) {
    return listed_or<msg::OperationFailed>(
        t, session::delete_task(std::move(t.session), delete_items(t.items), t.list_dir));
}

std::optional<Message> result_of(task::RenameRemote& t) {
    return listed_or<msg::OperationFailed>(
        t, session::rename_task(std::move(t.session), t.from, t.to, t.list_dir));
}

std::optional<Message> result_of(task::SetPermissions& t) {
    return listed_or<msg::OperationFailed>(
        t, session::permissions_task(std::move(t.session), t.path, t.mode, t.list_dir));
}

std::optional<Message> result_of(task::LoadPasswords& t, const Keyring& keyring) {
    return msg::PasswordsLoaded{t.tab_id, t.lookup, keyring.load(t.logins)};
}

std::optional<Message> result_of(task::SavePasswords& t, const Keyring& keyring) {
    return msg::PasswordsSaved{t.tab_id, t.save, keyring.store(t.profiles)};
}

std::optional<Message> result_of(task::RunCommand& t) {
    auto output = run_command(*t.session, t.command);
    if (!output) {
        return msg::CommandFailed{t.tab_id, std::move(output.error())};
    }
    return msg::CommandOutput{t.tab_id, std::move(*output)};
}

std::optional<Message> result_of(task::Install&) {
    return msg::InstallFinished{desktop_integration::install_to_start_menu()};
}

std::optional<Message> result_of(task::Uninstall&) {
    return msg::UninstallFinished{desktop_integration::remove_from_start_menu()};
}

std::string exception_text(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return UNKNOWN_FAILURE_TEXT;
    }
}

// Turns the job's events into messages in the order they come and makes sure exactly one
// TransferFinished or TransferFailed ends the stream.
void run_transfer(Runtime::Shared& shared, task::Transfer& t) {
    const std::uint64_t tab = t.tab_id;
    std::atomic<bool> ended = false;
    auto emit = [&shared, &ended, tab](session::TransferEvent event) {
        if (ended.load()) {
            return;
        }
        std::visit(Overloaded{
                       [&](session::TransferEvent::Progress& p) {
                           shared.deliver(
                               msg::TransferProgress{tab, p.update.transferred, p.update.total});
                       },
                       [&](session::TransferEvent::Done& d) {
                           if (!ended.exchange(true)) {
                               shared.deliver(msg::TransferFinished{tab, std::move(d.summary)});
                           }
                       },
                       [&](session::TransferEvent::Failed& f) {
                           if (!ended.exchange(true)) {
                               shared.deliver(msg::TransferFailed{tab, std::move(f.error)});
                           }
                       },
                   },
                   event.value);
    };
    // Held until the transfer is no longer registered, so the end of the runtime never closes
    // a session that is gone.
    const session::SessionPtr session = t.session;
    shared.transfer_started(session.get());
    std::optional<ErrorText> failure;
    try {
        session::run_transfer_job(std::move(t.session), std::move(t.items), t.kind, t.count, emit);
    } catch (...) {
        failure = exception_text(std::current_exception());
    }
    shared.transfer_ended(session.get());
    if (!ended.exchange(true)) {
        shared.deliver(msg::TransferFailed{tab, failure.value_or(NO_RESULT_TEXT)});
    }
}

void run_task(Runtime::Shared& shared, EngineTask task, const FailureRoute& route) {
    // The update logic starts the tasks that take a session only with one; a missing one must
    // not take the program down.
    const auto with_session = [&route](auto& t) -> std::optional<Message> {
        if (t.session == nullptr) {
            return failure_message(route, NO_SESSION_TEXT);
        }
        return result_of(t);
    };
    std::optional<Message> message;
    try {
        message =
            std::visit(Overloaded{
                           [](task::Connect& t) { return result_of(t); },
                           // Closing nothing is still a finished close.
                           [](task::CloseSession& t) { return result_of(t); },
                           [&](task::ListRemote& t) { return with_session(t); },
                           [&](task::RemoteHome& t) { return with_session(t); },
                           [&](task::MakeRemoteDir& t) { return with_session(t); },
                           [&](task::DeleteRemote& t) { return with_session(t); },
                           [&](task::RenameRemote& t) { return with_session(t); },
                           [&](task::SetPermissions& t) { return with_session(t); },
                           [&](task::RunCommand& t) { return with_session(t); },
                           // Posts its own messages.
                           [&](task::Transfer& t) -> std::optional<Message> {
                               if (t.session == nullptr) {
                                   return failure_message(route, NO_SESSION_TEXT);
                               }
                               run_transfer(shared, t);
                               return std::nullopt;
                           },
                           [&](task::LoadPasswords& t) { return result_of(t, shared.keyring); },
                           [&](task::SavePasswords& t) { return result_of(t, shared.keyring); },
                           [](task::Install& t) { return result_of(t); },
                           [](task::Uninstall& t) { return result_of(t); },
                       },
                       task);
    } catch (...) {
        message = failure_message(route, exception_text(std::current_exception()));
    }
    if (message) {
        shared.deliver(std::move(*message));
    }
}

}  // namespace

Runtime::Runtime(std::function<void(Message)> post, std::chrono::milliseconds shutdown_grace,
                 Keyring keyring)
    : shared_(std::make_shared<Shared>(std::move(post), std::move(keyring))),
      shutdown_grace_(shutdown_grace) {}

Runtime::~Runtime() {
    shared_->wait_idle(shutdown_grace_);
    shared_->close_gate();
    // A transfer still running would go on after the program's end has begun, and a download
    // of a folder would start the temporary file of its next file, which the end of the
    // process then leaves behind. Closing its session ends it at its next request.
    shared_->stop_transfers();
    // A download held up in a request (a silent server) would leave its temporary file behind
    // when the program ends; it fails at its next write or its commit instead.
    platform::remove_unfinished_replacements();
}

void Runtime::spawn(EngineTask task) {
    const Launch launch = launch_of(task);
    const FailureRoute& route = launch.failure;
    std::optional<std::uint64_t> keyring_turn;
    if (launch.keyring_lane) {
        keyring_turn = shared_->take_keyring_turn();
    }
    shared_->started();
    try {
        // The worker owns the task, so the last session reference a task holds is released on
        // the worker, never on the loop thread (closing a connection may wait on its I/O).
        std::thread([shared = shared_, route, keyring_turn, task = std::move(task)]() mutable {
            if (keyring_turn) {
                shared->wait_for_keyring_turn(*keyring_turn);
            }
            try {
                run_task(*shared, std::move(task), route);
            } catch (...) {
                // Only `post` itself can throw here, and it is the one way to report anything.
            }
            if (keyring_turn) {
                shared->end_keyring_turn(*keyring_turn);
            }
            shared->finished();
        }).detach();
    } catch (const std::exception& e) {
        if (keyring_turn) {
            shared_->end_keyring_turn(*keyring_turn);
        }
        shared_->finished();
        if (auto message = failure_message(route, e.what())) {
            shared_->deliver(std::move(*message));
        }
    }
}

}  // namespace tidewell::app
