/*
 * Resolves the per-user folders through shell known-folder IDs, converting each wide path to UTF-8
 * with narrow. Only home_dir has a second source, the USERPROFILE variable. The executable path
 * comes from GetModuleFileNameW with a buffer that grows until the path fits.
 */
#include "core/platform/paths.hpp"

#include <cerrno>
#include <system_error>
#include <vector>

#include <shlobj.h>
#include <windows.h>

#include "core/base/text_conversion.hpp"
#include "core/platform/environment.hpp"

namespace tidewell::platform {

namespace {

std::optional<std::string> known_folder(REFKNOWNFOLDERID id) {
    PWSTR wide = nullptr;
    if (FAILED(SHGetKnownFolderPath(id, 0, nullptr, &wide))) {
        // The pointer is freed even on failure, because the call may allocate it anyway.
        CoTaskMemFree(wide);
        return std::nullopt;
    }
    std::string text = narrow(wide);
    CoTaskMemFree(wide);
    return text;
}

}  // namespace

std::optional<std::string> home_dir() {
    if (auto profile = known_folder(FOLDERID_Profile)) {
        return profile;
    }
    return env_value("USERPROFILE");
}

std::optional<std::string> roaming_data_dir() {
    return known_folder(FOLDERID_RoamingAppData);
}

std::optional<std::string> local_data_dir() {
    return known_folder(FOLDERID_LocalAppData);
}

Result<std::string> current_executable() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        DWORD length =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) {
            return std::unexpected(
                std::system_category().message(static_cast<int>(GetLastError())));
        }
        // A length equal to the buffer size means truncation, so the buffer doubles from MAX_PATH
        // until the path fits, then shrinks to the exact length.
        if (length < buffer.size()) {
            buffer.resize(length);
            break;
        }
        buffer.resize(buffer.size() * 2);
    }
    // The buffer was trimmed to the path's exact length, so no terminator or padding reaches
    // narrow.
    return narrow(buffer);
}

}  // namespace tidewell::platform
