#include "core/sftp/process_stream.hpp"

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

namespace tidewell {
namespace {

const ErrorText CLOSED_TEXT = "Connection closed";
constexpr std::size_t READ_BUFFER = 256 * 1024;
constexpr int SOCKET_BUFFER = 1 << 20;
constexpr auto EXIT_GRACE = std::chrono::seconds(2);

#ifdef _WIN32

std::wstring widen(const std::string& s) {
    if (s.empty()) {
        return {};
    }
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring out(n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
    return out;
}

// Quotes one argument the way the C runtime's command-line parser reads it back.
void append_quoted(std::wstring& line, const std::wstring& arg) {
    if (!line.empty()) {
        line += L' ';
    }
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += arg;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

ErrorText last_error_text() {
    wchar_t* buffer = nullptr;
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, GetLastError(), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text;
    if (n > 0) {
        const int len = WideCharToMultiByte(CP_UTF8, 0, buffer, n, nullptr, 0, nullptr, nullptr);
        text.resize(len);
        WideCharToMultiByte(CP_UTF8, 0, buffer, n, text.data(), len, nullptr, nullptr);
        LocalFree(buffer);
        while (!text.empty() &&
               (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
            text.pop_back();
        }
    }
    return text;
}

struct ChildProcess {
    HANDLE process = nullptr;
    HANDLE to_child = nullptr;    // child's stdin, our write end
    HANDLE from_child = nullptr;  // child's stdout, our read end
};

Result<ChildProcess> start_child(const std::string& program, const std::vector<std::string>& args) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE child_in = nullptr, to_child = nullptr, from_child = nullptr, child_out = nullptr;
    if (!CreatePipe(&child_in, &to_child, &inherit, 0) ||
        !CreatePipe(&from_child, &child_out, &inherit, 0)) {
        return std::unexpected(last_error_text());
    }
    SetHandleInformation(to_child, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(from_child, HANDLE_FLAG_INHERIT, 0);
    std::wstring line;
    append_quoted(line, widen(program));
    for (const auto& a : args) {
        append_quoted(line, widen(a));
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = child_in;
    startup.hStdOutput = child_out;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION info{};
    const BOOL ok = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                                   nullptr, nullptr, &startup, &info);
    const ErrorText error = ok ? ErrorText() : last_error_text();
    CloseHandle(child_in);
    CloseHandle(child_out);
    if (!ok) {
        CloseHandle(to_child);
        CloseHandle(from_child);
        return std::unexpected(error);
    }
    CloseHandle(info.hThread);
    return ChildProcess{info.hProcess, to_child, from_child};
}

// Reads once; 0 means the child's output ended.
long read_child(ChildProcess& c, std::byte* buffer, std::size_t size) {
    DWORD n = 0;
    if (!ReadFile(c.from_child, buffer, static_cast<DWORD>(size), &n, nullptr)) {
        return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
    }
    return static_cast<long>(n);
}

Result<void> write_child(ChildProcess& c, std::span<const std::byte> bytes) {
    while (!bytes.empty()) {
        DWORD n = 0;
        if (!WriteFile(c.to_child, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr)) {
            return std::unexpected(last_error_text());
        }
        bytes = bytes.subspan(n);
    }
    return {};
}

void end_child_input(ChildProcess& c) {
    if (c.to_child) {
        CloseHandle(std::exchange(c.to_child, nullptr));
    }
}

void wake_reader(ChildProcess&, std::thread& reader) {
    if (reader.joinable()) {
        CancelSynchronousIo(reader.native_handle());
    }
}

void reap_child(ChildProcess& c) {
    if (WaitForSingleObject(c.process,
                            static_cast<DWORD>(std::chrono::milliseconds(EXIT_GRACE).count())) !=
        WAIT_OBJECT_0) {
        TerminateProcess(c.process, 1);
        WaitForSingleObject(c.process, INFINITE);
    }
    CloseHandle(c.process);
    CloseHandle(c.from_child);
}

#else

struct ChildProcess {
    pid_t pid = -1;
    int socket = -1;  // our end of the child's stdin and stdout
};

ErrorText errno_text(int error) {
    return std::strerror(error);
}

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
void wake_reader(ChildProcess& c, std::thread&) {
    ::shutdown(c.socket, SHUT_RD);
}

void reap_child(ChildProcess& c) {
    const auto deadline = std::chrono::steady_clock::now() + EXIT_GRACE;
    int status = 0;
    while (waitpid(c.pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(c.pid, SIGKILL);
            waitpid(c.pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::close(c.socket);
}

#endif

class ProcessStream final : public ByteStream {
  public:
    explicit ProcessStream(ChildProcess child) : child_(child) {}

    ~ProcessStream() override {
        close();
        if (reader_.joinable()) {
            reader_.join();
        }
        reap_child(child_);
    }

    void start(DataHandler on_data, ClosedHandler on_closed) override {
        reader_ =
            std::thread([this, on_data = std::move(on_data), on_closed = std::move(on_closed)] {
                std::vector<std::byte> buffer(READ_BUFFER);
                while (!closing_) {
                    const long n = read_child(child_, buffer.data(), buffer.size());
                    if (n <= 0) {
                        break;
                    }
                    on_data(std::span(buffer).first(static_cast<std::size_t>(n)));
                }
                on_closed(CLOSED_TEXT);
            });
    }

    Result<void> write(std::span<const std::byte> bytes) override {
        std::lock_guard lock(write_mutex_);
        if (closing_) {
            return std::unexpected(CLOSED_TEXT);
        }
        return write_child(child_, bytes);
    }

    void close() override {
        {
            std::lock_guard lock(write_mutex_);
            if (closing_.exchange(true)) {
                return;
            }
            end_child_input(child_);
        }
        wake_reader(child_, reader_);
    }

  private:
    ChildProcess child_;
    std::thread reader_;
    std::mutex write_mutex_;  // one packet's bytes must not interleave with another's
    std::atomic<bool> closing_{false};
};

}  // namespace

Result<std::unique_ptr<ByteStream>> spawn_process_stream(const std::string& program,
                                                         const std::vector<std::string>& args) {
    auto child = start_child(program, args);
    if (!child) {
        return std::unexpected(child.error());
    }
    return std::make_unique<ProcessStream>(*child);
}

}  // namespace tidewell
