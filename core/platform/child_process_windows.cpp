/*
 * Runs a child program on Windows with its standard input and output joined to this process by two
 * anonymous pipes. start_child builds the pipes and the process and returns the process handle
 * with the parent's pipe ends. read_child and write_child move bytes over those pipes.
 * end_child_input lets the child see the end of its input, and wake_child_reader cancels a read
 * blocked on the reader thread. reap_child closes the process and output handles, so it comes
 * last.
 */
#include <windows.h>

#ifdef __MINGW32__
#include <pthread.h>
#endif

#include <chrono>
#include <utility>

#include "core/base/text_conversion.hpp"
#include "core/platform/child_process.hpp"
#include "core/platform/process.hpp"

namespace tidewell::platform {

namespace {

// How long reap_child waits for the child to exit on its own before terminating it; it reaches
// WaitForSingleObject as 2000 ms.
constexpr auto EXIT_GRACE = std::chrono::seconds(2);

// Turns the calling thread's last Windows error into the system's message text, so it must run
// before any other call that could change that error.
ErrorText last_error_text() {
    wchar_t* buffer = nullptr;
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, GetLastError(), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text;
    if (n > 0) {
        text = narrow(std::wstring_view(buffer, n));
        LocalFree(buffer);
        // System messages end in a line break, so a trailing CR, LF or space is trimmed; when no
        // message exists n is 0 and the text stays empty.
        while (!text.empty() &&
               (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
            text.pop_back();
        }
    }
    return text;
}

// The Windows handle of a std::thread: MinGW's threads are winpthreads threads.
HANDLE thread_handle(std::thread& thread) {
#ifdef __MINGW32__
    return pthread_gethandle(thread.native_handle());
#else
    return thread.native_handle();
#endif
}

}  // namespace

Result<ChildProcess> start_child(const std::string& program, const std::vector<std::string>& args) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE child_in = nullptr, to_child = nullptr, from_child = nullptr, child_out = nullptr;
    if (!CreatePipe(&child_in, &to_child, &inherit, 0) ||
        !CreatePipe(&from_child, &child_out, &inherit, 0)) {
        return std::unexpected(last_error_text());
    }
    // The parent's ends must not pass to the child: if the child held its own copy of to_child,
    // closing the input here would never give it end of input.
    SetHandleInformation(to_child, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(from_child, HANDLE_FLAG_INHERIT, 0);
    std::wstring line = widen(windows_command_line(program, args));
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = child_in;
    startup.hStdOutput = child_out;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION info{};
    const BOOL ok = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                                   nullptr, nullptr, &startup, &info);
    // The error is captured before the CloseHandle calls below, which can overwrite the last
    // error.
    const ErrorText error = ok ? ErrorText() : last_error_text();
    // The parent drops its copies of the child's ends. Otherwise the output pipe stays open in
    // this process, and read_child would never see ERROR_BROKEN_PIPE after the child exits.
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
    if (!ReadFile(static_cast<HANDLE>(c.from_child), buffer, static_cast<DWORD>(size), &n,
                  nullptr)) {
        return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
    }
    return static_cast<long>(n);
}

Result<void> write_child(ChildProcess& c, std::span<const std::byte> bytes) {
    while (!bytes.empty()) {
        DWORD n = 0;
        if (!WriteFile(static_cast<HANDLE>(c.to_child), bytes.data(),
                       static_cast<DWORD>(bytes.size()), &n, nullptr)) {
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

void wake_child_reader(ChildProcess&, std::thread& reader) {
    if (reader.joinable()) {
        // The blocked ReadFile then fails with an error other than ERROR_BROKEN_PIPE, so
        // read_child returns -1 and the reader thread can finish.
        CancelSynchronousIo(thread_handle(reader));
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

}  // namespace tidewell::platform
