/*
 * Gives the keyring tests a private Secret Service. SetUp starts a dbus-daemon with its own
 * config, reads the address it prints, points DBUS_SESSION_BUS_ADDRESS and XDG_RUNTIME_DIR at it,
 * and then starts gnome-keyring-daemon on that bus. Every child process goes through spawn, a
 * fork/exec helper with pipes. stop ends a child with SIGTERM, then SIGKILL, and reaps it. The
 * registered pointer and the saved environment are state shared between SetUp, instance() and
 * TearDown; start_daemon needs bus_address_ to be set first.
 */
#include "tests/keyring/private_keyring.hpp"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

// Passed to the child when spawn gets an empty env list.
extern char** environ;

namespace tidewell::test_support {

namespace {

// Written to the daemon's standard input when it starts with --unlock.
constexpr const char* KEYRING_PASSWORD = "throw-away keyring password";
// Bounds both the wait for dbus-daemon's address line and the wait for the Secret Service name to
// appear or vanish.
constexpr auto START_TIMEOUT = std::chrono::seconds(10);

// Strings laid out as the NULL-terminated array execve wants; built before fork, since the
// child may only call async-signal-safe functions.
struct CStrings {
    // pointers refer into the buffers of owned, so owned must not change after construction and
    // the object must outlive every use of pointers.
    explicit CStrings(const std::vector<std::string>& strings) : owned(strings) {
        for (auto& s : owned) {
            pointers.push_back(s.data());
        }
        // The trailing null ends the array; with an empty argv, pointers[0] is null.
        pointers.push_back(nullptr);
    }
    std::vector<std::string> owned;
    std::vector<char*> pointers;
};

// A pid of -1 means the process could not be started.
struct Child {
    pid_t pid = -1;
    int stdin_fd = -1;   // our end of its standard input, or -1
    int stdout_fd = -1;  // our end of its standard output, or -1
};

// Starts `argv`; `env` empty means this process's environment. Standard error goes to
// `log` (or is inherited when empty).
Child spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            const std::filesystem::path& log) {
    int in[2];
    int out[2];
    // O_CLOEXEC keeps the parent's pipe ends out of the exec'd child. The dup2 copies made in the
    // child lack the flag, so only they survive exec.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
        return {};
    }
    // err is -1 when no log is given or the open fails; the child then inherits standard error.
    int err =
        log.empty() ? -1 : ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    CStrings args(argv);
    CStrings vars(env);
    char** envp = env.empty() ? environ : vars.pointers.data();
    const pid_t pid = ::fork();
    // The child redirects standard input, output and error, then execs with a PATH search. If exec
    // fails it exits with status 127.
    if (pid == 0) {
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        if (err >= 0) {
            ::dup2(err, STDERR_FILENO);
        }
        ::execvpe(args.pointers[0], args.pointers.data(), envp);
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    if (err >= 0) {
        ::close(err);
    }
    // The parent keeps the write end of the child's standard input and the read end of its
    // standard output.
    return {pid, in[1], out[0]};
}

std::string read_all(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t n;
    // Reads until end of file, which comes once the child closes its standard output, or until a
    // read error.
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

// The first line `fd` delivers within the start timeout.
std::optional<std::string> read_line(int fd) {
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + START_TIMEOUT;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd ready{fd, POLLIN, 0};
        // Polls in 100 ms slices so the deadline is still checked. Reading one byte at a time
        // leaves anything after the newline unread.
        if (::poll(&ready, 1, 100) <= 0) {
            continue;
        }
        char c;
        if (::read(fd, &c, 1) != 1) {
            return std::nullopt;
        }
        if (c == '\n') {
            return line;
        }
        line += c;
    }
    return std::nullopt;
}

// Gives the process about two seconds (100 checks, 20 ms apart) to exit after SIGTERM, then kills
// it outright. Resetting pid to -1 makes later calls do nothing.
void stop(pid_t& pid) {
    if (pid <= 0) {
        return;
    }
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
}

// Asks the bus whether the Secret Service name has an owner. If dbus-send fails, its output is
// empty and the answer is false.
bool secret_service_owned() {
    auto result =
        run_command({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                     "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                     "string:org.freedesktop.secrets"});
    return result.output.find("boolean true") != std::string::npos;
}

// Returns true as soon as ownership matches owned, and false once the start timeout passes.
bool wait_for_secret_service(bool owned) {
    const auto deadline = std::chrono::steady_clock::now() + START_TIMEOUT;
    while (std::chrono::steady_clock::now() < deadline) {
        if (secret_service_owned() == owned) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// Set by SetUp, so instance() can only be used after the environment's SetUp has run.
PrivateKeyring* registered = nullptr;

}  // namespace

PrivateKeyring& PrivateKeyring::instance() {
    return *registered;
}

void PrivateKeyring::SetUp() {
    registered = this;
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tidewell-keyring-XXXXXX").string();
    // mkdtemp fills in the XXXXXX inside pattern, so pattern then names the directory it created.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    for (const char* dir : {"home", "data", "runtime"}) {
        std::filesystem::create_directory(root_ / dir);
    }
    std::filesystem::permissions(root_ / "runtime", std::filesystem::perms::owner_all);

    // No <servicedir>: a call to a name nobody owns fails at once instead of activating the
    // user's real keyring daemon.
    std::ofstream(root_ / "bus.conf")
        << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig>\n"
           "  <type>session</type>\n"
           "  <listen>unix:path="
        << (root_ / "bus").string()
        << "</listen>\n"
           "  <auth>EXTERNAL</auth>\n"
           "  <policy context=\"default\">\n"
           "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
           "    <allow eavesdrop=\"true\"/>\n"
           "    <allow own=\"*\"/>\n"
           "  </policy>\n"
           "</busconfig>\n";
    // The bus gets only PATH and HOME. --print-address writes its address as one line on standard
    // output.
    Child bus =
        spawn({"dbus-daemon", "--config-file=" + (root_ / "bus.conf").string(), "--nofork",
               "--print-address"},
              {"PATH=" + std::string(std::getenv("PATH")), "HOME=" + (root_ / "home").string()},
              root_ / "dbus.log");
    ASSERT_GT(bus.pid, 0) << "cannot start dbus-daemon";
    bus_pid_ = bus.pid;
    ::close(bus.stdin_fd);
    auto address = read_line(bus.stdout_fd);
    ::close(bus.stdout_fd);
    ASSERT_TRUE(address && !address->empty()) << "dbus-daemon printed no address";
    bus_address_ = *address;

    // The old values are kept, with nullopt for unset, so TearDown can put them back.
    for (const char* name : {"DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR"}) {
        const char* old = std::getenv(name);
        saved_env_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    }
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus_address_.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (root_ / "runtime").c_str(), 1);

    // Needs bus_address_, so it must come after the address has been read.
    start_daemon(true);
}

void PrivateKeyring::start_daemon(bool unlocked) {
    std::vector<std::string> argv = {"gnome-keyring-daemon", "--foreground",
                                     "--components=secrets"};
    if (unlocked) {
        // Creates the login keyring with this password on first start, unlocks it later.
        argv.push_back("--unlock");
    }
    Child daemon =
        spawn(argv,
              {"PATH=" + std::string(std::getenv("PATH")), "HOME=" + (root_ / "home").string(),
               "XDG_DATA_HOME=" + (root_ / "data").string(),
               "XDG_RUNTIME_DIR=" + (root_ / "runtime").string(),
               "DBUS_SESSION_BUS_ADDRESS=" + bus_address_},
              root_ / "gnome-keyring.log");
    ASSERT_GT(daemon.pid, 0) << "cannot start gnome-keyring-daemon";
    daemon_pid_ = daemon.pid;
    if (unlocked) {
        // With --unlock, the daemon reads the password from standard input. Closing the pipe
        // afterwards ends that input.
        ASSERT_EQ(::write(daemon.stdin_fd, KEYRING_PASSWORD, std::strlen(KEYRING_PASSWORD)),
                  static_cast<ssize_t>(std::strlen(KEYRING_PASSWORD)));
    }
    ::close(daemon.stdin_fd);
    ::close(daemon.stdout_fd);
    // The daemon counts as ready only once it owns the Secret Service name on the private bus.
    ASSERT_TRUE(wait_for_secret_service(true))
        << "gnome-keyring-daemon did not appear on the bus; see " << root_ / "gnome-keyring.log";
}

void PrivateKeyring::stop_daemon() {
    stop(daemon_pid_);
    // Waits for the name to disappear, so the next start or test finds no service.
    wait_for_secret_service(false);
}

void PrivateKeyring::restart_daemon(bool unlocked) {
    stop_daemon();
    start_daemon(unlocked);
}

// The keyring daemon is stopped before the bus it is connected to.
void PrivateKeyring::TearDown() {
    stop(daemon_pid_);
    stop(bus_pid_);
    for (const auto& [name, value] : saved_env_) {
        if (value) {
            ::setenv(name.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name.c_str());
        }
    }
    // The error_code overload keeps a failed cleanup from throwing.
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

CommandResult run_command(const std::vector<std::string>& argv, const std::string& input) {
    // The command's standard error is discarded.
    Child child = spawn(argv, {}, "/dev/null");
    if (child.pid <= 0) {
        return {};
    }
    if (!input.empty()) {
        (void)!::write(child.stdin_fd, input.data(), input.size());
    }
    ::close(child.stdin_fd);
    CommandResult result;
    result.output = read_all(child.stdout_fd);
    ::close(child.stdout_fd);
    int status = 0;
    ::waitpid(child.pid, &status, 0);
    // exit_code stays -1 when the child was ended by a signal or could not be started.
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::optional<std::string> keyring_lookup(const std::string& host, int port,
                                          const std::string& user, const std::string& role) {
    auto result = run_command({"secret-tool", "lookup", "host", host, "port", std::to_string(port),
                               "user", user, "role", role});
    // A nonzero exit from secret-tool is read as no entry.
    if (result.exit_code != 0) {
        return std::nullopt;
    }
    return result.output;
}

ScopedEnv::~ScopedEnv() {
    // Restoring in reverse order means a name saved twice ends up with the value it had before the
    // first change.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
        if (it->second) {
            ::setenv(it->first.c_str(), it->second->c_str(), 1);
        } else {
            ::unsetenv(it->first.c_str());
        }
    }
}

void ScopedEnv::remember(const char* name) {
    const char* old = std::getenv(name);
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
}

void ScopedEnv::set(const char* name, const std::string& value) {
    remember(name);
    ::setenv(name, value.c_str(), 1);
}

void ScopedEnv::unset(const char* name) {
    remember(name);
    ::unsetenv(name);
}

}  // namespace tidewell::test_support
