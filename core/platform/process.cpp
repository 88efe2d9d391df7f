#include "core/platform/process.hpp"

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

}  // namespace tidewell::platform
