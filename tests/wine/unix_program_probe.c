/* Why the tests whose peers are Linux programs (sshd, sftp-server) do not run under Wine: a
 * Windows process can start a Unix program through Wine, but gets no handle to wait for it or
 * stop it, and the program's output does not reach the pipe given as its standard output.
 *
 *   x86_64-w64-mingw32-gcc unix_program_probe.c -o probe.exe && wine probe.exe
 *
 * Wine 8.0 prints "started: 1", no "read:" line, and "wait: 4294967295" (WAIT_FAILED). */
#include <stdio.h>
#include <windows.h>

int main(void) {
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, NULL, TRUE};
    HANDLE read_end, write_end;
    CreatePipe(&read_end, &write_end, &inherit, 0);
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup = {sizeof startup};
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = write_end;
    startup.hStdError = write_end;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION process;
    wchar_t command[] = L"Z:\\bin\\sh -c \"echo hello; exit 3\"";
    BOOL started = CreateProcessW(L"Z:\\bin\\sh", command, NULL, NULL, TRUE, 0, NULL, NULL,
                                  &startup, &process);
    printf("started: %d\n", started);
    CloseHandle(write_end);
    char buffer[256];
    DWORD got;
    while (ReadFile(read_end, buffer, sizeof buffer - 1, &got, NULL) && got) {
        buffer[got] = 0;
        printf("read: %s", buffer);
    }
    if (started) {
        DWORD waited = WaitForSingleObject(process.hProcess, 5000);
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        printf("wait: %lu, exit code: %lu\n", waited, code);
    }
    return 0;
}
