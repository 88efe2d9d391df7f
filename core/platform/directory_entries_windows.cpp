/*
 * Lists one directory on Windows by searching the pattern path\* with FindFirstFileExW and
 * skipping . and .. entries. It converts each result's size, FILETIME and attributes into a
 * DirectoryEntry, and FindHandle closes the search on every return.
 */
#include "core/platform/directory_entries.hpp"

#include "core/base/text_conversion.hpp"
#include "core/base/utf8.hpp"

#include <windows.h>

namespace tidewell::platform {

namespace {

struct FindHandle {
    HANDLE handle;
    ~FindHandle() {
        if (handle != INVALID_HANDLE_VALUE) {
            FindClose(handle);
        }
    }
};

// Name-surrogate reparse points (symbolic links, junctions) stand for another entry.
constexpr DWORD NAME_SURROGATE_BIT = 0x20000000;
// 100 ns ticks between 1601-01-01 and 1970-01-01.
constexpr std::int64_t UNIX_EPOCH_TICKS = 116444736000000000;

}  // namespace

std::vector<DirectoryEntry> read_directory(const std::string& path) {
    std::vector<DirectoryEntry> entries;
    std::wstring pattern = widen(path);
    if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') {
        pattern += L'\\';
    }
    pattern += L'*';
    WIN32_FIND_DATAW data{};
    FindHandle find{FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                     nullptr, 0)};
    if (find.handle == INVALID_HANDLE_VALUE) {
        return entries;
    }
    do {
        const std::wstring_view name = data.cFileName;
        if (name == L"." || name == L"..") {
            continue;
        }
        const bool reparse = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        // dwReserved0 carries the reparse tag for reparse points; links and junctions with the
        // name-surrogate bit are not counted as directories.
        const bool surrogate = reparse && (data.dwReserved0 & NAME_SURROGATE_BIT) != 0;
        // Joins the two 32-bit halves of the FILETIME. Below, subtracting the 1970 offset and
        // dividing by 10000000 turns 100 ns ticks into whole seconds.
        const auto ticks = static_cast<std::int64_t>(
            (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
            data.ftLastWriteTime.dwLowDateTime);
        entries.push_back(DirectoryEntry{
            .name = narrow(data.cFileName),
            .size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow,
            .mtime = (ticks - UNIX_EPOCH_TICKS) / 10000000,
            .is_dir = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && !surrogate,
        });
    } while (FindNextFileW(find.handle, &data));
    return entries;
}

}  // namespace tidewell::platform
