#include "OSFiles.h"

#include <atomic>
#include <cstring>

#include "OSCore.h"
#include "platform/Platform.h"

using namespace ossupport::platform;

namespace
{

// The new file that a stop request must remove. The request arrives in a
// signal handler or on the console's control thread, so the name lives in
// static storage and its state changes only through one atomic.
enum
{
    PENDING_NONE,       // no new file, or one that is no longer ours to remove
    PENDING_WRITING,    // being written: a stop request removes it
    PENDING_COMMITTING, // being put in place: a stop request leaves it
    PENDING_KEEPING     // incomplete, being kept beside the target: left too
};
static_assert(ATOMIC_INT_LOCK_FREE == 2, "the stop handler needs a lock-free state");
std::atomic<int> s_iPendingState{PENDING_NONE};
char s_szPendingPath[REPLACEMENT_PATH_SIZE];
char s_szPendingTarget[REPLACEMENT_PATH_SIZE];
bool s_bInterruptsCaught = false;

// The first failed block write of one stream, whose reason the calls after
// it would overwrite: kept until that stream is closed.
FILE* s_pBlockFailedFile = nullptr;
unsigned long s_ulBlockError = 0;

// The line a stop writes on standard error, when the program asked for one:
// made in the handler from texts prepared before, with no call that could
// take a lock.
char s_szStopNoteName[64];
std::atomic<bool> s_bStopNotes{false};
char s_acStopNote[2 * REPLACEMENT_PATH_SIZE + 256];

// Room is kept for a line end of up to two characters, which goes last.
size_t AppendToStopNote(size_t cch, const char* szText, size_t cchRoom = sizeof(s_acStopNote) - 2)
{
    while (*szText != '\0' && cch < cchRoom)
    {
        s_acStopNote[cch++] = *szText++;
    }
    return cch;
}

// iState is the new file's state as the stop found it.
void WriteStopNote(const char* szRequest, int iState, bool bRemoved)
{
    size_t cch = AppendToStopNote(0, s_szStopNoteName);
    cch = AppendToStopNote(cch, ": stopped by ");
    cch = AppendToStopNote(cch, szRequest);
    if (iState == PENDING_WRITING)
    {
        cch = AppendToStopNote(cch, bRemoved ? ": the new output was removed, " : ": ");
        cch = AppendToStopNote(cch, s_szPendingTarget);
        cch = AppendToStopNote(cch, " left as it was");
        // Or not yet created: the stop may come as it is.
        if (!bRemoved)
        {
            cch = AppendToStopNote(cch, "; ");
            cch = AppendToStopNote(cch, s_szPendingPath);
            cch = AppendToStopNote(cch, " may be left behind");
        }
    }
    else if (iState == PENDING_COMMITTING)
    {
        cch = AppendToStopNote(cch, " as the complete output was put in place: ");
        cch = AppendToStopNote(cch, s_szPendingTarget);
        cch = AppendToStopNote(cch, " holds it, or else ");
        cch = AppendToStopNote(cch, s_szPendingPath);
        cch = AppendToStopNote(cch, " does");
    }
    else if (iState == PENDING_KEEPING)
    {
        cch = AppendToStopNote(cch, " as what was converted was kept beside ");
        cch = AppendToStopNote(cch, s_szPendingTarget);
        cch = AppendToStopNote(cch, ", which was left as it was: ");
        cch = AppendToStopNote(cch, s_szPendingPath);
        cch = AppendToStopNote(cch, " holds it, or a .partial name beside it");
    }
    else
    {
        cch = AppendToStopNote(cch, ": no unfinished output left");
    }
    cch = AppendToStopNote(cch, PLATFORM_TEXT_LINE_END, sizeof(s_acStopNote));
    PlatformWriteStandardError(s_acStopNote, cch);
}

void RemovePendingOnInterrupt(const char* szRequest)
{
    int iState = PENDING_WRITING;
    bool bRemoved = false;
    if (s_iPendingState.compare_exchange_strong(iState, PENDING_NONE))
    {
        bRemoved = g_platformCalls.pfnRemoveFile(s_szPendingPath);
    }
    if (s_bStopNotes)
    {
        WriteStopNote(szRequest, iState, bRemoved);
    }
}

void CatchInterrupts(void)
{
    if (!s_bInterruptsCaught)
    {
        PlatformCatchInterrupts(RemovePendingOnInterrupt);
        s_bInterruptsCaught = true;
    }
}

void WatchPending(const FileReplacement* pReplacement)
{
    // A failure of a stream closed without a replacement's close is no
    // business of the new one, whatever its address.
    s_pBlockFailedFile = nullptr;
    s_iPendingState.store(PENDING_NONE);
    snprintf(s_szPendingPath, sizeof(s_szPendingPath), "%s", pReplacement->szNewPath);
    snprintf(s_szPendingTarget, sizeof(s_szPendingTarget), "%s", pReplacement->szTargetPath);
    s_iPendingState.store(PENDING_WRITING);
    CatchInterrupts();
}

// False when a stop request took the file first.
bool StopWatching(int iNextState)
{
    int iExpected = PENDING_WRITING;
    return s_iPendingState.compare_exchange_strong(iExpected, iNextState);
}

// The system's text for the last error, or nothing where it has none.
void TakeLastErrorText(char* szBuf, int cbBuf)
{
    if (GetLastErrorMsg(szBuf, cbBuf) == nullptr)
    {
        szBuf[0] = '\0';
    }
}

// The system's reason for the failure of a call on szPath.
void KeepLastError(FileReplacement* pReplacement, const char* szPath)
{
    snprintf(pReplacement->szFailedPath, sizeof(pReplacement->szFailedPath), "%s", szPath);
    TakeLastErrorText(pReplacement->szError, (int)sizeof(pReplacement->szError));
}

void KeepReason(FileReplacement* pReplacement, const char* szPath, const char* szReason)
{
    snprintf(pReplacement->szFailedPath, sizeof(pReplacement->szFailedPath), "%s", szPath);
    snprintf(pReplacement->szError, sizeof(pReplacement->szError), "%s", szReason);
}

bool ForgetBlockFailure(FILE* pFile)
{
    bool bFailed = pFile == s_pBlockFailedFile;
    if (bFailed)
    {
        s_pBlockFailedFile = nullptr;
    }
    return bFailed;
}

// The reason of the first failure is kept, taken where it happened: the
// close after a failed flush, for one, may change the last error.
bool CloseWrittenFile(FileReplacement* pReplacement)
{
    FILE* pFile = pReplacement->pFile;
    bool bWritten = true;
    if (ForgetBlockFailure(pFile))
    {
        PlatformSetLastError(s_ulBlockError);
        KeepLastError(pReplacement, pReplacement->szNewPath);
        bWritten = false;
    }
    // A write that failed earlier leaves the stream in error even when the
    // close itself succeeds.
    else if (g_platformCalls.pfnFlushStream(pFile) != 0 || ferror(pFile) != 0)
    {
        KeepLastError(pReplacement, pReplacement->szNewPath);
        bWritten = false;
    }
    // On the disk before it may take the old file's name: some file systems
    // write a renamed file's data late, and a crash in between would leave
    // the name with an empty or cut file where a good one stood.
    else if (!g_platformCalls.pfnSyncFile(pFile))
    {
        KeepLastError(pReplacement, pReplacement->szNewPath);
        bWritten = false;
    }
    bool bClosed = g_platformCalls.pfnCloseStream(pFile) == 0;
    if (bWritten && !bClosed)
    {
        KeepLastError(pReplacement, pReplacement->szNewPath);
    }
    return bWritten && bClosed;
}

// Stale new files of stopped runs may hold the first names tried, and the
// partial results of earlier runs theirs.
const int NEW_NAME_TRIES = 10;
const int PARTIAL_NAME_TRIES = 10;
// Within every system's limit on a path and on one name in it, Windows'
// MAX_PATH being the smallest.
const size_t NEW_PATH_MAX = 255;

const char* FindFileName(const char* szPath)
{
    const char* szName = szPath + strlen(szPath);
    while (szName > szPath && szName[-1] != '/' && szName[-1] != '\\')
    {
        szName--;
    }
    return szName;
}

// "." for a bare name, otherwise the folder with its closing separator.
void FormatFolderOf(char* szFolder, const char* szPath)
{
    const char* szName = FindFileName(szPath);
    if (szName == szPath)
    {
        snprintf(szFolder, REPLACEMENT_PATH_SIZE, ".");
    }
    else
    {
        snprintf(szFolder, REPLACEMENT_PATH_SIZE, "%.*s", (int)(szName - szPath), szPath);
    }
}

// "<target>.partial" says what the file holds, where the user looks for the
// target; the numbered names keep the partial results of earlier runs.
bool FormatPartialName(char* szPartialPath, const char* szTargetPath, int iTry)
{
    int cch = iTry == 0 ? snprintf(szPartialPath, REPLACEMENT_PATH_SIZE, "%s.partial", szTargetPath)
                        : snprintf(szPartialPath, REPLACEMENT_PATH_SIZE, "%s.%d.partial",
                                   szTargetPath, iTry);
    return cch > 0 && (size_t)cch <= NEW_PATH_MAX;
}

// "<target>.<pid>.incomplete" says what the file is and whose it is; beside a
// target whose path is already close to the limit, "<pid>.incomplete" in the
// same folder has to do.
bool FormatNewName(char* szNewPath, const char* szTargetPath, int iTry)
{
    char szTag[32];
    unsigned long ulPid = PlatformGetProcessId();
    if (iTry == 0)
    {
        snprintf(szTag, sizeof(szTag), "%lu", ulPid);
    }
    else
    {
        snprintf(szTag, sizeof(szTag), "%lu-%d", ulPid, iTry);
    }
    int cch = snprintf(szNewPath, REPLACEMENT_PATH_SIZE, "%s.%s.incomplete", szTargetPath, szTag);
    if (cch > 0 && (size_t)cch <= NEW_PATH_MAX)
    {
        return true;
    }
    const char* szName = FindFileName(szTargetPath);
    cch = snprintf(szNewPath, REPLACEMENT_PATH_SIZE, "%.*s%s.incomplete",
                   (int)(szName - szTargetPath), szTargetPath, szTag);
    return cch > 0 && (size_t)cch <= NEW_PATH_MAX;
}

} // namespace

const char* TextFileLineEnd(void)
{
    return PLATFORM_TEXT_LINE_END;
}

namespace
{

// False, with the reason kept, when nothing may take the target's place.
bool ExplainReplaceCheck(FileReplacement* pReplacement, PlatformReplaceCheck check,
                         const char* szFolder)
{
    const char* szTarget = pReplacement->szTargetPath;
    char szSystem[REPLACEMENT_ERROR_SIZE];
    switch (check)
    {
    case PLATFORM_REPLACEABLE:
        return true;
    case PLATFORM_REPLACE_DIRECTORY:
        KeepReason(pReplacement, szTarget, "a directory stands under this name. ");
        break;
    case PLATFORM_REPLACE_FIFO:
        KeepReason(pReplacement, szTarget,
                   "a FIFO (named pipe) stands under this name; it is left as it is. ");
        break;
    case PLATFORM_REPLACE_DEVICE:
        KeepReason(pReplacement, szTarget,
                   "a device stands under this name; it is left as it is. ");
        break;
    case PLATFORM_REPLACE_SOCKET:
        KeepReason(pReplacement, szTarget,
                   "a socket stands under this name; it is left as it is. ");
        break;
    case PLATFORM_REPLACE_STICKY_FOLDER:
        snprintf(szSystem, sizeof(szSystem),
                 "in this shared (sticky) folder only the owner of %.128s, the folder's owner or "
                 "root may replace it. ",
                 FindFileName(szTarget));
        KeepReason(pReplacement, szFolder, szSystem);
        break;
    case PLATFORM_REPLACE_FOLDER_DENIED:
    {
        // Room left for the words before it; the system's texts are short.
        char szWhy[REPLACEMENT_ERROR_SIZE - 64];
        TakeLastErrorText(szWhy, (int)sizeof(szWhy));
        snprintf(szSystem, sizeof(szSystem), "no file may be created or removed in this folder: %s",
                 szWhy);
        KeepReason(pReplacement, szFolder, szSystem);
        break;
    }
    case PLATFORM_REPLACE_DENIED:
        KeepLastError(pReplacement, szTarget);
        break;
    }
    return false;
}

// Every name tried held a file: what the user can do about it. Names in a
// reason are cut to fit it; the failed path gives the name in full.
void ExplainNamesTaken(FileReplacement* pReplacement)
{
    char szFirst[REPLACEMENT_PATH_SIZE];
    (void)FormatNewName(szFirst, pReplacement->szTargetPath, 0);
    snprintf(pReplacement->szError, sizeof(pReplacement->szError),
             "this name and the %d tried before it, from %.128s on, are taken, probably by new "
             "files that stopped runs left behind: remove them. ",
             NEW_NAME_TRIES - 1, FindFileName(szFirst));
}

} // namespace

int BeginFileReplacement(FileReplacement* pReplacement, const char* szTargetPath,
                         FileContent content)
{
    memset(pReplacement, 0, sizeof(*pReplacement));
    snprintf(pReplacement->szTargetPath, sizeof(pReplacement->szTargetPath), "%s", szTargetPath);
    char szFolder[REPLACEMENT_PATH_SIZE];
    FormatFolderOf(szFolder, szTargetPath);
    if (!ExplainReplaceCheck(pReplacement,
                             g_platformCalls.pfnCheckReplaceable(szTargetPath, szFolder), szFolder))
    {
        return RESULT_FAILURE;
    }
    for (int iTry = 0; iTry < NEW_NAME_TRIES; iTry++)
    {
        if (!FormatNewName(pReplacement->szNewPath, szTargetPath, iTry))
        {
            KeepReason(pReplacement, szTargetPath, ResultMessages[RESULT_NAME_TOO_LONG]);
            return RESULT_FAILURE;
        }
        // Watched before it exists: a stop request right after the create
        // must find its name.
        WatchPending(pReplacement);
        pReplacement->pFile = g_platformCalls.pfnCreateNewFile(
            pReplacement->szNewPath, szTargetPath, content == FILE_CONTENT_TEXT);
        if (pReplacement->pFile != nullptr)
        {
            return RESULT_SUCCESS;
        }
        // At once: a name that was taken holds another's file, which a stop
        // request must not remove. The swap leaves the last error as it is.
        (void)StopWatching(PENDING_NONE);
        bool bTaken = PlatformLastErrorIsNameTaken();
        KeepLastError(pReplacement, pReplacement->szNewPath);
        if (!bTaken)
        {
            return RESULT_FAILURE;
        }
    }
    ExplainNamesTaken(pReplacement);
    return RESULT_FAILURE;
}

bool WriteFileBlock(FILE* pFile, const void* pv, size_t cb)
{
    if (g_platformCalls.pfnWriteBlock(pFile, pv, cb))
    {
        return true;
    }
    if (s_pBlockFailedFile != pFile)
    {
        s_ulBlockError = PlatformGetLastError();
        s_pBlockFailedFile = pFile;
    }
    return false;
}

ReplacementOutcome CloseReplacementFile(FileReplacement* pReplacement)
{
    bool bWritten = CloseWrittenFile(pReplacement);
    pReplacement->pFile = nullptr;
    if (bWritten)
    {
        return REPLACEMENT_DONE;
    }
    if (!StopWatching(PENDING_NONE))
    {
        return REPLACEMENT_INTERRUPTED;
    }
    (void)g_platformCalls.pfnRemoveFile(pReplacement->szNewPath);
    return REPLACEMENT_WRITE_FAILED;
}

ReplacementOutcome CommitFileReplacement(FileReplacement* pReplacement)
{
    if (!StopWatching(PENDING_COMMITTING))
    {
        return REPLACEMENT_INTERRUPTED;
    }
    bool bMoved =
        g_platformCalls.pfnReplaceFile(pReplacement->szNewPath, pReplacement->szTargetPath);
    if (!bMoved)
    {
        KeepLastError(pReplacement, pReplacement->szNewPath);
        (void)g_platformCalls.pfnRemoveFile(pReplacement->szNewPath);
    }
    s_iPendingState.store(PENDING_NONE);
    return bMoved ? REPLACEMENT_DONE : REPLACEMENT_MOVE_FAILED;
}

ReplacementOutcome CommitPartialReplacement(FileReplacement* pReplacement)
{
    if (!StopWatching(PENDING_KEEPING))
    {
        return REPLACEMENT_INTERRUPTED;
    }
    ReplacementOutcome outcome = REPLACEMENT_DONE;
    if (!g_platformCalls.pfnMoveFileNoReplace(pReplacement->szNewPath, pReplacement->szTargetPath))
    {
        outcome = REPLACEMENT_KEPT_BESIDE;
        bool bTaken = PlatformLastErrorIsNameTaken();
        KeepLastError(pReplacement, pReplacement->szTargetPath);
        char szPartialPath[REPLACEMENT_PATH_SIZE];
        for (int iTry = 0; bTaken && iTry < PARTIAL_NAME_TRIES; iTry++)
        {
            if (!FormatPartialName(szPartialPath, pReplacement->szTargetPath, iTry))
            {
                break;
            }
            if (g_platformCalls.pfnMoveFileNoReplace(pReplacement->szNewPath, szPartialPath))
            {
                snprintf(pReplacement->szNewPath, sizeof(pReplacement->szNewPath), "%s",
                         szPartialPath);
                break;
            }
            bTaken = PlatformLastErrorIsNameTaken();
            KeepLastError(pReplacement, szPartialPath);
        }
    }
    s_iPendingState.store(PENDING_NONE);
    return outcome;
}

void AbandonFileReplacement(FileReplacement* pReplacement)
{
    if (pReplacement->pFile != nullptr)
    {
        (void)ForgetBlockFailure(pReplacement->pFile);
        (void)g_platformCalls.pfnCloseStream(pReplacement->pFile);
        pReplacement->pFile = nullptr;
    }
    if (StopWatching(PENDING_NONE))
    {
        (void)g_platformCalls.pfnRemoveFile(pReplacement->szNewPath);
    }
}

bool TargetIsInputFile(FILE* pInput, const char* szInputPath, const char* szTargetPath)
{
    return PlatformTargetIsInput(pInput, szInputPath, szTargetPath);
}

FILE* OpenInputFile(const char* szPath, char szError[INPUT_ERROR_SIZE])
{
    PlatformOpenRefusal refusal = PLATFORM_OPEN_FAILED;
    FILE* pFile = g_platformCalls.pfnOpenInputFile(szPath, &refusal);
    if (pFile != nullptr)
    {
        szError[0] = '\0';
        return pFile;
    }
    // The system has no word for these, or a misleading one ("Access
    // denied" for a directory on Windows): the same text on every system.
    switch (refusal)
    {
    case PLATFORM_OPEN_DIRECTORY:
        snprintf(szError, INPUT_ERROR_SIZE, "Is a directory, not a file. ");
        break;
    case PLATFORM_OPEN_DEVICE:
        snprintf(szError, INPUT_ERROR_SIZE, "Is a device, not a file or a pipe. ");
        break;
    case PLATFORM_OPEN_SOCKET:
        snprintf(szError, INPUT_ERROR_SIZE, "Is a socket, not a file or a pipe. ");
        break;
    case PLATFORM_OPEN_FAILED:
        TakeLastErrorText(szError, INPUT_ERROR_SIZE);
        break;
    }
    return nullptr;
}

void NoteStopsOnStandardError(const char* szProgramName)
{
    snprintf(s_szStopNoteName, sizeof(s_szStopNoteName), "%s", szProgramName);
    s_bStopNotes = true;
    CatchInterrupts();
}

void PrepareStandardStreams(void)
{
    PlatformPrepareStandardStreams();
}
