#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "core/base/error_text.hpp"

namespace tidewell::platform {

// A started child whose standard input and output are ours; its standard error is inherited.
struct ChildProcess {
#ifdef _WIN32
    void* process = nullptr;
    void* to_child = nullptr;    // child's stdin, our write end
    void* from_child = nullptr;  // child's stdout, our read end
#else
    int pid = -1;
    int socket = -1;  // our end of the child's stdin and stdout
#endif
};

[[nodiscard]] Result<ChildProcess> start_child(const std::string& program,
                                               const std::vector<std::string>& args);

// Blocks until data arrives; 0 once the child's output ended or wake_child_reader ran, -1 on
// an error.
long read_child(ChildProcess& child, std::byte* buffer, std::size_t size);

[[nodiscard]] Result<void> write_child(ChildProcess& child, std::span<const std::byte> bytes);

// Ends the child's input, so it reads end of file.
void end_child_input(ChildProcess& child);

// Makes a read_child blocked in `reader` return.
void wake_child_reader(ChildProcess& child, std::thread& reader);

// Waits a short grace period for the child to exit, then kills it, and releases the rest.
void reap_child(ChildProcess& child);

}  // namespace tidewell::platform
