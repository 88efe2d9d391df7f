#include "core/platform/process.hpp"

#include <system_error>

#ifdef _WIN32
#include <windows.h>

#include <thread>
#else
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;
#endif

namespace tidewell::platform {

std::string windows_command_line(const std::string& program,
                                 const std::vector<std::string>& arguments) {
    // CommandLineToArgvW / MSVCRT rules: backslashes are literal unless they precede a
    // double quote, where they must be doubled; the quote itself is escaped.
    auto quote = [](const std::string& argument) {
        if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos) {
            return argument;
        }
        std::string quoted = "\"";
        std::size_t backslashes = 0;
        for (char c : argument) {
            if (c == '\\') {
                ++backslashes;
                continue;
            }
            if (c == '"') {
                quoted.append(backslashes * 2 + 1, '\\');
            } else {
                quoted.append(backslashes, '\\');
            }
            backslashes = 0;
            quoted.push_back(c);
        }
        quoted.append(backslashes * 2, '\\');
        quoted.push_back('"');
        return quoted;
    };
    std::string line = quote(program);
    for (const std::string& argument : arguments) {
        line += ' ';
        line += quote(argument);
    }
    return line;
}

#ifdef _WIN32

namespace {

std::wstring widen(const std::string& text) {
    int length =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                        length);
    return wide;
}

std::string system_text(DWORD code) {
    return std::system_category().message(static_cast<int>(code));
}

struct Handle {
    HANDLE value = nullptr;
    Handle() = default;
    explicit Handle(HANDLE h) : value(h) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { reset(); }
    void reset() {
        if (value != nullptr && value != INVALID_HANDLE_VALUE) {
            CloseHandle(value);
        }
        value = nullptr;
    }
};

struct AttributeList {
    LPPROC_THREAD_ATTRIBUTE_LIST list = nullptr;
    ~AttributeList() {
        if (list != nullptr) {
            DeleteProcThreadAttributeList(list);
            HeapFree(GetProcessHeap(), 0, list);
        }
    }
};

std::string read_all(HANDLE pipe) {
    std::string data;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        data.append(buffer, got);
    }
    return data;
}

}  // namespace

Result<ProcessOutput> run_process(const std::string& program,
                                  const std::vector<std::string>& arguments) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    Handle out_read, out_write, err_read, err_write;
    if (!CreatePipe(&out_read.value, &out_write.value, &inheritable, 0) ||
        !CreatePipe(&err_read.value, &err_write.value, &inheritable, 0)) {
        return std::unexpected(system_text(GetLastError()));
    }
    SetHandleInformation(out_read.value, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(err_read.value, HANDLE_FLAG_INHERIT, 0);
    Handle null_input(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  &inheritable, OPEN_EXISTING, 0, nullptr));
    if (null_input.value == INVALID_HANDLE_VALUE) {
        return std::unexpected(system_text(GetLastError()));
    }

    // Only our three handles reach the child, not whatever else happens to be inheritable.
    HANDLE inherited[3] = {null_input.value, out_write.value, err_write.value};
    SIZE_T list_size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &list_size);
    AttributeList attributes;
    attributes.list =
        static_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(HeapAlloc(GetProcessHeap(), 0, list_size));
    if (attributes.list == nullptr ||
        !InitializeProcThreadAttributeList(attributes.list, 1, 0, &list_size) ||
        !UpdateProcThreadAttribute(attributes.list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                   sizeof inherited, nullptr, nullptr)) {
        return std::unexpected(system_text(GetLastError()));
    }

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = null_input.value;
    startup.StartupInfo.hStdOutput = out_write.value;
    startup.StartupInfo.hStdError = err_write.value;
    startup.lpAttributeList = attributes.list;

    // With no application name, CreateProcessW searches the path and appends ".exe".
    std::wstring command_line = widen(windows_command_line(program, arguments));
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(
            nullptr, command_line.data(), nullptr, nullptr, TRUE,
            CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT, nullptr,
            nullptr, &startup.StartupInfo, &info)) {
        return std::unexpected(system_text(GetLastError()));
    }
    Handle process(info.hProcess);
    Handle thread(info.hThread);
    // Our copies of the write ends must go, or the reads below never see the end.
    out_write.reset();
    err_write.reset();
    null_input.reset();

    ProcessOutput output;
    std::thread error_reader([&] { output.standard_error = read_all(err_read.value); });
    output.standard_output = read_all(out_read.value);
    error_reader.join();

    if (WaitForSingleObject(process.value, INFINITE) != WAIT_OBJECT_0) {
        return std::unexpected(system_text(GetLastError()));
    }
    DWORD code = 0;
    if (!GetExitCodeProcess(process.value, &code)) {
        return std::unexpected(system_text(GetLastError()));
    }
    output.exit_code = static_cast<int>(code);
    return output;
}

#else

namespace {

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
    posix_spawn_file_actions_addopen(&spawn.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&spawn.actions, out.write.value, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&spawn.actions, err.write.value, STDERR_FILENO);

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);

    pid_t pid = 0;
    if (const int failed =
            posix_spawnp(&pid, program.c_str(), &spawn.actions, nullptr, argv.data(), environ)) {
        return std::unexpected(errno_text(failed));
    }
    out.write.reset();
    err.write.reset();

    ProcessOutput output;
    drain(out.read.value, err.read.value, output);

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return std::unexpected(errno_text(errno));
        }
    }
    if (WIFEXITED(status)) {
        output.exit_code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        output.exit_code = 128 + WTERMSIG(status);
    }
    return output;
}

#endif

}  // namespace tidewell::platform
