// Runs a program in the console this process is attached to, with standard
// output and error on the console's screen, then writes the console's output
// code page as found after it: "code page after: N". Parameters: the
// console's first output code page; "nul" for standard input from the null
// device, or "console" for the console's keyboard, after which the next line
// typed is read and shown as "next line: ..." once the program has ended,
// prompted by "program ended"; then the program and its parameters. Exits
// with the program's exit status, or 100 when it could not be started.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <cwctype>

namespace
{

// The command line after its first words, which have no quotes.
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
    if (argc < 4)
    {
        return 100;
    }
    bool bConsoleInput = wcscmp(argv[2], L"console") == 0;
    (void)SetConsoleOutputCP((UINT)_wtoi(argv[1]));
    SECURITY_ATTRIBUTES sa = {sizeof(sa), nullptr, TRUE};
    HANDLE hScreen =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    &sa, OPEN_EXISTING, 0, nullptr);
    HANDLE hInput = CreateFileW(bConsoleInput ? L"CONIN$" : L"NUL", GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr);
    if (hScreen == INVALID_HANDLE_VALUE || hInput == INVALID_HANDLE_VALUE)
    {
        return 100;
    }
    wchar_t wszCommand[4096];
    swprintf(wszCommand, sizeof(wszCommand) / sizeof(wszCommand[0]), L"%ls",
             SkipWords(GetCommandLineW(), 3));
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = hInput;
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
    DWORD cbWritten = 0;
    if (bConsoleInput)
    {
        const char szEnded[] = "\r\nprogram ended\r\n";
        WriteFile(hScreen, szEnded, sizeof(szEnded) - 1, &cbWritten, nullptr);
        char acLine[256];
        DWORD cbLine = 0;
        if (!ReadFile(hInput, acLine, sizeof(acLine), &cbLine, nullptr))
        {
            cbLine = 0;
        }
        char szNext[300];
        int cchNext = snprintf(szNext, sizeof(szNext), "next line: %.*s|\r\n",
                               (int)(cbLine >= 2 ? cbLine - 2 : 0), acLine);
        WriteFile(hScreen, szNext, (DWORD)cchNext, &cbWritten, nullptr);
    }
    char szAfter[64];
    int cch =
        snprintf(szAfter, sizeof(szAfter), "\r\ncode page after: %u\r\n", GetConsoleOutputCP());
    WriteFile(hScreen, szAfter, (DWORD)cch, &cbWritten, nullptr);
    return (int)dwExit;
}
