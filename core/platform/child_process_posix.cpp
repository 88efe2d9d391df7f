#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "core/platform/child_process.hpp"

extern char** environ;

namespace tidewell::platform {

namespace {

constexpr int SOCKET_BUFFER = 1 << 20;
constexpr auto EXIT_GRACE = std::chrono::seconds(2);

ErrorText errno_text(int error) {
    return std::strerror(error);
}

}  // namespace

Result<ChildProcess> start_child(const std::string& program, const std::vector<std::string>& args) {
    ChildProcess c;
    // A socket rather than pipes: send() with MSG_NOSIGNAL turns a dead child into an error
    // instead of a SIGPIPE for the whole program.
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        return std::unexpected(errno_text(errno));
    }
    // Room for a whole 256 KiB request in each direction, so a writer hands a packet over in
    // one call instead of waiting for the peer to drain it piece by piece.
    for (int fd : pair) {
        const int size = SOCKET_BUFFER;
        setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof(size));
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pair[1], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pair[1], STDOUT_FILENO);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    const int error = posix_spawn(&c.pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pair[1]);
    if (error != 0) {
        ::close(pair[0]);
        return std::unexpected(errno_text(error));
    }
    c.socket = pair[0];
    return c;
}

// Blocks until data arrives; 0 once the child's output ended or close() shut the socket.
long read_child(ChildProcess& c, std::byte* buffer, std::size_t size) {
    while (true) {
        const ssize_t n = ::recv(c.socket, buffer, size, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        return n;
    }
}

Result<void> write_child(ChildProcess& c, std::span<const std::byte> bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::send(c.socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(errno_text(errno));
        }
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return {};
}

void end_child_input(ChildProcess& c) {
    ::shutdown(c.socket, SHUT_WR);
}

// Shutting the reading side makes a blocked recv() return 0 at once.
void wake_child_reader(ChildProcess& c, std::thread&) {
    ::shutdown(c.socket, SHUT_RD);
}

void reap_child(ChildProcess& c) {
    const auto deadline = std::chrono::steady_clock::now() + EXIT_GRACE;
    int status = 0;
    // A child told to end usually exits within microseconds: look again soon, then less often.
    auto pause = std::chrono::microseconds(50);
    while (waitpid(c.pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(c.pid, SIGKILL);
            waitpid(c.pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min<std::chrono::microseconds>(pause * 2, std::chrono::milliseconds(5));
    }
    ::close(c.socket);
}

}  // namespace tidewell::platform
