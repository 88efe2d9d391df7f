/*
 * Windows version of LocalFile over a CreateFileW handle, with UTF-8 paths converted by
 * path_from_utf8. Reads and writes loop until the span is done, and failures become the system's
 * message text for the GetLastError code.
 */
#include "core/platform/local_file.hpp"

#include <system_error>
#include <utility>

#include <windows.h>

#include "core/base/text_conversion.hpp"

namespace tidewell::platform {
namespace {

// Must be called straight after the failing call, before anything else changes the last error.
ErrorText os_error_text() {
    return std::error_code(static_cast<int>(GetLastError()), std::system_category()).message();
}

}  // namespace

Result<void> check_writable(const std::string& path) {
    // Opening for writing without truncating changes nothing and applies the read-only flag
    // and the access list exactly as a plain overwrite would.
    HANDLE h = CreateFileW(path_from_utf8(path).c_str(), GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // A missing file, or a missing folder on its path, counts as success, since there is then
        // no existing file to check.
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            return {};
        }
        return std::unexpected(
            std::error_code(static_cast<int>(error), std::system_category()).message());
    }
    CloseHandle(h);
    return {};
}

std::filesystem::perms plain_create_permissions() {
    // Only the read-only flag maps to permissions here; a new file is writable.
    return std::filesystem::perms::all;
}

Result<LocalFile> LocalFile::open_for_reading(const std::string& path) {
    // Editors and logs keep their files open for writing; without FILE_SHARE_WRITE such a
    // file could not be uploaded at all.
    HANDLE h =
        CreateFileW(path_from_utf8(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return std::unexpected(os_error_text());
    }
    return LocalFile(h);
}

Result<LocalFile> LocalFile::create_new(const std::string& path) {
    // Share mode 0 keeps any other handle off the file while it is open, and CREATE_NEW fails on
    // an existing file instead of overwriting it.
    HANDLE h = CreateFileW(path_from_utf8(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return std::unexpected(os_error_text());
    }
    return LocalFile(h);
}

Result<std::size_t> LocalFile::read(std::span<std::byte> out) {
    std::size_t filled = 0;
    // ReadFile may return fewer bytes than asked, so the loop continues until out is full or a
    // read returns 0 at the end of the file.
    while (filled < out.size()) {
        DWORD n = 0;
        if (!ReadFile(native_, out.data() + filled, static_cast<DWORD>(out.size() - filled), &n,
                      nullptr)) {
            return std::unexpected(os_error_text());
        }
        if (n == 0) {
            break;
        }
        filled += n;
    }
    return filled;
}

Result<void> LocalFile::write(std::span<const std::byte> data) {
    while (!data.empty()) {
        DWORD n = 0;
        if (!WriteFile(native_, data.data(), static_cast<DWORD>(data.size()), &n, nullptr)) {
            return std::unexpected(os_error_text());
        }
        // After a short write, the loop continues with the bytes not yet written.
        data = data.subspan(n);
    }
    return {};
}

Result<void> LocalFile::flush_to_disk() {
    if (!FlushFileBuffers(native_)) {
        return std::unexpected(os_error_text());
    }
    return {};
}

Result<void> LocalFile::close() {
    if (native_ == NONE) {
        return {};
    }
    // native_ is set to NONE before the result is checked, so the destructor never retries a
    // failed close.
    if (!CloseHandle(std::exchange(native_, NONE))) {
        return std::unexpected(os_error_text());
    }
    return {};
}

}  // namespace tidewell::platform
