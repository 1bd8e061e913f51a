// Waiting for a key on the console: its own keyboard, so that a redirected
// standard input does not matter.
//
// Without a console, or when its input cannot be read, every wait ends at once
// with the character 0; the prompting ones still print the prompt and "\n".
#include "OSMisc.h"

#include <cstdio>

#include "platform/Platform.h"

using namespace ossupport::platform;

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

// A failed read ends the wait: it would fail again at once on every pass.
char ReadKey(PlatformConsole* pConsole)
{
    char cKey = 0;
    PlatformReadResult read;
    do
    {
        read = g_platformCalls.pfnReadInput(pConsole, &cKey);
    } while (read == PLATFORM_READ_OTHER);
    return read == PLATFORM_READ_KEY ? cKey : 0;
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
// A console that can no longer be waited on or read ends the wait with 0.
char ReadKeyTimeout(PlatformConsole* pConsole, int32_t msTimeout)
{
    Chrono chrono = {};
    double duration = 0.0;
    char cKey = 0;
    PlatformReadResult read = PLATFORM_READ_OTHER;
    StartChrono(&chrono);
    while (read == PLATFORM_READ_OTHER)
    {
        GetTimeElapsedChrono(&chrono, &duration);
        int32_t msRemaining = RemainingMilliseconds(msTimeout, duration);
        if (msRemaining <= 0)
        {
            break;
        }
        PlatformWaitResult wait = g_platformCalls.pfnWaitForInput(pConsole, msRemaining);
        if (wait == PLATFORM_INPUT_FAILED)
        {
            break;
        }
        if (wait == PLATFORM_INPUT_PENDING)
        {
            read = g_platformCalls.pfnReadInput(pConsole, &cKey);
        }
    }
    StopChrono(&chrono, &duration);
    return read == PLATFORM_READ_KEY ? cKey : 0;
}

// Open, key mode, discard, wait, restore, close: the console is left as found.
char WaitConsoleKey(bool bTimed, int32_t msTimeout)
{
    const PlatformConsoleCalls& calls = g_platformCalls;
    PlatformConsole* pConsole = calls.pfnOpenConsole();
    if (pConsole == nullptr)
    {
        return 0;
    }
    calls.pfnEnterKeyMode(pConsole);
    calls.pfnDiscardInput(pConsole);
    char cKey = bTimed ? ReadKeyTimeout(pConsole, msTimeout) : ReadKey(pConsole);
    calls.pfnRestoreConsole(pConsole);
    calls.pfnCloseConsole(pConsole);
    return cKey;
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
