// Console input on the controlling terminal.
//
// Open consoles live in a small static table rather than on the heap, so that
// the signal handler can find the settings to put back without locks or
// allocation. The process is single-threaded as far as these calls go.
#include "Kernel32Posix.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <poll.h>
#include <strings.h>
#include <termios.h>
#include <unistd.h>

namespace
{

const int cConsoleSlots = 8;

// An ESC followed by another byte within this time starts an escape sequence
// (a function or arrow key); an ESC alone is the ESC key. Terminals send a
// sequence in one write, so the gap only has to cover a slow line, and a lone
// ESC is delivered this much later.
const int msEscapeSequenceGap = 100;
// Longer sequences are cut there; the rest is left for the next flush.
const int cbEscapeSequenceMax = 32;

const unsigned char chEscape = 0x1b;

struct ConsoleSlot
{
    volatile sig_atomic_t bInUse;
    // The terminal holds tiosApplied rather than the settings found at open.
    volatile sig_atomic_t bModeChanged;
    // A signal put the found settings back while bModeChanged was set.
    volatile sig_atomic_t bUndoneBySignal;
    int fd;
    DWORD dwModeFound;
    struct termios tiosFound;
    struct termios tiosApplied;
};

ConsoleSlot g_aSlots[cConsoleSlots];

const int aGuardedSignals[] = {SIGINT, SIGTERM, SIGHUP};
const int cGuardedSignals = sizeof(aGuardedSignals) / sizeof(aGuardedSignals[0]);
struct sigaction g_aPreviousActions[cGuardedSignals];
volatile sig_atomic_t g_abGuarded[cGuardedSignals];

ConsoleSlot* SlotFromHandle(HANDLE hConsole)
{
    for (int i = 0; i < cConsoleSlots; i++)
    {
        if (hConsole == static_cast<HANDLE>(&g_aSlots[i]) && g_aSlots[i].bInUse)
        {
            return &g_aSlots[i];
        }
    }
    errno = EBADF;
    return nullptr;
}

ConsoleSlot* ClaimFreeSlot(void)
{
    for (int i = 0; i < cConsoleSlots; i++)
    {
        if (!g_aSlots[i].bInUse)
        {
            return &g_aSlots[i];
        }
    }
    errno = EMFILE;
    return nullptr;
}

bool IsAnyModeChanged(void)
{
    for (int i = 0; i < cConsoleSlots; i++)
    {
        if (g_aSlots[i].bInUse && g_aSlots[i].bModeChanged)
        {
            return true;
        }
    }
    return false;
}

int SetSettingsRetrying(int fd, const struct termios* pTios)
{
    int nResult;
    do
    {
        nResult = tcsetattr(fd, TCSANOW, pTios);
    } while (nResult == -1 && errno == EINTR);
    return nResult;
}

DWORD ModeFromSettings(const struct termios* pTios)
{
    DWORD dwMode = 0;
    if (pTios->c_lflag & ISIG)
    {
        dwMode |= ENABLE_PROCESSED_INPUT;
    }
    if (pTios->c_lflag & ICANON)
    {
        dwMode |= ENABLE_LINE_INPUT;
    }
    if (pTios->c_lflag & ECHO)
    {
        dwMode |= ENABLE_ECHO_INPUT;
    }
    return dwMode;
}

void SetLocalFlag(struct termios* pTios, tcflag_t flag, bool bOn)
{
    if (bOn)
    {
        pTios->c_lflag |= flag;
    }
    else
    {
        pTios->c_lflag &= ~flag;
    }
}

// Everything but the three mode bits stays as found, so that the found mode
// gives back the found settings to the last byte.
struct termios SettingsForMode(const ConsoleSlot* pSlot, DWORD dwMode)
{
    struct termios tios = pSlot->tiosFound;
    if (dwMode == pSlot->dwModeFound)
    {
        return tios;
    }
    SetLocalFlag(&tios, ISIG, dwMode & ENABLE_PROCESSED_INPUT);
    SetLocalFlag(&tios, ICANON, dwMode & ENABLE_LINE_INPUT);
    SetLocalFlag(&tios, ECHO, dwMode & ENABLE_ECHO_INPUT);
    if (!(tios.c_lflag & ICANON))
    {
        // Key by key: a read returns as soon as one byte is there.
        tios.c_cc[VMIN] = 1;
        tios.c_cc[VTIME] = 0;
    }
    return tios;
}

// Async-signal-safe: tcsetattr and sigaction only.
void PutBackFoundSettings(void)
{
    for (int i = 0; i < cConsoleSlots; i++)
    {
        ConsoleSlot* pSlot = &g_aSlots[i];
        if (pSlot->bInUse && pSlot->bModeChanged && !pSlot->bUndoneBySignal)
        {
            SetSettingsRetrying(pSlot->fd, &pSlot->tiosFound);
            pSlot->bUndoneBySignal = 1;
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

// The terminal is put back first; then the signal is raised again with the
// disposition it had before us. It is blocked while this handler runs, so it is
// delivered on return: a default action ends the process with the terminal
// sane, a program's own handler runs as usual.
void OnGuardedSignal(int nSignal)
{
    int nSavedErrno = errno;
    PutBackFoundSettings();
    ReleaseSignals();
    raise(nSignal);
    errno = nSavedErrno;
}

void BlockGuardedSignals(sigset_t* pSetBefore)
{
    sigset_t setGuarded;
    sigemptyset(&setGuarded);
    for (int i = 0; i < cGuardedSignals; i++)
    {
        sigaddset(&setGuarded, aGuardedSignals[i]);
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

// Called with the guarded signals blocked. An ignored signal does nothing to
// the terminal's user, so it is left ignored.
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
        struct sigaction saGuard;
        memset(&saGuard, 0, sizeof(saGuard));
        saGuard.sa_handler = OnGuardedSignal;
        sigemptyset(&saGuard.sa_mask);
        for (int j = 0; j < cGuardedSignals; j++)
        {
            sigaddset(&saGuard.sa_mask, aGuardedSignals[j]);
        }
        g_aPreviousActions[i] = saPrevious;
        if (sigaction(aGuardedSignals[i], &saGuard, nullptr) == 0)
        {
            g_abGuarded[i] = 1;
        }
    }
}

void ReapplyIfUndone(ConsoleSlot* pSlot)
{
    if (!(pSlot->bModeChanged && pSlot->bUndoneBySignal))
    {
        return;
    }
    sigset_t setBefore;
    BlockGuardedSignals(&setBefore);
    GuardSignals();
    SetSettingsRetrying(pSlot->fd, &pSlot->tiosApplied);
    pSlot->bUndoneBySignal = 0;
    UnblockGuardedSignals(&setBefore);
}

long long NowMilliseconds(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Polls for pending input for up to msTimeout (-1: no limit), across signals.
// Returns 1 when input is pending, 0 after the time, -1 when the terminal is
// gone or cannot be polled.
int PollInput(ConsoleSlot* pSlot, int msTimeout)
{
    long long msDeadline = NowMilliseconds() + msTimeout;
    int msLeft = msTimeout;
    for (;;)
    {
        // A program's own signal handler may have run with the found settings
        // back in place; the wait goes on with ours.
        ReapplyIfUndone(pSlot);
        struct pollfd pfd;
        pfd.fd = pSlot->fd;
        pfd.events = POLLIN;
        pfd.revents = 0;
        int nReady = poll(&pfd, 1, msLeft);
        if (nReady > 0)
        {
            if (pfd.revents & POLLIN)
            {
                return 1;
            }
            errno = EIO;
            return -1;
        }
        if (nReady == 0)
        {
            return 0;
        }
        if (errno != EINTR)
        {
            return -1;
        }
        if (msTimeout >= 0)
        {
            long long msRemaining = msDeadline - NowMilliseconds();
            if (msRemaining <= 0)
            {
                return 0;
            }
            msLeft = static_cast<int>(msRemaining);
        }
    }
}

// Reads one byte that poll has announced. 0 at end of file (a hang-up) is a
// failure: nothing more will come.
bool ReadByte(ConsoleSlot* pSlot, unsigned char* pb)
{
    for (;;)
    {
        ssize_t cbRead = read(pSlot->fd, pb, 1);
        if (cbRead == 1)
        {
            return true;
        }
        if (cbRead == 0)
        {
            errno = EIO;
            return false;
        }
        if (errno != EINTR)
        {
            return false;
        }
    }
}

bool ReadByteWithin(ConsoleSlot* pSlot, int msTimeout, unsigned char* pb)
{
    return PollInput(pSlot, msTimeout) == 1 && ReadByte(pSlot, pb);
}

// Takes the rest of a key that began with ESC. CSI sequences ("ESC [") run to
// their final byte 0x40..0x7E, SS3 sequences ("ESC O") have one byte more, and
// any other byte after ESC is a key typed with Alt. All of these are one key
// without a character; ESC alone is the ESC key.
char ReadEscapeKey(ConsoleSlot* pSlot)
{
    unsigned char b = 0;
    if (!ReadByteWithin(pSlot, msEscapeSequenceGap, &b))
    {
        return static_cast<char>(chEscape);
    }
    if (b == 'O')
    {
        ReadByteWithin(pSlot, msEscapeSequenceGap, &b);
    }
    else if (b == '[')
    {
        for (int cb = 2; cb < cbEscapeSequenceMax; cb++)
        {
            if (!ReadByteWithin(pSlot, msEscapeSequenceGap, &b) || (b >= 0x40 && b <= 0x7e))
            {
                break;
            }
        }
    }
    return 0;
}

} // namespace

HANDLE CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                   LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                   DWORD dwFlagsAndAttributes, HANDLE hTemplateFile)
{
    (void)dwShareMode;
    (void)lpSecurityAttributes;
    (void)dwCreationDisposition;
    (void)dwFlagsAndAttributes;
    (void)hTemplateFile;
    if (lpFileName == nullptr || strcasecmp(lpFileName, "CONIN$") != 0)
    {
        errno = ENOENT;
        return INVALID_HANDLE_VALUE;
    }
    ConsoleSlot* pSlot = ClaimFreeSlot();
    if (pSlot == nullptr)
    {
        return INVALID_HANDLE_VALUE;
    }
    int fOpen = (dwDesiredAccess & GENERIC_WRITE) ? O_RDWR : O_RDONLY;
    int fd;
    do
    {
        fd = open("/dev/tty", fOpen | O_NOCTTY | O_CLOEXEC);
    } while (fd == -1 && errno == EINTR);
    if (fd == -1)
    {
        return INVALID_HANDLE_VALUE;
    }
    if (tcgetattr(fd, &pSlot->tiosFound) == -1)
    {
        int nSavedErrno = errno;
        close(fd);
        errno = nSavedErrno;
        return INVALID_HANDLE_VALUE;
    }
    pSlot->fd = fd;
    pSlot->tiosApplied = pSlot->tiosFound;
    pSlot->dwModeFound = ModeFromSettings(&pSlot->tiosFound);
    pSlot->bModeChanged = 0;
    pSlot->bUndoneBySignal = 0;
    pSlot->bInUse = 1;
    return static_cast<HANDLE>(pSlot);
}

BOOL CloseHandle(HANDLE hObject)
{
    ConsoleSlot* pSlot = SlotFromHandle(hObject);
    if (pSlot == nullptr)
    {
        return FALSE;
    }
    sigset_t setBefore;
    BlockGuardedSignals(&setBefore);
    pSlot->bInUse = 0;
    int nResult = close(pSlot->fd);
    if (!IsAnyModeChanged())
    {
        ReleaseSignals();
    }
    UnblockGuardedSignals(&setBefore);
    return nResult == 0 ? TRUE : FALSE;
}

BOOL GetConsoleMode(HANDLE hConsoleHandle, LPDWORD lpMode)
{
    ConsoleSlot* pSlot = SlotFromHandle(hConsoleHandle);
    struct termios tios;
    if (pSlot == nullptr || tcgetattr(pSlot->fd, &tios) == -1)
    {
        return FALSE;
    }
    *lpMode = ModeFromSettings(&tios);
    return TRUE;
}

BOOL SetConsoleMode(HANDLE hConsoleHandle, DWORD dwMode)
{
    ConsoleSlot* pSlot = SlotFromHandle(hConsoleHandle);
    if (pSlot == nullptr)
    {
        return FALSE;
    }
    bool bChange = dwMode != pSlot->dwModeFound;
    struct termios tios = SettingsForMode(pSlot, dwMode);

    // With the signals held back, a signal sees either the old state or the
    // new one, never half of each.
    sigset_t setBefore;
    BlockGuardedSignals(&setBefore);
    if (bChange)
    {
        GuardSignals();
    }
    int nResult = SetSettingsRetrying(pSlot->fd, &tios);
    int nSavedErrno = errno;
    if (nResult == 0)
    {
        pSlot->tiosApplied = tios;
        pSlot->bModeChanged = bChange ? 1 : 0;
        pSlot->bUndoneBySignal = 0;
    }
    if (!IsAnyModeChanged())
    {
        ReleaseSignals();
    }
    UnblockGuardedSignals(&setBefore);
    errno = nSavedErrno;
    return nResult == 0 ? TRUE : FALSE;
}

BOOL FlushConsoleInputBuffer(HANDLE hConsoleInput)
{
    ConsoleSlot* pSlot = SlotFromHandle(hConsoleInput);
    if (pSlot == nullptr || tcflush(pSlot->fd, TCIFLUSH) == -1)
    {
        return FALSE;
    }
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds)
{
    ConsoleSlot* pSlot = SlotFromHandle(hHandle);
    if (pSlot == nullptr)
    {
        return WAIT_FAILED;
    }
    int msTimeout = -1;
    if (dwMilliseconds != INFINITE)
    {
        msTimeout = dwMilliseconds > INT_MAX ? INT_MAX : static_cast<int>(dwMilliseconds);
    }
    switch (PollInput(pSlot, msTimeout))
    {
    case 1:
        return WAIT_OBJECT_0;
    case 0:
        return WAIT_TIMEOUT;
    default:
        return WAIT_FAILED;
    }
}

BOOL ReadConsoleInputA(HANDLE hConsoleInput, PINPUT_RECORD lpBuffer, DWORD nLength,
                       LPDWORD lpNumberOfEventsRead)
{
    if (lpNumberOfEventsRead != nullptr)
    {
        *lpNumberOfEventsRead = 0;
    }
    ConsoleSlot* pSlot = SlotFromHandle(hConsoleInput);
    if (pSlot == nullptr)
    {
        return FALSE;
    }
    if (nLength == 0)
    {
        return TRUE;
    }
    // Poll first, so that no read ever blocks with settings a signal put back.
    unsigned char b = 0;
    if (PollInput(pSlot, -1) != 1 || !ReadByte(pSlot, &b))
    {
        return FALSE;
    }
    char ch = (b == chEscape) ? ReadEscapeKey(pSlot) : static_cast<char>(b);

    memset(lpBuffer, 0, sizeof(*lpBuffer));
    lpBuffer->EventType = KEY_EVENT;
    lpBuffer->Event.KeyEvent.bKeyDown = TRUE;
    lpBuffer->Event.KeyEvent.wRepeatCount = 1;
    lpBuffer->Event.KeyEvent.uChar.AsciiChar = ch;
    if (lpNumberOfEventsRead != nullptr)
    {
        *lpNumberOfEventsRead = 1;
    }
    return TRUE;
}
