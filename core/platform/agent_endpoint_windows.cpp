#include "core/platform/agent_endpoint.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>

#include <windows.h>

namespace tidewell::platform {

namespace {

constexpr wchar_t AGENT_PIPE_NAME[] = L"\\\\.\\pipe\\openssh-ssh-agent";
// The agent serves one client per pipe instance; a busy pipe frees up quickly.
constexpr auto BUSY_RETRY_INTERVAL = std::chrono::milliseconds(50);
constexpr auto BUSY_RETRY_LIMIT = std::chrono::seconds(10);

std::string windows_error_text(DWORD code) {
    return std::system_category().message(code);
}

}  // namespace

Result<AgentEndpoint> AgentEndpoint::connect() {
    auto deadline = std::chrono::steady_clock::now() + BUSY_RETRY_LIMIT;
    for (;;) {
        // Overlapped, so that a read can stop waiting when its time is up. Whoever serves the
        // pipe may learn who we are but may not act as us (a pipe of that name can be made by
        // any process when no agent runs).
        HANDLE pipe = CreateFileW(
            AGENT_PIPE_NAME, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
            FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
        if (pipe != INVALID_HANDLE_VALUE) {
            return AgentEndpoint(pipe);
        }
        DWORD code = GetLastError();
        if (code != ERROR_PIPE_BUSY || std::chrono::steady_clock::now() >= deadline) {
            return std::unexpected(windows_error_text(code));
        }
        std::this_thread::sleep_for(BUSY_RETRY_INTERVAL);
    }
}

AgentEndpoint::AgentEndpoint(AgentEndpoint&& other) noexcept : pipe_(other.pipe_) {
    other.pipe_ = nullptr;
}

AgentEndpoint& AgentEndpoint::operator=(AgentEndpoint&& other) noexcept {
    std::swap(pipe_, other.pipe_);
    return *this;
}

AgentEndpoint::~AgentEndpoint() {
    if (pipe_ != nullptr) {
        CloseHandle(static_cast<HANDLE>(pipe_));
    }
}

namespace {

// One overlapped read or write on the pipe, waited for at most `timeout` (INFINITE: until
// done). A read that runs out of time is cancelled before its buffer is given back.
Result<DWORD> pipe_io(HANDLE pipe, bool reading, void* data, DWORD size, DWORD timeout_ms) {
    OVERLAPPED overlapped{};
    overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (overlapped.hEvent == nullptr) {
        return std::unexpected(windows_error_text(GetLastError()));
    }
    struct CloseEvent {
        HANDLE event;
        ~CloseEvent() { CloseHandle(event); }
    } close_event{overlapped.hEvent};
    DWORD moved = 0;
    const BOOL done = reading ? ReadFile(pipe, data, size, &moved, &overlapped)
                              : WriteFile(pipe, data, size, &moved, &overlapped);
    if (!done && GetLastError() != ERROR_IO_PENDING) {
        return std::unexpected(windows_error_text(GetLastError()));
    }
    if (!done && WaitForSingleObject(overlapped.hEvent, timeout_ms) == WAIT_TIMEOUT) {
        CancelIoEx(pipe, &overlapped);
        // Waits for the cancellation to land; the operation may also have just finished.
        if (!GetOverlappedResult(pipe, &overlapped, &moved, TRUE)) {
            return std::unexpected("the agent did not answer in time");
        }
        return moved;
    }
    if (!GetOverlappedResult(pipe, &overlapped, &moved, TRUE)) {
        return std::unexpected(windows_error_text(GetLastError()));
    }
    return moved;
}

}  // namespace

Result<void> AgentEndpoint::write_all(std::span<const std::byte> bytes) {
    while (!bytes.empty()) {
        auto written =
            pipe_io(static_cast<HANDLE>(pipe_), false, const_cast<std::byte*>(bytes.data()),
                    static_cast<DWORD>(bytes.size()), INFINITE);
        if (!written) {
            return std::unexpected(written.error());
        }
        bytes = bytes.subspan(*written);
    }
    return {};
}

Result<void> AgentEndpoint::read_exact(std::span<std::byte> bytes,
                                       std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!bytes.empty()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return std::unexpected("the agent did not answer in time");
        }
        auto got = pipe_io(static_cast<HANDLE>(pipe_), true, bytes.data(),
                           static_cast<DWORD>(bytes.size()), static_cast<DWORD>(left.count()));
        if (!got) {
            return std::unexpected(got.error());
        }
        if (*got == 0) {
            return std::unexpected("the agent closed the connection");
        }
        bytes = bytes.subspan(*got);
    }
    return {};
}

}  // namespace tidewell::platform
