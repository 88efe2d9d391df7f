/*
 * Runs a child with CreateProcessW, sending its output and error to two anonymous pipes and taking
 * its input from NUL. An attribute list limits inheritance to exactly those three handles. The
 * parent closes its copies of the child's ends, reads error output on a second thread while
 * reading standard output, then waits and fetches the exit code. Handle and AttributeList clean up
 * on every early return.
 */
#include "core/platform/process.hpp"

#include <system_error>

#include <windows.h>

#include <thread>

#include "core/base/text_conversion.hpp"

namespace tidewell::platform {

namespace {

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
        // Both null and INVALID_HANDLE_VALUE count as empty, because CreateFileW reports failure
        // with the latter.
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
    // ReadFile fails with a broken pipe once every write end is closed, which ends the loop with
    // all the data read.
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
    // The pipes were created inheritable, so the parent's read ends are excluded here to keep the
    // child from holding them.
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
    // This first call is expected to fail; it only reports the size that the list buffer needs.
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
    // Inheritance must be enabled (TRUE) for the handle list to take effect. A null environment
    // passes the parent's own environment, and CREATE_NO_WINDOW keeps a console program from
    // opening a window.
    if (!CreateProcessW(
            nullptr, command_line.data(), nullptr, nullptr, TRUE,
            CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT, nullptr,
            nullptr, &startup.StartupInfo, &info)) {
        return std::unexpected(system_text(GetLastError()));
    }
    // The process and thread handles are wrapped so that they close on every return below.
    Handle process(info.hProcess);
    Handle thread(info.hThread);
    // Our copies of the write ends must go, or the reads below never see the end.
    out_write.reset();
    err_write.reset();
    null_input.reset();

    ProcessOutput output;
    // The error pipe is read concurrently so that a child filling it cannot block while standard
    // output is being read. The join comes before output is used.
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
    // The exit code is an unsigned DWORD, so large status codes such as 0xC0000005 become negative
    // ints.
    output.exit_code = static_cast<int>(code);
    return output;
}

}  // namespace tidewell::platform
