/* Why the test of a profiles file that is a symbolic link does not run under Wine: Wine 8.0's
 * CreateSymbolicLinkW reports success but makes no link. (MinGW's std::filesystem cannot make
 * one either: its create_symlink fails with "Function not implemented".)
 *
 *   x86_64-w64-mingw32-gcc symlink_probe.c -o probe.exe && wine probe.exe
 *
 * Wine 8.0 prints "created: 1" and "exists: 0, reparse point: 0". Windows prints "created: 0
 * (error 1314)" without the privilege to make links, else "created: 1" and "exists: 1,
 * reparse point: 1". */
#include <stdio.h>
#include <windows.h>

int main(void) {
    wchar_t dir[MAX_PATH], target[MAX_PATH], link[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    swprintf(target, MAX_PATH, L"%lstidewell-symlink-probe-target", dir);
    swprintf(link, MAX_PATH, L"%lstidewell-symlink-probe-link", dir);
    CloseHandle(CreateFileW(target, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL));
    /* 2: SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE, for Windows in developer mode. */
    BOOLEAN created = CreateSymbolicLinkW(link, target, 2);
    printf("created: %d (error %lu)\n", created, created ? 0 : GetLastError());
    DWORD attributes = GetFileAttributesW(link);
    printf("exists: %d, reparse point: %d\n", attributes != INVALID_FILE_ATTRIBUTES,
           attributes != INVALID_FILE_ATTRIBUTES &&
               (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0);
    DeleteFileW(link);
    DeleteFileW(target);
    return 0;
}
