/*
 * Finds the home, configuration and data folders from environment variables. Home falls back to
 * the password database, and the other two fall back to fixed folders under home. The running
 * executable is read through the /proc/self/exe link.
 */
#include "core/platform/paths.hpp"

#include <cerrno>
#include <system_error>
#include <vector>

#include <pwd.h>
#include <unistd.h>

#include "core/platform/environment.hpp"

namespace tidewell::platform {

std::optional<std::string> home_dir() {
    if (auto home = env_value("HOME")) {
        return home;
    }
    // When sysconf gives no limit (-1), the buffer falls back to 16384 bytes.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir && *found->pw_dir) {
        return std::string(found->pw_dir);
    }
    return std::nullopt;
}

std::optional<std::string> roaming_data_dir() {
    if (auto config = env_value("XDG_CONFIG_HOME")) {
        return config;
    }
    // Reached only when XDG_CONFIG_HOME yields nothing; with no home either, there is no answer.
    if (auto home = home_dir()) {
        return *home + "/.config";
    }
    return std::nullopt;
}

std::optional<std::string> local_data_dir() {
    if (auto data = env_value("XDG_DATA_HOME")) {
        return data;
    }
    if (auto home = home_dir()) {
        return *home + "/.local/share";
    }
    return std::nullopt;
}

Result<std::string> current_executable() {
    std::vector<char> buffer(4096);
    for (;;) {
        ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) {
            return std::unexpected(std::generic_category().message(errno));
        }
        // A result shorter than the buffer is complete. A full buffer may be truncated, so the
        // loop doubles the size and reads again.
        if (static_cast<std::size_t>(length) < buffer.size()) {
            return std::string(buffer.data(), static_cast<std::size_t>(length));
        }
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace tidewell::platform
