// The file services in POSIX terms: open with O_EXCL, rename, unlink,
// sigaction.
#include "../Platform.h"

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

int OpenRetryingOnSignal(const char* szPath, int fFlags, mode_t mode)
{
    int fd;
    do
    {
        fd = open(szPath, fFlags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// O_NOFOLLOW with O_EXCL: a link planted under the name makes the create
// fail instead of writing where the link points. 0666 less the umask is what
// fopen gives a new file.
// Text and bytes are the same here.
FILE* CreateNewFilePosix(const char* szPath, bool)
{
    int fd =
        OpenRetryingOnSignal(szPath, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
    {
        return nullptr;
    }
    FILE* pFile = fdopen(fd, "w");
    if (pFile == nullptr)
    {
        int iSaved = errno;
        (void)unlink(szPath);
        (void)close(fd);
        errno = iSaved;
    }
    return pFile;
}

// A link is replaced by the rename, whatever it points to; a file the user
// could not have written to is kept, as a plain create would have kept it.
bool CheckReplaceablePosix(const char* szPath)
{
    struct stat st;
    if (lstat(szPath, &st) != 0)
    {
        return errno == ENOENT;
    }
    if (S_ISDIR(st.st_mode))
    {
        errno = EISDIR;
        return false;
    }
    if (S_ISLNK(st.st_mode))
    {
        struct stat stTarget;
        if (stat(szPath, &stTarget) == 0 && S_ISDIR(stTarget.st_mode))
        {
            errno = EISDIR;
            return false;
        }
        return true;
    }
    return access(szPath, W_OK) == 0;
}

bool ReplaceFilePosix(const char* szFrom, const char* szTo)
{
    return rename(szFrom, szTo) == 0;
}

bool RemoveFilePosix(const char* szPath)
{
    return unlink(szPath) == 0;
}

// A file or a pipe is read; the kind of anything else says why not.
bool IsReadableKind(mode_t mode, PlatformOpenRefusal* pRefusal)
{
    if (S_ISREG(mode) || S_ISFIFO(mode))
    {
        return true;
    }
    *pRefusal = S_ISDIR(mode)    ? PLATFORM_OPEN_DIRECTORY
                : S_ISSOCK(mode) ? PLATFORM_OPEN_SOCKET
                                 : PLATFORM_OPEN_DEVICE;
    return false;
}

// The kind is looked at before the open, as opening a terminal or a serial
// line may wait for its carrier or make it the process's own; and again on
// what was opened, in case another file took the name meanwhile. O_NOCTTY
// for the same reason. A FIFO's open waits for its writer, as fopen's does.
FILE* OpenInputFilePosix(const char* szPath, PlatformOpenRefusal* pRefusal)
{
    *pRefusal = PLATFORM_OPEN_FAILED;
    struct stat st;
    if (stat(szPath, &st) == 0 && !IsReadableKind(st.st_mode, pRefusal))
    {
        return nullptr;
    }
    int fd = OpenRetryingOnSignal(szPath, O_RDONLY | O_NOCTTY | O_CLOEXEC, 0);
    if (fd < 0)
    {
        return nullptr;
    }
    FILE* pFile = nullptr;
    if (fstat(fd, &st) == 0 && IsReadableKind(st.st_mode, pRefusal))
    {
        pFile = fdopen(fd, "rb");
    }
    if (pFile == nullptr)
    {
        int iSaved = errno;
        (void)close(fd);
        errno = iSaved;
    }
    return pFile;
}

// The stream's own loop of write calls; errno stays as the failing one set it.
bool WriteBlockPosix(FILE* pFile, const void* pv, size_t cb)
{
    return fwrite(pv, 1, cb, pFile) == cb;
}

void (*s_pfnOnInterrupt)(const char*) = nullptr;

// The signals that end a process unless it catches them, less those that
// report a fault of the program itself (SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGABRT, SIGTRAP, SIGSYS), whose default action a debugger or a sanitizer
// needs; and SIGKILL, which nothing can catch.
struct StopSignal
{
    int iSignal;
    const char* szName;
};
const StopSignal STOP_SIGNALS[] = {
    {SIGINT, "SIGINT"},       {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"},   {SIGQUIT, "SIGQUIT"},
    {SIGXCPU, "SIGXCPU"},     {SIGUSR1, "SIGUSR1"}, {SIGUSR2, "SIGUSR2"}, {SIGALRM, "SIGALRM"},
    {SIGVTALRM, "SIGVTALRM"}, {SIGPROF, "SIGPROF"},
#ifdef SIGPOLL
    {SIGPOLL, "SIGPOLL"},
#endif
#ifdef SIGPWR
    {SIGPWR, "SIGPWR"},
#endif
#ifdef SIGSTKFLT
    {SIGSTKFLT, "SIGSTKFLT"},
#endif
};

const char* NameSignal(int iSignal)
{
    for (const StopSignal& stop : STOP_SIGNALS)
    {
        if (stop.iSignal == iSignal)
        {
            return stop.szName;
        }
    }
    return "a real-time signal";
}

// SA_RESETHAND has put the default action back by now, and every signal
// stays blocked until the handler returns: raised again, this one then ends
// the process as it would have without us, with the status a shell expects.
void HandleStopSignal(int iSignal)
{
    int iSavedErrno = errno;
    if (s_pfnOnInterrupt != nullptr)
    {
        s_pfnOnInterrupt(NameSignal(iSignal));
    }
    (void)raise(iSignal);
    errno = iSavedErrno;
}

void CatchUnlessIgnored(int iSignal)
{
    struct sigaction saOld;
    if (sigaction(iSignal, nullptr, &saOld) != 0 || saOld.sa_handler == SIG_IGN)
    {
        return;
    }
    struct sigaction sa = {};
    sa.sa_handler = HandleStopSignal;
    // One stop at a time: a second signal waits, and finds the process gone.
    sigfillset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND;
    (void)sigaction(iSignal, &sa, nullptr);
}

} // namespace

PlatformFileCalls g_platformFileCalls = {
    CreateNewFilePosix, CheckReplaceablePosix, ReplaceFilePosix,
    RemoveFilePosix,    OpenInputFilePosix,    WriteBlockPosix,
};

const char PLATFORM_TEXT_LINE_END[] = "\n";

void PlatformCatchInterrupts(void (*pfnOnInterrupt)(const char*))
{
    s_pfnOnInterrupt = pfnOnInterrupt;
    for (const StopSignal& stop : STOP_SIGNALS)
    {
        CatchUnlessIgnored(stop.iSignal);
    }
#if defined(SIGRTMIN) && defined(SIGRTMAX)
    for (int iSignal = SIGRTMIN; iSignal <= SIGRTMAX; iSignal++)
    {
        CatchUnlessIgnored(iSignal);
    }
#endif
    // A write past "ulimit -f" then fails with EFBIG, and the new file is
    // removed as on a full disk, instead of the process being killed with
    // the file left behind.
    (void)signal(SIGXFSZ, SIG_IGN);
}

void PlatformWriteStandardError(const char* pb, size_t cb)
{
    while (cb > 0)
    {
        ssize_t cbWritten = write(STDERR_FILENO, pb, cb);
        if (cbWritten < 0 && errno == EINTR)
        {
            continue;
        }
        if (cbWritten <= 0)
        {
            return;
        }
        pb += cbWritten;
        cb -= (size_t)cbWritten;
    }
}

void PlatformPrepareStandardStreams(void)
{
    // Descriptors are handed out lowest first, so opening the null device
    // fills the first closed one; the loop goes upwards for that reason.
    for (int fd = 0; fd <= 2; fd++)
    {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
        {
            continue;
        }
        int fdNull = OpenRetryingOnSignal("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
        if (fdNull >= 0 && fdNull != fd)
        {
            (void)dup2(fdNull, fd);
            (void)close(fdNull);
        }
    }
    (void)signal(SIGPIPE, SIG_IGN);
}

unsigned long PlatformGetProcessId(void)
{
    return (unsigned long)getpid();
}
