// The console for key waits in Windows terms: CreateFileA on "CONIN$",
// GetConsoleMode and SetConsoleMode, FlushConsoleInputBuffer,
// WaitForSingleObject, ReadConsoleInputA and CloseHandle.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstring>

#include "../Platform.h"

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

PlatformConsoleCalls g_platformConsoleCalls = {
    OpenConsoleWin32, EnterKeyModeWin32,   DiscardInputWin32, WaitForInputWin32,
    ReadInputWin32,   RestoreConsoleWin32, CloseConsoleWin32,
};
