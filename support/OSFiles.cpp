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

bool FormatNewName(char* szNewPath, const char* szTargetPath, int iTry)
{
    unsigned long ulPid = PlatformGetProcessId();
    int cch = iTry == 0 ? snprintf(szNewPath, REPLACEMENT_PATH_SIZE, "%s.%lu.incomplete",
                                   szTargetPath, ulPid)
                        : snprintf(szNewPath, REPLACEMENT_PATH_SIZE, "%s.%lu-%d.incomplete",
                                   szTargetPath, ulPid, iTry);
    return cch > 0 && cch < REPLACEMENT_PATH_SIZE;
}

} // namespace

int BeginFileReplacement(FileReplacement* pReplacement, const char* szTargetPath)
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
        pReplacement->pFile = g_platformFileCalls.pfnCreateNewTextFile(pReplacement->szNewPath);
        if (pReplacement->pFile != nullptr)
        {
            return RESULT_SUCCESS;
        }
        KeepLastError(pReplacement);
        (void)StopWatching(PENDING_NONE);
    }
    return RESULT_FAILURE;
}

ReplacementOutcome CommitFileReplacement(FileReplacement* pReplacement)
{
    bool bWritten = CloseWrittenFile(pReplacement->pFile);
    pReplacement->pFile = nullptr;
    if (!bWritten)
    {
        KeepLastError(pReplacement);
    }
    if (!StopWatching(bWritten ? PENDING_COMMITTING : PENDING_NONE))
    {
        return REPLACEMENT_INTERRUPTED;
    }
    if (!bWritten)
    {
        (void)g_platformFileCalls.pfnRemoveFile(pReplacement->szNewPath);
        return REPLACEMENT_WRITE_FAILED;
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
