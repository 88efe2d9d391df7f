/*
 * Provides the test harness's process and file helpers: temporary directories, scoped environment
 * variables, a blocking run with a deadline, and background children stopped together with their
 * descendants. run_process starts a program through posix_spawnp with stdin on one pipe and stdout
 * and stderr sharing another. It feeds input from a separate thread while the calling thread reads
 * output under poll, then reaps the child. ChildProcess owns one PID; stop and kill_descendants
 * find that process's tree from the parent links of every process in /proc, not from process
 * groups.
 */
#include "tests/support/test_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

// Passed to posix_spawnp, so spawned programs inherit this process's current environment,
// including any changes a live ScopedEnv made.
extern char** environ;

namespace tidewell::test {

namespace {

// The pointers borrow from argv's strings, so argv must outlive the returned array; the trailing
// nullptr ends the list as posix_spawnp requires.
std::vector<char*> c_argv(const std::vector<std::string>& argv) {
    std::vector<char*> out;
    for (const auto& arg : argv) {
        out.push_back(const_cast<char*>(arg.c_str()));
    }
    out.push_back(nullptr);
    return out;
}

// Parent PID of every process, from /proc.
std::vector<std::pair<pid_t, pid_t>> process_parents() {
    std::vector<std::pair<pid_t, pid_t>> out;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const auto name = entry.path().filename().string();
        // Only all-digit entries are processes; names such as self or sys are skipped.
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        // A process that exits between the listing and this read leaves no line and is skipped.
        if (!std::getline(stat, line)) {
            continue;
        }
        // "pid (comm) state ppid ..." where comm may hold spaces and parentheses.
        auto close = line.rfind(')');
        if (close == std::string::npos) {
            continue;
        }
        // close + 2 skips the last ')' and the space after it; for "42 (a) b) S 1 ..." the stream
        // starts at "S 1", giving state 'S' and parent 1.
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        pid_t parent = 0;
        rest >> state >> parent;
        out.emplace_back(static_cast<pid_t>(std::stoi(name)), parent);
    }
    return out;
}

// Makes passes over one snapshot until none adds a PID, so grandchildren are found whatever order
// /proc lists them in: with 10→11→12 listed as 12, 11, pass one adds 11 and pass two adds 12.
// Processes started after the snapshot are not included.
std::set<pid_t> descendants_of(pid_t root) {
    auto parents = process_parents();
    std::set<pid_t> found;
    bool grew = true;
    while (grew) {
        grew = false;
        for (auto [pid, parent] : parents) {
            if ((parent == root || found.contains(parent)) && !found.contains(pid)) {
                found.insert(pid);
                grew = true;
            }
        }
    }
    return found;
}

}  // namespace

TempDir::TempDir() {
    std::string pattern = "/tmp/tidewell-test-XXXXXX";
    // mkdtemp replaces the XXXXXX in place, so pattern then holds the created directory's path.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
    chmod(path_.c_str(), 0755);  // local test users and sshd read from here
}

TempDir::~TempDir() {
    // Errors are swallowed so the destructor never throws.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name)) {
    // The previous value is recorded before changing anything, so the destructor restores it, or
    // unsets the variable if it had none.
    if (const char* old = std::getenv(name_.c_str())) {
        old_ = old;
    }
    if (value) {
        setenv(name_.c_str(), value->c_str(), 1);
    } else {
        unsetenv(name_.c_str());
    }
}

ScopedEnv::~ScopedEnv() {
    if (old_) {
        setenv(name_.c_str(), old_->c_str(), 1);
    } else {
        unsetenv(name_.c_str());
    }
}

ProcessResult run_process(const std::vector<std::string>& argv, const std::string& input,
                          std::chrono::seconds deadline) {
    int in_pipe[2], out_pipe[2];
    // O_CLOEXEC keeps the parent's pipe ends out of the child; the dup2'd copies on 0, 1 and 2 do
    // not carry the flag.
    if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0) {
        // Returns the default result: exit code -1 and empty output.
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 2);
    // A group of its own, so that a process past its deadline goes with all it started.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = -1;
    auto args = c_argv(argv);
    int rc = posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops the child's ends at once; holding its own writer would keep the output pipe
    // from ever reaching end of file.
    close(in_pipe[0]);
    close(out_pipe[1]);
    if (rc != 0) {
        close(in_pipe[1]);
        close(out_pipe[0]);
        return {-1, "could not start " + argv[0]};
    }
    // Input is written from its own thread so a program that fills its output before reading all
    // its input cannot deadlock against the read loop; closing fd gives the program end of file on
    // stdin.
    std::thread feeder([fd = in_pipe[1], input] {
        std::size_t at = 0;
        while (at < input.size()) {
            auto n = write(fd, input.data() + at, input.size() - at);
            if (n <= 0) {
                break;
            }
            at += static_cast<std::size_t>(n);
        }
        close(fd);
    });
    ProcessResult result;
    const auto end = std::chrono::steady_clock::now() + deadline;
    bool overdue = false;
    char buffer[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        pollfd readable{out_pipe[0], POLLIN, 0};
        // Both an exhausted deadline and a poll that times out count as overdue.
        if (left.count() <= 0 || poll(&readable, 1, static_cast<int>(left.count())) == 0) {
            overdue = true;
            break;
        }
        auto n = read(out_pipe[0], buffer, sizeof(buffer));
        // Zero means every writer has closed, including children that inherited stdout, so a
        // backgrounded child holding it open keeps this loop going until the deadline.
        if (n <= 0) {
            break;
        }
        result.output.append(buffer, static_cast<std::size_t>(n));
    }
    if (overdue) {
        // Killed with its group, so the feeder's writes fail and the wait below returns.
        ::kill(-pid, SIGKILL);
        result.output +=
            "\n" + argv[0] + " was stopped after " + std::to_string(deadline.count()) + " s";
    }
    close(out_pipe[0]);
    feeder.join();
    int status = 0;
    waitpid(pid, &status, 0);
    // An overdue run reports -1 even if it exited meanwhile; a death by signal also gives -1.
    result.exit_code = WIFEXITED(status) && !overdue ? WEXITSTATUS(status) : -1;
    return result;
}

std::optional<ChildProcess> ChildProcess::spawn(const std::vector<std::string>& argv,
                                                const std::string& output_file) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // File actions run in order, so the output file is open on fd 1 before fd 2 is duplicated from
    // it; O_APPEND keeps earlier log content.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output_file.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    auto args = c_argv(argv);
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        return std::nullopt;
    }
    return ChildProcess(pid);
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        // The process this object already owns is stopped first; the source is left at -1 so its
        // destructor does nothing.
        stop();
        pid_ = other.pid_;
        other.pid_ = -1;
    }
    return *this;
}

bool ChildProcess::running() const {
    if (pid_ <= 0) {
        return false;
    }
    int status = 0;
    // Returns 0 only while the child still runs; once it has exited this call reaps it, and later
    // calls get -1 and still report false.
    return waitpid(pid_, &status, WNOHANG) == 0;
}

void ChildProcess::kill_descendants() const {
    if (pid_ <= 0) {
        return;
    }
    // Signals to processes that exited since the snapshot fail and are ignored.
    for (pid_t child : descendants_of(pid_)) {
        kill(child, SIGKILL);
    }
}

void ChildProcess::stop() {
    if (pid_ <= 0) {
        return;
    }
    // Descendants go first, while pid_ is still alive and their parent links still lead back to
    // it; once it dies they are reparented and descendants_of could no longer find them.
    kill_descendants();
    kill(pid_, SIGTERM);
    bool gone = wait_until(
        [&] {
            int status = 0;
            // Any nonzero result ends the wait: the PID when reaped, -1 when it is no longer this
            // process's child.
            return waitpid(pid_, &status, WNOHANG) != 0;
        },
        std::chrono::seconds(3));
    if (!gone) {
        kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    // Reset so a second stop, a move or the destructor do nothing.
    pid_ = -1;
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_file(const std::filesystem::path& path, const std::string& text, int mode) {
    if (path.has_parent_path()) {
        std::filesystem::create_directories(path.parent_path());
    }
    {
        // The inner scope closes and flushes the stream before chmod applies the requested mode.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
    }
    chmod(path.c_str(), static_cast<mode_t>(mode));
}

}  // namespace tidewell::test
