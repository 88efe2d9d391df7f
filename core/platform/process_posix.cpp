/*
 * Runs a child with posix_spawnp, with its input from /dev/null and its output and error sent
 * through two close-on-exec pipes. The parent drops its write ends, drains both read ends with
 * poll until each reaches end of file, then reaps the child with waitpid. Fd, Pipe and
 * SpawnActions release their resources on every early return.
 */
#include "core/platform/process.hpp"

#include <system_error>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace tidewell::platform {

namespace {

// Owns one descriptor; -1 means empty, and reset may be called repeatedly.
struct Fd {
    int value = -1;
    Fd() = default;
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    void reset() {
        if (value >= 0) {
            ::close(value);
        }
        value = -1;
    }
};

struct Pipe {
    Fd read;
    Fd write;
};

// Close-on-exec, so a process spawned concurrently by another thread inherits nothing.
bool open_pipe(Pipe& pipe) {
    int fds[2];
    // If the second pipe fails, the Fd destructors close the first pipe's ends.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return false;
    }
    pipe.read.value = fds[0];
    pipe.write.value = fds[1];
    return true;
}

struct SpawnActions {
    posix_spawn_file_actions_t actions;
    SpawnActions() { posix_spawn_file_actions_init(&actions); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions); }
};

std::string errno_text(int code) {
    return std::generic_category().message(code);
}

// Drains both pipes together: a child that fills one while we block on the other would
// otherwise never finish.
void drain(int out_fd, int err_fd, ProcessOutput& output) {
    pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    std::string* sinks[2] = {&output.standard_output, &output.standard_error};
    int open = 2;
    char buffer[65536];
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        for (int i = 0; i < 2; ++i) {
            // poll ignores negative descriptors, so a stream marked finished stays out of later
            // rounds.
            if (fds[i].fd < 0 || fds[i].revents == 0) {
                continue;
            }
            const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                fds[i].fd = -1;
                --open;
            }
        }
    }
}

}  // namespace

Result<ProcessOutput> run_process(const std::string& program,
                                  const std::vector<std::string>& arguments) {
    Pipe out;
    Pipe err;
    if (!open_pipe(out) || !open_pipe(err)) {
        return std::unexpected(errno_text(errno));
    }
    SpawnActions spawn;
    // The descriptors made by dup2 in the child lose close-on-exec, so the child keeps stdout and
    // stderr while every other pipe end closes at exec.
    posix_spawn_file_actions_addopen(&spawn.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&spawn.actions, out.write.value, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&spawn.actions, err.write.value, STDERR_FILENO);

    std::vector<char*> argv;
    // posix_spawnp takes non-const pointers but does not change the strings, which outlive the
    // call.
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);

    pid_t pid = 0;
    // posix_spawnp returns its error number instead of setting errno, so that value is what gets
    // reported.
    if (const int failed =
            posix_spawnp(&pid, program.c_str(), &spawn.actions, nullptr, argv.data(), environ)) {
        return std::unexpected(errno_text(failed));
    }
    // The parent's write ends must close, or the reads in drain would never see end of file.
    out.write.reset();
    err.write.reset();

    ProcessOutput output;
    drain(out.read.value, err.read.value, output);

    int status = 0;
    // waitpid is retried after an interrupt; any other failure is reported instead of an exit
    // code.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return std::unexpected(errno_text(errno));
        }
    }
    if (WIFEXITED(status)) {
        output.exit_code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        // A child killed by a signal gets 128 plus the signal number, so SIGKILL (9) gives 137. A
        // status that is neither exited nor signaled leaves 0.
        output.exit_code = 128 + WTERMSIG(status);
    }
    return output;
}

}  // namespace tidewell::platform
