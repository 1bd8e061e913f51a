// The console for key waits in Windows terms: CreateFileA on "CONIN$",
// GetConsoleMode and SetConsoleMode, FlushConsoleInputBuffer,
// WaitForSingleObject, ReadConsoleInputA and CloseHandle. Standard input
// through GetStdHandle, GetConsoleMode and DuplicateHandle; the console's
// output code page through GetConsoleOutputCP, SetConsoleOutputCP and a
// console control handler.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstring>

#include <fcntl.h>
#include <io.h>

#include "../Platform.h"
#include "StreamOnHandle.h"

namespace ossupport
{
namespace platform
{

struct PlatformConsole
{
    volatile LONG lInUse;
    HANDLE hConsole;
    DWORD fdwSaveOldMode;
};

namespace
{

// A few consoles open at once, each taken by one thread; no allocation.
const int cConsoleSlots = 8;
PlatformConsole g_aConsoles[cConsoleSlots];

PlatformConsole* ClaimConsole(void)
{
    for (int i = 0; i < cConsoleSlots; i++)
    {
        if (InterlockedCompareExchange(&g_aConsoles[i].lInUse, 1, 0) == 0)
        {
            return &g_aConsoles[i];
        }
    }
    return nullptr;
}

void ReleaseConsole(PlatformConsole* pConsole)
{
    InterlockedExchange(&pConsole->lInUse, 0);
}

// A handle whose mode cannot be read is no console: its mode could not be
// given back, so it is closed untouched.
PlatformConsole* OpenConsoleWin32(void)
{
    PlatformConsole* pConsole = ClaimConsole();
    if (pConsole == nullptr)
    {
        return nullptr;
    }
    pConsole->fdwSaveOldMode = 0;
    pConsole->hConsole =
        CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (pConsole->hConsole == INVALID_HANDLE_VALUE)
    {
        ReleaseConsole(pConsole);
        return nullptr;
    }
    if (!GetConsoleMode(pConsole->hConsole, &pConsole->fdwSaveOldMode))
    {
        CloseHandle(pConsole->hConsole);
        ReleaseConsole(pConsole);
        return nullptr;
    }
    return pConsole;
}

void EnterKeyModeWin32(PlatformConsole* pConsole)
{
    SetConsoleMode(pConsole->hConsole, ENABLE_PROCESSED_INPUT);
}

void DiscardInputWin32(PlatformConsole* pConsole)
{
    FlushConsoleInputBuffer(pConsole->hConsole);
}

PlatformWaitResult WaitForInputWin32(PlatformConsole* pConsole, int32_t msTimeout)
{
    DWORD dwWait = WaitForSingleObject(pConsole->hConsole, static_cast<DWORD>(msTimeout));
    if (dwWait == WAIT_OBJECT_0)
    {
        return PLATFORM_INPUT_PENDING;
    }
    return dwWait == WAIT_FAILED ? PLATFORM_INPUT_FAILED : PLATFORM_INPUT_TIMEOUT;
}

// Any key event counts, a release as well as a press.
PlatformReadResult ReadInputWin32(PlatformConsole* pConsole, char* pcKey)
{
    INPUT_RECORD irInBuf[1];
    DWORD cNumRead = 0;
    memset(irInBuf, 0, sizeof(irInBuf));
    if (!ReadConsoleInputA(pConsole->hConsole, irInBuf, 1, &cNumRead))
    {
        return PLATFORM_READ_FAILED;
    }
    if (irInBuf[0].EventType != KEY_EVENT)
    {
        return PLATFORM_READ_OTHER;
    }
    *pcKey = irInBuf[0].Event.KeyEvent.uChar.AsciiChar;
    return PLATFORM_READ_KEY;
}

void RestoreConsoleWin32(PlatformConsole* pConsole)
{
    SetConsoleMode(pConsole->hConsole, pConsole->fdwSaveOldMode);
}

void CloseConsoleWin32(PlatformConsole* pConsole)
{
    CloseHandle(pConsole->hConsole);
    pConsole->hConsole = INVALID_HANDLE_VALUE;
    ReleaseConsole(pConsole);
}

} // namespace

const PlatformConsoleCalls DEFAULT_CONSOLE_CALLS = {
    OpenConsoleWin32, EnterKeyModeWin32,   DiscardInputWin32, WaitForInputWin32,
    ReadInputWin32,   RestoreConsoleWin32, CloseConsoleWin32,
};

namespace
{

// The output code page found at the start, 0 while the console has it; only
// swapped atomically, as the control thread may give it back at any time.
volatile LONG s_lFoundOutputCodePage = 0;

// Runs on the console's control thread before the process ends on CTRL+C, a
// closed console, a logoff or a shutdown: the console outlives the process
// and would keep UTF-8 for the programs after it. FALSE hands the event on.
BOOL WINAPI RestoreOutputOnControl(DWORD)
{
    PlatformRestoreConsoleOutput();
    return FALSE;
}

} // namespace

// Only a console in its own terms: GetConsoleMode fails on a file, a pipe
// and the null device, which the runtime also calls character devices.
bool PlatformIsStandardInputTerminal(void)
{
    DWORD dwMode = 0;
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &dwMode) != 0;
}

FILE* PlatformOpenStandardInputCopy(void)
{
    HANDLE hProcess = GetCurrentProcess();
    HANDLE hCopy = INVALID_HANDLE_VALUE;
    if (!DuplicateHandle(hProcess, GetStdHandle(STD_INPUT_HANDLE), hProcess, &hCopy, 0, FALSE,
                         DUPLICATE_SAME_ACCESS))
    {
        return nullptr;
    }
    // Binary: in text mode a Ctrl-Z byte would end the data.
    return ossupport::platform::OpenStreamOnHandle(hCopy, _O_RDONLY | _O_BINARY, "rb");
}

namespace
{

// The runtime writes a text stream to a console through its locale, which
// takes every byte for a character of its own: UTF-8 must reach the console
// as bytes. The console starts a new line at "\n" by itself.
void WriteConsoleStreamAsBytes(FILE* pStream)
{
    int fd = _fileno(pStream);
    DWORD dwMode = 0;
    if (fd >= 0 && GetConsoleMode((HANDLE)_get_osfhandle(fd), &dwMode))
    {
        fflush(pStream);
        (void)_setmode(fd, _O_BINARY);
    }
}

} // namespace

// The names in the program's notes are UTF-8, as its code page is; a console
// left at its OEM code page would show their bytes as other characters.
void PlatformUseUtf8ConsoleOutput(void)
{
    WriteConsoleStreamAsBytes(stdout);
    WriteConsoleStreamAsBytes(stderr);
    UINT uFound = GetConsoleOutputCP();
    if (uFound == 0 || uFound == CP_UTF8 || s_lFoundOutputCodePage != 0)
    {
        return; // no console, nothing to change, or changed already
    }
    (void)SetConsoleCtrlHandler(RestoreOutputOnControl, TRUE);
    InterlockedExchange(&s_lFoundOutputCodePage, (LONG)uFound);
    if (!SetConsoleOutputCP(CP_UTF8))
    {
        InterlockedExchange(&s_lFoundOutputCodePage, 0);
    }
}

void PlatformRestoreConsoleOutput(void)
{
    UINT uFound = (UINT)InterlockedExchange(&s_lFoundOutputCodePage, 0);
    if (uFound != 0)
    {
        (void)SetConsoleOutputCP(uFound);
    }
}

} // namespace platform
} // namespace ossupport
