// The file services in POSIX terms: open with O_EXCL, fchown and fchmod,
// rename, link, unlink, sigaction.
#include "../Platform.h"
#include "RetryOnSignal.h"

#include <cerrno>
#include <csignal>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ossupport
{
namespace platform
{

namespace
{

int OpenRetryingOnSignal(const char* szPath, int fFlags, mode_t mode)
{
    return RetryOnSignal([&] { return open(szPath, fFlags, mode); });
}

// The earlier file's owner and group where the user may give them, then its
// permission bits. Set-user-ID, set-group-ID and sticky bits are left out:
// they belong to programs and folders, not to data. Under another group,
// the group's bits are cut to what everyone had, as the new group's members
// may not have been the earlier group's.
void TakePermissionsOf(int fd, const struct stat* pstLike)
{
    // EPERM for a user who may not give the file away: it stays the user's.
    if (fchown(fd, pstLike->st_uid, pstLike->st_gid) != 0)
    {
        // The group alone, where the user belongs to it; failing that the
        // file stays the user's and the user's group's, as a new file is.
        int iGroupOnly = fchown(fd, (uid_t)-1, pstLike->st_gid);
        (void)iGroupOnly;
    }
    mode_t mode = pstLike->st_mode & 0777;
    struct stat stNew;
    if (fstat(fd, &stNew) != 0 || stNew.st_gid != pstLike->st_gid)
    {
        mode &= ~(mode_t)070 | ((mode & 07) << 3);
    }
    (void)fchmod(fd, mode);
}

// O_NOFOLLOW with O_EXCL: a link planted under the name makes the create
// fail instead of writing where the link points. 0666 less the umask is what
// fopen gives a new file; one that takes an earlier file's permissions is
// created readable by its user alone until it has them.
// Text and bytes are the same here.
FILE* CreateNewFilePosix(const char* szPath, const char* szLikePath, bool)
{
    struct stat stLike;
    bool bLike = szLikePath != nullptr && stat(szLikePath, &stLike) == 0 && S_ISREG(stLike.st_mode);
    int fd = OpenRetryingOnSignal(szPath, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                  bLike ? 0600 : 0666);
    if (fd < 0)
    {
        return nullptr;
    }
    if (bLike)
    {
        TakePermissionsOf(fd, &stLike);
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

PlatformReplaceCheck ClassifyEntry(const char* szPath, const struct stat* pst)
{
    if (S_ISLNK(pst->st_mode))
    {
        // A link is replaced by the rename, whatever it points to, unless a
        // directory: the name then stands for a folder to the user.
        struct stat stTarget;
        bool bToDirectory = stat(szPath, &stTarget) == 0 && S_ISDIR(stTarget.st_mode);
        return bToDirectory ? PLATFORM_REPLACE_DIRECTORY : PLATFORM_REPLACEABLE;
    }
    if (S_ISDIR(pst->st_mode))
    {
        return PLATFORM_REPLACE_DIRECTORY;
    }
    if (S_ISFIFO(pst->st_mode))
    {
        return PLATFORM_REPLACE_FIFO;
    }
    if (S_ISCHR(pst->st_mode) || S_ISBLK(pst->st_mode))
    {
        return PLATFORM_REPLACE_DEVICE;
    }
    if (S_ISSOCK(pst->st_mode))
    {
        return PLATFORM_REPLACE_SOCKET;
    }
    return PLATFORM_REPLACEABLE;
}

// What the create of the new file and the rename over the old one will
// need, asked before either: a folder the user may write in, and in a
// sticky folder, the file's or the folder's ownership (root needs neither).
// A file the user could not have written to is kept, as a plain create
// would have kept it.
PlatformReplaceCheck CheckReplaceablePosix(const char* szPath, const char* szFolder)
{
    struct stat st;
    bool bExists = lstat(szPath, &st) == 0;
    if (!bExists && errno != ENOENT)
    {
        return PLATFORM_REPLACE_DENIED;
    }
    PlatformReplaceCheck check = bExists ? ClassifyEntry(szPath, &st) : PLATFORM_REPLACEABLE;
    if (check != PLATFORM_REPLACEABLE)
    {
        return check;
    }
    if (faccessat(AT_FDCWD, szFolder, W_OK | X_OK, AT_EACCESS) != 0)
    {
        return PLATFORM_REPLACE_FOLDER_DENIED;
    }
    if (!bExists)
    {
        return PLATFORM_REPLACEABLE;
    }
    struct stat stFolder;
    uid_t uid = geteuid();
    if (stat(szFolder, &stFolder) == 0 && (stFolder.st_mode & S_ISVTX) != 0 && uid != 0 &&
        st.st_uid != uid && stFolder.st_uid != uid)
    {
        return PLATFORM_REPLACE_STICKY_FOLDER;
    }
    if (!S_ISLNK(st.st_mode) && faccessat(AT_FDCWD, szPath, W_OK, AT_EACCESS) != 0)
    {
        return PLATFORM_REPLACE_DENIED;
    }
    return PLATFORM_REPLACEABLE;
}

bool ReplaceFilePosix(const char* szFrom, const char* szTo)
{
    return rename(szFrom, szTo) == 0;
}

// Linux refuses to replace in the rename itself; elsewhere, and on the file
// systems that do not know that rename, a second name made with link, which
// never replaces, and the first one removed.
bool MoveFileNoReplacePosix(const char* szFrom, const char* szTo)
{
#if defined(__linux__) && defined(RENAME_NOREPLACE)
    if (renameat2(AT_FDCWD, szFrom, AT_FDCWD, szTo, RENAME_NOREPLACE) == 0)
    {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS)
    {
        return false;
    }
#endif
    if (link(szFrom, szTo) != 0)
    {
        return false;
    }
    (void)unlink(szFrom);
    return true;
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
bool SyncFilePosix(FILE* pFile)
{
    return RetryOnSignal([&] { return fsync(fileno(pFile)); }) == 0;
}

// The blocks go to a new file that is synced before it takes its name
// (CloseReplacementFile): on Linux the disk is given each block as soon as it
// is written, so that the sync at the end waits for the last ones only
// instead of the whole file. Only a hint: a pipe, or a system that does not
// take it, writes as before.
void StartWritingBack(FILE* pFile)
{
#if defined(__linux__)
    int iSaved = errno;
    (void)sync_file_range(fileno(pFile), 0, 0, SYNC_FILE_RANGE_WRITE);
    errno = iSaved;
#else
    (void)pFile;
#endif
}

bool WriteBlockPosix(FILE* pFile, const void* pv, size_t cb)
{
    if (fwrite(pv, 1, cb, pFile) != cb)
    {
        return false;
    }
    StartWritingBack(pFile);
    return true;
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

const PlatformFileCalls DEFAULT_FILE_CALLS = {
    CreateNewFilePosix, CheckReplaceablePosix, ReplaceFilePosix, MoveFileNoReplacePosix,
    RemoveFilePosix,    OpenInputFilePosix,    WriteBlockPosix,  SyncFilePosix,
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
        ssize_t cbWritten = RetryOnSignal([&] { return write(STDERR_FILENO, pb, cb); });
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

bool PlatformLastErrorIsNameTaken(void)
{
    return errno == EEXIST;
}

// The target's own entry, not what a link there points to: the rename
// replaces the entry. Several names of one file are told apart by their
// folders' real paths.
bool PlatformTargetIsInput(FILE* pInput, const char* szInputPath, const char* szTargetPath)
{
    struct stat stInput;
    struct stat stTarget;
    if (fstat(fileno(pInput), &stInput) != 0 || lstat(szTargetPath, &stTarget) != 0 ||
        stInput.st_dev != stTarget.st_dev || stInput.st_ino != stTarget.st_ino)
    {
        return false;
    }
    if (stTarget.st_nlink <= 1 || szInputPath == nullptr)
    {
        return stTarget.st_nlink <= 1;
    }
    // The target's folder, "." for none, and its name.
    char szFolder[PATH_MAX];
    const char* pchSlash = strrchr(szTargetPath, '/');
    const char* szName = pchSlash != nullptr ? pchSlash + 1 : szTargetPath;
    int cchFolder = pchSlash != nullptr ? int(pchSlash - szTargetPath) + 1 : 0;
    snprintf(szFolder, sizeof(szFolder), "%.*s", cchFolder, szTargetPath);
    char szInputReal[PATH_MAX];
    char szFolderReal[PATH_MAX];
    char szTargetReal[2 * PATH_MAX];
    if (realpath(szInputPath, szInputReal) == nullptr ||
        realpath(cchFolder > 0 ? szFolder : ".", szFolderReal) == nullptr)
    {
        return true; // cannot tell the names apart: the log's must not be risked
    }
    size_t cchFolderReal = strlen(szFolderReal);
    const char* szSeparator =
        cchFolderReal > 0 && szFolderReal[cchFolderReal - 1] == '/' ? "" : "/";
    snprintf(szTargetReal, sizeof(szTargetReal), "%s%s%s", szFolderReal, szSeparator, szName);
    return strcmp(szTargetReal, szInputReal) == 0;
}

} // namespace platform
} // namespace ossupport
