/*
 * Locates the per-user home, configuration and data folders and the running executable.
 * Conditional compilation on _WIN32 picks known-folder lookups on Windows and environment
 * variables with fixed fallbacks elsewhere. roaming_data_dir and local_data_dir fall back through
 * home_dir, so their results depend on its order of sources. Each lookup returns nullopt when it
 * finds nothing, and current_executable returns the system's error text when the query fails.
 */
#include "core/platform/paths.hpp"

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include <shlobj.h>
#include <windows.h>
#else
#include <pwd.h>
#include <unistd.h>
#endif

namespace tidewell::platform {

namespace {

std::optional<std::string> env_value(const char* name) {
    const char* value = std::getenv(name);
    // A variable that is set but empty counts as unset, so for example HOME="" falls through to
    // the password database.
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    return std::string(value);
}

#ifdef _WIN32
std::optional<std::string> known_folder(REFKNOWNFOLDERID id) {
    PWSTR wide = nullptr;
    // The returned pointer is freed even on failure, because SHGetKnownFolderPath may still
    // allocate it.
    if (FAILED(SHGetKnownFolderPath(id, 0, nullptr, &wide))) {
        CoTaskMemFree(wide);
        return std::nullopt;
    }
    // Passing -1 makes the count include the terminator: "C:\Users\a" (10 units) gives 11, so the
    // string holds 10 bytes. A length of 0 or 1 yields an empty string, not nullopt.
    int length = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    std::string text(length > 0 ? length - 1 : 0, '\0');
    if (length > 1) {
        WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), length, nullptr, nullptr);
    }
    CoTaskMemFree(wide);
    return text;
}
#endif

}  // namespace

std::optional<std::string> home_dir() {
#ifdef _WIN32
    if (auto profile = known_folder(FOLDERID_Profile)) {
        return profile;
    }
    return env_value("USERPROFILE");
#else
    if (auto home = env_value("HOME")) {
        return home;
    }
    // sysconf returns -1 when the system sets no limit, so a 16384-byte buffer is used instead.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // Success requires a zero return, a found entry and a non-empty home field; a user with no
    // entry gives nullopt.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir && *found->pw_dir) {
        return std::string(found->pw_dir);
    }
    return std::nullopt;
#endif
}

std::optional<std::string> roaming_data_dir() {
#ifdef _WIN32
    return known_folder(FOLDERID_RoamingAppData);
#else
    if (auto config = env_value("XDG_CONFIG_HOME")) {
        return config;
    }
    if (auto home = home_dir()) {
        return *home + "/.config";
    }
    return std::nullopt;
#endif
}

std::optional<std::string> local_data_dir() {
#ifdef _WIN32
    return known_folder(FOLDERID_LocalAppData);
#else
    if (auto data = env_value("XDG_DATA_HOME")) {
        return data;
    }
    if (auto home = home_dir()) {
        return *home + "/.local/share";
    }
    return std::nullopt;
#endif
}

Result<std::string> current_executable() {
#ifdef _WIN32
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        DWORD length =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) {
            return std::unexpected(
                std::system_category().message(static_cast<int>(GetLastError())));
        }
        // A returned length equal to the buffer size means the path was truncated. The buffer then
        // doubles, from 260 to 520 units and so on, until the whole path fits.
        if (length < buffer.size()) {
            buffer.resize(length);
            break;
        }
        buffer.resize(buffer.size() * 2);
    }
    // Passing an explicit length excludes the terminator, so the size is exactly the number of
    // UTF-8 bytes.
    int size = WideCharToMultiByte(CP_UTF8, 0, buffer.data(), static_cast<int>(buffer.size()),
                                   nullptr, 0, nullptr, nullptr);
    std::string text(size, '\0');
    WideCharToMultiByte(CP_UTF8, 0, buffer.data(), static_cast<int>(buffer.size()), text.data(),
                        size, nullptr, nullptr);
    return text;
#else
    std::vector<char> buffer(4096);
    for (;;) {
        ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) {
            return std::unexpected(std::generic_category().message(errno));
        }
        // readlink adds no terminator and silently truncates, so a result that fills the buffer
        // exactly is retried at twice the size, from 4096 to 8192 bytes.
        if (static_cast<std::size_t>(length) < buffer.size()) {
            return std::string(buffer.data(), static_cast<std::size_t>(length));
        }
        buffer.resize(buffer.size() * 2);
    }
#endif
}

}  // namespace tidewell::platform
