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

bool IsDirectoryPosix(const char* szPath)
{
    struct stat st;
    if (stat(szPath, &st) != 0 || !S_ISDIR(st.st_mode))
    {
        return false;
    }
    errno = EISDIR;
    return true;
}

void (*s_pfnOnInterrupt)(void) = nullptr;

// SA_RESETHAND has put the default action back by now, and the signal stays
// blocked until the handler returns: raised again, it then ends the process
// as it would have without us, with the status a shell expects.
void HandleStopSignal(int iSignal)
{
    int iSavedErrno = errno;
    if (s_pfnOnInterrupt != nullptr)
    {
        s_pfnOnInterrupt();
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
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND;
    (void)sigaction(iSignal, &sa, nullptr);
}

} // namespace

PlatformFileCalls g_platformFileCalls = {
    CreateNewFilePosix, CheckReplaceablePosix, ReplaceFilePosix, RemoveFilePosix, IsDirectoryPosix,
};

const char PLATFORM_TEXT_LINE_END[] = "\n";

void PlatformCatchInterrupts(void (*pfnOnInterrupt)(void))
{
    s_pfnOnInterrupt = pfnOnInterrupt;
    const int aiSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
    for (int iSignal : aiSignals)
    {
        CatchUnlessIgnored(iSignal);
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
