#include "OSFiles.h"

#include <atomic>
#include <cstring>

#include "OSCore.h"
#include "platform/Platform.h"

namespace
{

// The new file that a stop request must remove. The request arrives in a
// signal handler or on the console's control thread, so the name lives in
// static storage and its state changes only through one atomic.
enum
{
    PENDING_NONE,      // no new file, or one that is no longer ours to remove
    PENDING_WRITING,   // being written: a stop request removes it
    PENDING_COMMITTING // being put in place: a stop request leaves it
};
static_assert(ATOMIC_INT_LOCK_FREE == 2, "the stop handler needs a lock-free state");
std::atomic<int> s_iPendingState{PENDING_NONE};
char s_szPendingPath[REPLACEMENT_PATH_SIZE];
bool s_bInterruptsCaught = false;

void RemovePendingOnInterrupt(void)
{
    int iExpected = PENDING_WRITING;
    if (s_iPendingState.compare_exchange_strong(iExpected, PENDING_NONE))
    {
        (void)g_platformFileCalls.pfnRemoveFile(s_szPendingPath);
    }
}

void WatchPending(const char* szPath)
{
    s_iPendingState.store(PENDING_NONE);
    snprintf(s_szPendingPath, sizeof(s_szPendingPath), "%s", szPath);
    s_iPendingState.store(PENDING_WRITING);
    if (!s_bInterruptsCaught)
    {
        PlatformCatchInterrupts(RemovePendingOnInterrupt);
        s_bInterruptsCaught = true;
    }
}

// False when a stop request took the file first.
bool StopWatching(int iNextState)
{
    int iExpected = PENDING_WRITING;
    return s_iPendingState.compare_exchange_strong(iExpected, iNextState);
}

void KeepLastError(FileReplacement* pReplacement)
{
    (void)GetLastErrorMsg(pReplacement->szError, (int)sizeof(pReplacement->szError));
}

bool CloseWrittenFile(FILE* pFile)
{
    // A write that failed earlier leaves the stream in error even when the
    // close itself succeeds.
    bool bWritten = fflush(pFile) == 0 && ferror(pFile) == 0;
    bool bClosed = fclose(pFile) == 0;
    return bWritten && bClosed;
}

// Stale new files of stopped runs may hold the first names tried.
const int NEW_NAME_TRIES = 10;
// Within every system's limit on a path and on one name in it, Windows'
// MAX_PATH being the smallest.
const size_t NEW_PATH_MAX = 255;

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
    const char* szName = szTargetPath + strlen(szTargetPath);
    while (szName > szTargetPath && szName[-1] != '/' && szName[-1] != '\\')
    {
        szName--;
    }
    cch = snprintf(szNewPath, REPLACEMENT_PATH_SIZE, "%.*s%s.incomplete",
                   (int)(szName - szTargetPath), szTargetPath, szTag);
    return cch > 0 && (size_t)cch <= NEW_PATH_MAX;
}

} // namespace

const char* TextFileLineEnd(void)
{
    return PLATFORM_TEXT_LINE_END;
}

int BeginFileReplacement(FileReplacement* pReplacement, const char* szTargetPath,
                         FileContent content)
{
    memset(pReplacement, 0, sizeof(*pReplacement));
    snprintf(pReplacement->szTargetPath, sizeof(pReplacement->szTargetPath), "%s", szTargetPath);
    if (!g_platformFileCalls.pfnCheckReplaceable(szTargetPath))
    {
        KeepLastError(pReplacement);
        return RESULT_FAILURE;
    }
    for (int iTry = 0; iTry < NEW_NAME_TRIES; iTry++)
    {
        if (!FormatNewName(pReplacement->szNewPath, szTargetPath, iTry))
        {
            snprintf(pReplacement->szError, sizeof(pReplacement->szError), "%s",
                     ResultMessages[RESULT_NAME_TOO_LONG]);
            return RESULT_FAILURE;
        }
        // Watched before it exists: a stop request right after the create
        // must find its name.
        WatchPending(pReplacement->szNewPath);
        pReplacement->pFile = g_platformFileCalls.pfnCreateNewFile(pReplacement->szNewPath,
                                                                   content == FILE_CONTENT_TEXT);
        if (pReplacement->pFile != nullptr)
        {
            return RESULT_SUCCESS;
        }
        KeepLastError(pReplacement);
        (void)StopWatching(PENDING_NONE);
    }
    return RESULT_FAILURE;
}

ReplacementOutcome CloseReplacementFile(FileReplacement* pReplacement)
{
    bool bWritten = CloseWrittenFile(pReplacement->pFile);
    pReplacement->pFile = nullptr;
    if (bWritten)
    {
        return REPLACEMENT_DONE;
    }
    KeepLastError(pReplacement);
    if (!StopWatching(PENDING_NONE))
    {
        return REPLACEMENT_INTERRUPTED;
    }
    (void)g_platformFileCalls.pfnRemoveFile(pReplacement->szNewPath);
    return REPLACEMENT_WRITE_FAILED;
}

ReplacementOutcome CommitFileReplacement(FileReplacement* pReplacement)
{
    if (!StopWatching(PENDING_COMMITTING))
    {
        return REPLACEMENT_INTERRUPTED;
    }
    bool bMoved =
        g_platformFileCalls.pfnReplaceFile(pReplacement->szNewPath, pReplacement->szTargetPath);
    if (!bMoved)
    {
        KeepLastError(pReplacement);
        (void)g_platformFileCalls.pfnRemoveFile(pReplacement->szNewPath);
    }
    s_iPendingState.store(PENDING_NONE);
    return bMoved ? REPLACEMENT_DONE : REPLACEMENT_MOVE_FAILED;
}

void AbandonFileReplacement(FileReplacement* pReplacement)
{
    if (pReplacement->pFile != nullptr)
    {
        (void)fclose(pReplacement->pFile);
        pReplacement->pFile = nullptr;
    }
    if (StopWatching(PENDING_NONE))
    {
        (void)g_platformFileCalls.pfnRemoveFile(pReplacement->szNewPath);
    }
}

FILE* OpenInputFile(const char* szPath, const char* szMode)
{
    if (g_platformFileCalls.pfnIsDirectory(szPath))
    {
        return nullptr;
    }
    return fopen(szPath, szMode);
}

void PrepareStandardStreams(void)
{
    PlatformPrepareStandardStreams();
}
