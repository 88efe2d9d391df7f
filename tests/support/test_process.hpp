#pragma once

#include <sys/types.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tidewell::test {

// A fresh directory under /tmp, removed with everything in it at the end.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// Sets an environment variable for the lifetime of the object.
class ScopedEnv {
  public:
    ScopedEnv(std::string name, const std::optional<std::string>& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    std::string name_;
    std::optional<std::string> old_;
};

struct ProcessResult {
    int exit_code = -1;
    std::string output;  // stdout and stderr together
};

// Runs a program to completion (no shell); `input` goes to its stdin. A program still running
// at the deadline is killed with everything it started, and fails (exit code -1) with a note
// in its output: a hung tool fails its test instead of holding up the whole run.
ProcessResult run_process(const std::vector<std::string>& argv, const std::string& input = {},
                          std::chrono::seconds deadline = std::chrono::seconds(120));

// A background process, stopped together with its descendants by PID when it goes.
class ChildProcess {
  public:
    ChildProcess() = default;
    // Starts argv with stdout/stderr appended to output_file (or /dev/null).
    static std::optional<ChildProcess> spawn(const std::vector<std::string>& argv,
                                             const std::string& output_file = "/dev/null");
    ChildProcess(ChildProcess&& other) noexcept : pid_(other.pid_) { other.pid_ = -1; }
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ~ChildProcess() { stop(); }

    pid_t pid() const { return pid_; }
    bool running() const;
    // SIGKILL to every descendant (sshd session children live in their own sessions), then
    // SIGTERM/SIGKILL to the process itself, and reap it.
    void stop();
    // SIGKILL to the process's descendants only.
    void kill_descendants() const;

  private:
    explicit ChildProcess(pid_t pid) : pid_(pid) {}
    pid_t pid_ = -1;
};

// Waits until pred() holds or the timeout passes.
template <typename Pred>
bool wait_until(Pred pred, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        struct timespec pause {
            0, 20'000'000
        };
        nanosleep(&pause, nullptr);
    }
    return true;
}

// Waits until value() has stayed the same for `quiet`, polling; false when it still moves after
// `timeout`. For a state that shows only as the end of movement, such as a sender whose data
// the other side has stopped taking.
template <typename Value>
bool wait_until_still(Value value, std::chrono::milliseconds quiet,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    auto last = value();
    auto since = std::chrono::steady_clock::now();
    while (true) {
        struct timespec pause {
            0, 20'000'000
        };
        nanosleep(&pause, nullptr);
        auto current = value();
        const auto now = std::chrono::steady_clock::now();
        if (current != last) {
            last = std::move(current);
            since = now;
        } else if (now - since >= quiet) {
            return true;
        }
        if (now > deadline) {
            return false;
        }
    }
}

std::string read_file(const std::filesystem::path& path);
// Creates missing parent folders.
void write_file(const std::filesystem::path& path, const std::string& text, int mode = 0600);

}  // namespace tidewell::test
