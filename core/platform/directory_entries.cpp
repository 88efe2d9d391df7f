/*
 * Lists one directory's entries with name, size, last write time and directory flag. It uses
 * FindFirstFileExW on Windows and opendir with fstatat elsewhere, chosen at compile time. Both
 * versions return an empty list when the directory cannot be opened, and both close their handle
 * through a small owner struct on every return.
 */
#include "core/platform/directory_entries.hpp"

#include "core/base/utf8.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#endif

namespace tidewell::platform {

#ifdef _WIN32

namespace {

// Asks for the UTF-16 length first, then converts into a string of exactly that size; an empty
// path gives an empty result.
std::wstring widen(const std::string& text) {
    int length =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                        length);
    return wide;
}

// Without WC_ERR_INVALID_CHARS, unpaired surrogates come out as U+FFFD.
std::string narrow(const wchar_t* wide) {
    // With length -1 the count includes the terminating null, so L"ab" gives 3 and a 2-byte
    // string; a failed call gives 0 and an empty string.
    int length = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    std::string text(length > 0 ? static_cast<std::size_t>(length - 1) : 0, '\0');
    if (length > 1) {
        WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), length, nullptr, nullptr);
    }
    return text;
}

struct FindHandle {
    HANDLE handle;
    ~FindHandle() {
        if (handle != INVALID_HANDLE_VALUE) {
            FindClose(handle);
        }
    }
};

// Name-surrogate reparse points (symbolic links, junctions) stand for another entry.
constexpr DWORD name_surrogate_bit = 0x20000000;
// 100 ns ticks between 1601-01-01 and 1970-01-01.
constexpr std::int64_t unix_epoch_ticks = 116444736000000000;

}  // namespace

std::vector<DirectoryEntry> read_directory(const std::string& path) {
    std::vector<DirectoryEntry> entries;
    std::wstring pattern = widen(path);
    // C:\data becomes the pattern C:\data\*; a path already ending in a slash only gets *, and an
    // empty path searches the current directory.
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
        // For a reparse point, dwReserved0 holds the reparse tag, whose name-surrogate bit marks
        // links and junctions; these are not reported as directories.
        const bool surrogate = reparse && (data.dwReserved0 & name_surrogate_bit) != 0;
        // FILETIME counts 100 ns ticks since 1601. Subtracting the 1970 offset and dividing by
        // 10000000 gives seconds: the offset plus 15000000000 ticks becomes 1500.
        const auto ticks = static_cast<std::int64_t>(
            (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
            data.ftLastWriteTime.dwLowDateTime);
        entries.push_back(DirectoryEntry{
            .name = narrow(data.cFileName),
            .size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow,
            .mtime = (ticks - unix_epoch_ticks) / 10000000,
            .is_dir = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && !surrogate,
        });
    } while (FindNextFileW(find.handle, &data));
    return entries;
}

#else

namespace {

struct DirHandle {
    DIR* dir;
    ~DirHandle() {
        if (dir != nullptr) {
            closedir(dir);
        }
    }
};

}  // namespace

std::vector<DirectoryEntry> read_directory(const std::string& path) {
    std::vector<DirectoryEntry> entries;
    DirHandle handle{opendir(path.c_str())};
    if (handle.dir == nullptr) {
        return entries;
    }
    const int fd = dirfd(handle.dir);
    while (const dirent* entry = readdir(handle.dir)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        struct stat info {};
        // The stat is relative to the open directory, with AT_SYMLINK_NOFOLLOW so a link reports
        // itself, not its target. An entry that vanished since readdir returned it is skipped.
        if (fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        entries.push_back(DirectoryEntry{
            .name = utf8_lossy(name),
            .size = info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0,
            .mtime = static_cast<std::int64_t>(info.st_mtim.tv_sec),
            .is_dir = S_ISDIR(info.st_mode),
        });
    }
    return entries;
}

#endif

}  // namespace tidewell::platform
