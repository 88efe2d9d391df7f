/* Wine 8.0 grants a named pipe's server impersonation (level 2) whatever level the client
 * asked for with SECURITY_SQOS_PRESENT; Windows grants the level asked for. So the agent
 * pipe's SECURITY_IDENTIFICATION cannot be observed under Wine.
 *
 *   x86_64-w64-mingw32-gcc pipe_impersonation_probe.c -o probe.exe -ladvapi32 && wine probe.exe
 *
 * Wine 8.0 prints 2 on every line; Windows prints -1 (anonymous clients cannot be
 * impersonated), 1 and 2 for the last three. */
#include <stdio.h>
#include <windows.h>

static const wchar_t *name = L"\\\\.\\pipe\\tidewell-impersonation-probe";

static int level_for(DWORD flags) {
    HANDLE server = CreateNamedPipeW(name, PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 64, 64, 0, NULL);
    HANDLE client =
        CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING, flags, NULL);
    DWORD n;
    char c = 'x';
    WriteFile(client, &c, 1, &n, NULL);
    ReadFile(server, &c, 1, &n, NULL);
    int level = -1;
    if (ImpersonateNamedPipeClient(server)) {
        HANDLE token;
        SECURITY_IMPERSONATION_LEVEL l;
        DWORD size;
        if (OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token)) {
            if (GetTokenInformation(token, TokenImpersonationLevel, &l, sizeof l, &size)) {
                level = l;
            }
            CloseHandle(token);
        }
        RevertToSelf();
    }
    CloseHandle(client);
    CloseHandle(server);
    return level;
}

int main(void) {
    printf("no flags: %d\n", level_for(0));
    printf("anonymous: %d\n", level_for(SECURITY_SQOS_PRESENT | SECURITY_ANONYMOUS));
    printf("identification: %d\n", level_for(SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION));
    printf("impersonation: %d\n", level_for(SECURITY_SQOS_PRESENT | SECURITY_IMPERSONATION));
    return 0;
}
