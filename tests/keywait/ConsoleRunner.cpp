// Runs a program in the console this process is attached to, with standard
// input from the null device and standard output and error on the console's
// screen, then writes the console's output code page as found after it:
// "code page after: N". The console's first code page is given as the first
// parameter, the program and its parameters follow. Exits with the
// program's exit status, or 100 when it could not be started.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <cwctype>

namespace
{

// The command line after its first two words; the words have no quotes.
const wchar_t* SkipWords(const wchar_t* wszLine, int cWords)
{
    for (int i = 0; i < cWords; i++)
    {
        while (*wszLine != L'\0' && !iswspace(*wszLine))
        {
            wszLine++;
        }
        while (iswspace(*wszLine))
        {
            wszLine++;
        }
    }
    return wszLine;
}

} // namespace

int wmain(int argc, wchar_t* argv[])
{
    if (argc < 3)
    {
        return 100;
    }
    (void)SetConsoleOutputCP((UINT)_wtoi(argv[1]));
    SECURITY_ATTRIBUTES sa = {sizeof(sa), nullptr, TRUE};
    HANDLE hScreen =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    &sa, OPEN_EXISTING, 0, nullptr);
    HANDLE hNull = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                               OPEN_EXISTING, 0, nullptr);
    if (hScreen == INVALID_HANDLE_VALUE || hNull == INVALID_HANDLE_VALUE)
    {
        return 100;
    }
    wchar_t wszCommand[4096];
    swprintf(wszCommand, sizeof(wszCommand) / sizeof(wszCommand[0]), L"%ls",
             SkipWords(GetCommandLineW(), 2));
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = hNull;
    si.hStdOutput = hScreen;
    si.hStdError = hScreen;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(nullptr, wszCommand, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi))
    {
        return 100;
    }
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD dwExit = 100;
    GetExitCodeProcess(pi.hProcess, &dwExit);
    char szAfter[64];
    int cch =
        snprintf(szAfter, sizeof(szAfter), "\r\ncode page after: %u\r\n", GetConsoleOutputCP());
    DWORD cbWritten = 0;
    WriteFile(hScreen, szAfter, (DWORD)cch, &cbWritten, nullptr);
    return (int)dwExit;
}
