// The console for key waits in POSIX terms: the controlling terminal
// /dev/tty, its termios settings, poll and read.
//
// Key mode is the found settings with canonical input and echo off and the
// signal keys on, so that the found settings, kept whole, give the terminal
// back to the last byte. While a terminal is in key mode:
// - SIGINT, SIGTERM, SIGHUP and SIGQUIT first put the found settings back and
//   are then handled as they would have been without us: the default action
//   ends the process with the terminal sane, a program's own handler runs and
//   the wait goes on in key mode again;
// - SIGTSTP (CTRL+Z) puts the found settings back before the process stops,
//   and key mode comes back when SIGCONT lets it go on, as in full-screen
//   programs. A program's own SIGTSTP handler is treated like the ending
//   signals' handlers.
// Signals the process was started to ignore stay ignored.
//
// One key is a byte, or a whole escape sequence (a function or arrow key),
// which has the character 0. A lone ESC is told from a sequence by the time to
// the next byte.
#include "../Platform.h"
#include "RetryOnSignal.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace ossupport
{
namespace platform
{

// Open consoles live in a small static table, not on the heap, so that a
// signal handler finds the settings to put back without locks or allocation.
// The calls are made from one thread at a time.
struct PlatformConsole
{
    volatile sig_atomic_t bInUse;
    volatile sig_atomic_t bKeyMode;
    // A signal put the found settings back while in key mode.
    volatile sig_atomic_t bUndoneBySignal;
    int fd;
    struct termios tiosFound;
    struct termios tiosKey;
};

namespace
{

const int cConsoleSlots = 8;
PlatformConsole g_aConsoles[cConsoleSlots];

// An ESC followed by another byte within this time starts an escape sequence;
// an ESC alone is the ESC key. Terminals send a sequence in one write, so the
// gap only has to cover a slow line, and a lone ESC is delivered this much later.
const int msEscapeSequenceGap = 100;
// Longer sequences are cut there; the rest is left for the next discard.
const int cbEscapeSequenceMax = 32;
const unsigned char chEscape = 0x1b;

const int aGuardedSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP};
const int cGuardedSignals = sizeof(aGuardedSignals) / sizeof(aGuardedSignals[0]);
struct sigaction g_aPreviousActions[cGuardedSignals];
volatile sig_atomic_t g_abGuarded[cGuardedSignals];

int SetSettingsRetrying(int fd, const struct termios* pTios)
{
    return RetryOnSignal([&] { return tcsetattr(fd, TCSANOW, pTios); });
}

bool IsAnyInKeyMode(void)
{
    for (int i = 0; i < cConsoleSlots; i++)
    {
        if (g_aConsoles[i].bInUse && g_aConsoles[i].bKeyMode)
        {
            return true;
        }
    }
    return false;
}

// Async-signal-safe, as the two below: tcsetattr and sigaction only.
void PutBackFoundSettings(void)
{
    for (int i = 0; i < cConsoleSlots; i++)
    {
        PlatformConsole* pConsole = &g_aConsoles[i];
        if (pConsole->bInUse && pConsole->bKeyMode && !pConsole->bUndoneBySignal)
        {
            SetSettingsRetrying(pConsole->fd, &pConsole->tiosFound);
            pConsole->bUndoneBySignal = 1;
        }
    }
}

void PutBackKeySettings(void)
{
    for (int i = 0; i < cConsoleSlots; i++)
    {
        PlatformConsole* pConsole = &g_aConsoles[i];
        if (pConsole->bInUse && pConsole->bKeyMode && pConsole->bUndoneBySignal)
        {
            SetSettingsRetrying(pConsole->fd, &pConsole->tiosKey);
            pConsole->bUndoneBySignal = 0;
        }
    }
}

void ReleaseSignals(void)
{
    for (int i = 0; i < cGuardedSignals; i++)
    {
        if (g_abGuarded[i])
        {
            sigaction(aGuardedSignals[i], &g_aPreviousActions[i], nullptr);
            g_abGuarded[i] = 0;
        }
    }
}

void OnGuardedSignal(int iSignal);

void InstallGuard(int iGuard)
{
    struct sigaction saGuard;
    memset(&saGuard, 0, sizeof(saGuard));
    saGuard.sa_handler = OnGuardedSignal;
    sigemptyset(&saGuard.sa_mask);
    for (int iSignal : aGuardedSignals)
    {
        sigaddset(&saGuard.sa_mask, iSignal);
    }
    if (sigaction(aGuardedSignals[iGuard], &saGuard, nullptr) == 0)
    {
        g_abGuarded[iGuard] = 1;
    }
}

int FindGuard(int iSignal)
{
    for (int i = 0; i < cGuardedSignals; i++)
    {
        if (aGuardedSignals[i] == iSignal)
        {
            return i;
        }
    }
    return -1;
}

// Stops the process as SIGTSTP's default action does, with the found settings
// back; key mode returns once SIGCONT lets the process go on, also when it is
// continued in the background, where the terminal stops it again until it is
// in the foreground.
void StopWithSettingsBack(int iGuard)
{
    PutBackFoundSettings();
    struct sigaction saDefault;
    memset(&saDefault, 0, sizeof(saDefault));
    saDefault.sa_handler = SIG_DFL;
    sigemptyset(&saDefault.sa_mask);
    sigaction(SIGTSTP, &saDefault, nullptr);
    sigset_t setStop;
    sigemptyset(&setStop);
    sigaddset(&setStop, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &setStop, nullptr);
    raise(SIGTSTP);
    sigprocmask(SIG_BLOCK, &setStop, nullptr);
    InstallGuard(iGuard);
    PutBackKeySettings();
}

bool IsDefault(const struct sigaction* pAction)
{
    return !(pAction->sa_flags & SA_SIGINFO) && pAction->sa_handler == SIG_DFL;
}

// The guarded signals are blocked while this runs. Raised again with the
// disposition found before us, a signal is delivered on return.
void OnGuardedSignal(int iSignal)
{
    int iSavedErrno = errno;
    int iGuard = FindGuard(iSignal);
    if (iSignal == SIGTSTP && iGuard >= 0 && IsDefault(&g_aPreviousActions[iGuard]))
    {
        StopWithSettingsBack(iGuard);
    }
    else
    {
        PutBackFoundSettings();
        ReleaseSignals();
        raise(iSignal);
    }
    errno = iSavedErrno;
}

void BlockGuardedSignals(sigset_t* pSetBefore)
{
    sigset_t setGuarded;
    sigemptyset(&setGuarded);
    for (int iSignal : aGuardedSignals)
    {
        sigaddset(&setGuarded, iSignal);
    }
    sigprocmask(SIG_BLOCK, &setGuarded, pSetBefore);
}

void UnblockGuardedSignals(const sigset_t* pSetBefore)
{
    sigprocmask(SIG_SETMASK, pSetBefore, nullptr);
}

bool IsIgnored(const struct sigaction* pAction)
{
    return !(pAction->sa_flags & SA_SIGINFO) && pAction->sa_handler == SIG_IGN;
}

// Called with the guarded signals blocked.
void GuardSignals(void)
{
    for (int i = 0; i < cGuardedSignals; i++)
    {
        if (g_abGuarded[i])
        {
            continue;
        }
        struct sigaction saPrevious;
        if (sigaction(aGuardedSignals[i], nullptr, &saPrevious) == -1 || IsIgnored(&saPrevious))
        {
            continue;
        }
        g_aPreviousActions[i] = saPrevious;
        InstallGuard(i);
    }
}

// After a program's own handler ran with the found settings back, the wait
// goes on with ours.
void ReapplyIfUndone(PlatformConsole* pConsole)
{
    if (!(pConsole->bKeyMode && pConsole->bUndoneBySignal))
    {
        return;
    }
    sigset_t setBefore;
    BlockGuardedSignals(&setBefore);
    GuardSignals();
    PutBackKeySettings();
    UnblockGuardedSignals(&setBefore);
}

long long NowMilliseconds(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Polls for pending input for up to msTimeout (-1: no limit), across signals.
PlatformWaitResult PollInput(PlatformConsole* pConsole, int msTimeout)
{
    long long msDeadline = NowMilliseconds() + msTimeout;
    int msLeft = msTimeout;
    for (;;)
    {
        ReapplyIfUndone(pConsole);
        struct pollfd pfd;
        pfd.fd = pConsole->fd;
        pfd.events = POLLIN;
        pfd.revents = 0;
        int cReady = poll(&pfd, 1, msLeft);
        if (cReady > 0)
        {
            // A hang-up or an error, without input, will never bring a key.
            return (pfd.revents & POLLIN) ? PLATFORM_INPUT_PENDING : PLATFORM_INPUT_FAILED;
        }
        if (cReady == 0)
        {
            return PLATFORM_INPUT_TIMEOUT;
        }
        if (errno != EINTR)
        {
            return PLATFORM_INPUT_FAILED;
        }
        if (msTimeout >= 0)
        {
            long long msRemaining = msDeadline - NowMilliseconds();
            if (msRemaining <= 0)
            {
                return PLATFORM_INPUT_TIMEOUT;
            }
            msLeft = static_cast<int>(msRemaining);
        }
    }
}

// Reads one byte that poll has announced. End of file (a hang-up) is a
// failure: nothing more will come.
bool ReadByte(PlatformConsole* pConsole, unsigned char* pb)
{
    for (;;)
    {
        ssize_t cbRead = read(pConsole->fd, pb, 1);
        if (cbRead == 1)
        {
            return true;
        }
        if (cbRead == 0 || errno != EINTR)
        {
            return false;
        }
        // Line input back in place would hold the byte back until a line end.
        ReapplyIfUndone(pConsole);
    }
}

bool ReadByteWithin(PlatformConsole* pConsole, int msTimeout, unsigned char* pb)
{
    return PollInput(pConsole, msTimeout) == PLATFORM_INPUT_PENDING && ReadByte(pConsole, pb);
}

// Takes the rest of a key that began with ESC. CSI sequences ("ESC [") run to
// their final byte 0x40..0x7E, SS3 sequences ("ESC O") have one byte more, and
// any other byte after ESC is a key typed with Alt. All of these are one key
// without a character; ESC alone is the ESC key.
char ReadEscapeKey(PlatformConsole* pConsole)
{
    unsigned char b = 0;
    if (!ReadByteWithin(pConsole, msEscapeSequenceGap, &b))
    {
        return static_cast<char>(chEscape);
    }
    if (b == 'O')
    {
        ReadByteWithin(pConsole, msEscapeSequenceGap, &b);
    }
    else if (b == '[')
    {
        for (int cb = 2; cb < cbEscapeSequenceMax; cb++)
        {
            if (!ReadByteWithin(pConsole, msEscapeSequenceGap, &b) || (b >= 0x40 && b <= 0x7e))
            {
                break;
            }
        }
    }
    return 0;
}

PlatformConsole* OpenConsolePosix(void)
{
    PlatformConsole* pConsole = nullptr;
    for (int i = 0; i < cConsoleSlots && pConsole == nullptr; i++)
    {
        if (!g_aConsoles[i].bInUse)
        {
            pConsole = &g_aConsoles[i];
        }
    }
    if (pConsole == nullptr)
    {
        return nullptr;
    }
    int fd = RetryOnSignal([] { return open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC); });
    if (fd == -1)
    {
        return nullptr;
    }
    if (tcgetattr(fd, &pConsole->tiosFound) == -1)
    {
        int iSavedErrno = errno;
        close(fd);
        errno = iSavedErrno;
        return nullptr;
    }
    pConsole->fd = fd;
    pConsole->tiosKey = pConsole->tiosFound;
    pConsole->bKeyMode = 0;
    pConsole->bUndoneBySignal = 0;
    pConsole->bInUse = 1;
    return pConsole;
}

// With the signals held back, a signal sees either the old settings and state
// or the new ones, never half of each.
void SetKeyMode(PlatformConsole* pConsole, bool bKeyMode)
{
    sigset_t setBefore;
    BlockGuardedSignals(&setBefore);
    if (bKeyMode)
    {
        GuardSignals();
    }
    const struct termios* pTios = bKeyMode ? &pConsole->tiosKey : &pConsole->tiosFound;
    SetSettingsRetrying(pConsole->fd, pTios);
    pConsole->bKeyMode = bKeyMode ? 1 : 0;
    pConsole->bUndoneBySignal = 0;
    if (!IsAnyInKeyMode())
    {
        ReleaseSignals();
    }
    UnblockGuardedSignals(&setBefore);
}

void EnterKeyModePosix(PlatformConsole* pConsole)
{
    struct termios* pTios = &pConsole->tiosKey;
    pTios->c_lflag |= ISIG;
    pTios->c_lflag &= ~(ICANON | ECHO);
    // A read returns as soon as one byte is there.
    pTios->c_cc[VMIN] = 1;
    pTios->c_cc[VTIME] = 0;
    SetKeyMode(pConsole, true);
}

void DiscardInputPosix(PlatformConsole* pConsole)
{
    tcflush(pConsole->fd, TCIFLUSH);
}

PlatformWaitResult WaitForInputPosix(PlatformConsole* pConsole, int32_t msTimeout)
{
    return PollInput(pConsole, msTimeout);
}

// Polls first, so that no read ever blocks with settings a signal put back.
PlatformReadResult ReadInputPosix(PlatformConsole* pConsole, char* pcKey)
{
    unsigned char b = 0;
    if (PollInput(pConsole, -1) != PLATFORM_INPUT_PENDING || !ReadByte(pConsole, &b))
    {
        return PLATFORM_READ_FAILED;
    }
    *pcKey = (b == chEscape) ? ReadEscapeKey(pConsole) : static_cast<char>(b);
    return PLATFORM_READ_KEY;
}

void RestoreConsolePosix(PlatformConsole* pConsole)
{
    SetKeyMode(pConsole, false);
}

void CloseConsolePosix(PlatformConsole* pConsole)
{
    close(pConsole->fd);
    pConsole->bInUse = 0;
}

} // namespace

const PlatformConsoleCalls DEFAULT_CONSOLE_CALLS = {
    OpenConsolePosix, EnterKeyModePosix,   DiscardInputPosix, WaitForInputPosix,
    ReadInputPosix,   RestoreConsolePosix, CloseConsolePosix,
};

bool PlatformIsStandardInputTerminal(void)
{
    return isatty(STDIN_FILENO) == 1;
}

FILE* PlatformOpenStandardInputCopy(void)
{
    int fd = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
    if (fd == -1)
    {
        return nullptr;
    }
    FILE* pFile = fdopen(fd, "rb");
    if (pFile == nullptr)
    {
        int iSaved = errno;
        close(fd);
        errno = iSaved;
    }
    return pFile;
}

// A terminal shows what its own settings say; a program does not change them.
void PlatformUseUtf8ConsoleOutput(void) {}

void PlatformRestoreConsoleOutput(void) {}

} // namespace platform
} // namespace ossupport
