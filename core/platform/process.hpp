#pragma once

#include <string>
#include <vector>

#include "core/base/error_text.hpp"

namespace tidewell::platform {

struct ProcessOutput {
    int exit_code = 0;  // a POSIX signal death reads 128 + the signal number
    std::string standard_output;
    std::string standard_error;
};

// Runs `program` (looked up through the search path) with `arguments`, without a console
// window on Windows and with standard input empty, captures both output streams and waits
// for it to end. Fails with the system's text when it cannot be started.
[[nodiscard]] Result<ProcessOutput> run_process(const std::string& program,
                                                const std::vector<std::string>& arguments);

// The Windows command line for `program` and `arguments`, quoted so that the C runtime's
// argument parser gives back exactly the same strings.
std::string windows_command_line(const std::string& program,
                                 const std::vector<std::string>& arguments);

}  // namespace tidewell::platform
