// Waiting for a key on the console: the keyboard itself through "CONIN$", so
// that a redirected standard input does not matter.
//
// Without a console, or when its input cannot be read, every wait ends at once
// with the character 0; the prompting ones still print the prompt and "\n".
#include "OSMisc.h"

#include <cstdio>
#include <cstring>

#include "platform/Kernel32.h"

namespace
{

const char szKeyPrompt[] = "Press any key to continue . . . ";

void PrintKeyPrompt(void)
{
    fputs(szKeyPrompt, stdout);
    fflush(stdout);
}

void PrintNewLine(void)
{
    fputs("\n", stdout);
    fflush(stdout);
}

// Opens the console, keeps its mode, switches to plain processed input and
// drops what was typed before. A handle whose mode cannot be read is no
// console: its mode could not be given back, so it is closed untouched.
bool OpenKeyConsole(HANDLE* phConsole, DWORD* pfdwSaveOldMode)
{
    HANDLE hConsole =
        CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (hConsole == INVALID_HANDLE_VALUE)
    {
        return false;
    }
    if (!GetConsoleMode(hConsole, pfdwSaveOldMode))
    {
        CloseHandle(hConsole);
        return false;
    }
    SetConsoleMode(hConsole, ENABLE_PROCESSED_INPUT);
    FlushConsoleInputBuffer(hConsole);
    *phConsole = hConsole;
    return true;
}

void CloseKeyConsole(HANDLE hConsole, DWORD fdwSaveOldMode)
{
    SetConsoleMode(hConsole, fdwSaveOldMode);
    CloseHandle(hConsole);
}

// A failed read ends the wait: it would fail again at once on every pass.
void ReadKeyEvent(HANDLE hConsole, INPUT_RECORD* pirInBuf)
{
    DWORD cNumRead = 0;
    while (pirInBuf->EventType != KEY_EVENT)
    {
        if (!ReadConsoleInputA(hConsole, pirInBuf, 1, &cNumRead))
        {
            memset(pirInBuf, 0, sizeof(*pirInBuf));
            return;
        }
    }
}

// Milliseconds left of msTimeout after duration seconds, the elapsed time
// truncated toward zero; never more than msTimeout. A time that is no number
// counts as used up, so that a broken clock cannot keep the wait going.
int32_t RemainingMilliseconds(int32_t msTimeout, double duration)
{
    double msElapsed = duration * 1000.0;
    if (!(msElapsed < msTimeout))
    {
        return 0;
    }
    if (msElapsed < 0.0)
    {
        return msTimeout;
    }
    return msTimeout - static_cast<int32_t>(msElapsed);
}

// Every pass works from the full time-out and the total time since the start,
// so passes that end early (other events, interrupted waits) add no time.
void ReadKeyEventTimeout(HANDLE hConsole, int32_t msTimeout, INPUT_RECORD* pirInBuf)
{
    Chrono chrono = {};
    double duration = 0.0;
    DWORD cNumRead = 0;
    StartChrono(&chrono);
    while (pirInBuf->EventType != KEY_EVENT)
    {
        memset(pirInBuf, 0, sizeof(*pirInBuf));
        GetTimeElapsedChrono(&chrono, &duration);
        int32_t msRemaining = RemainingMilliseconds(msTimeout, duration);
        if (msRemaining <= 0)
        {
            break;
        }
        DWORD dwWait = WaitForSingleObject(hConsole, static_cast<DWORD>(msRemaining));
        if (dwWait == WAIT_FAILED)
        {
            break;
        }
        if (dwWait == WAIT_OBJECT_0 && !ReadConsoleInputA(hConsole, pirInBuf, 1, &cNumRead))
        {
            memset(pirInBuf, 0, sizeof(*pirInBuf));
            break;
        }
    }
    StopChrono(&chrono, &duration);
}

char WaitConsoleKey(bool bTimed, int32_t msTimeout)
{
    HANDLE hConsole = INVALID_HANDLE_VALUE;
    DWORD fdwSaveOldMode = 0;
    INPUT_RECORD irInBuf[1];
    memset(irInBuf, 0, sizeof(irInBuf));
    if (!OpenKeyConsole(&hConsole, &fdwSaveOldMode))
    {
        return 0;
    }
    if (bTimed)
    {
        ReadKeyEventTimeout(hConsole, msTimeout, &irInBuf[0]);
    }
    else
    {
        ReadKeyEvent(hConsole, &irInBuf[0]);
    }
    CloseKeyConsole(hConsole, fdwSaveOldMode);
    return irInBuf[0].Event.KeyEvent.uChar.AsciiChar;
}

} // namespace

char WaitKeyWithPromptTimeout(int32_t msTimeout)
{
    PrintKeyPrompt();
    char cKey = WaitConsoleKey(true, msTimeout);
    PrintNewLine();
    return cKey;
}

char WaitKeyTimeout(int32_t msTimeout)
{
    return WaitConsoleKey(true, msTimeout);
}

char WaitKeyWithPrompt(void)
{
    PrintKeyPrompt();
    char cKey = WaitConsoleKey(false, 0);
    PrintNewLine();
    return cKey;
}

char WaitKey(void)
{
    return WaitConsoleKey(false, 0);
}

void PauseWithPrompt(void)
{
    WaitKeyWithPrompt();
}
