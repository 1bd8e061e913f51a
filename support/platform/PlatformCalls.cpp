// The table of calls, on every system: the runtime's stream and allocator
// calls are the same everywhere, each system's own come from its folder.
#include "Platform.h"

#include <cstdlib>

namespace ossupport
{
namespace platform
{

namespace
{

size_t ReadStream(void* pv, size_t cb, FILE* pFile)
{
    return fread(pv, 1, cb, pFile);
}

size_t WriteStream(const void* pv, size_t cb, FILE* pFile)
{
    return fwrite(pv, 1, cb, pFile);
}

int FlushStream(FILE* pFile)
{
    return fflush(pFile);
}

int CloseStream(FILE* pFile)
{
    return fclose(pFile);
}

void* AllocBlock(size_t cEntries, size_t cbEntry)
{
    return calloc(cEntries, cbEntry);
}

void FreeBlock(void* pBlock)
{
    free(pBlock);
}

// The system's calls are reached through its groups, each a constant of its
// own file: copying the groups into the table would be done when the program
// starts, after any other file's global constructor that converts a log may
// have run. The table below holds only addresses known when linking, so it
// is filled in before any code runs.
FILE* CreateNewFileDefault(const char* szPath, const char* szLikePath, bool bText)
{
    return DEFAULT_FILE_CALLS.pfnCreateNewFile(szPath, szLikePath, bText);
}
PlatformReplaceCheck CheckReplaceableDefault(const char* szPath, const char* szFolder)
{
    return DEFAULT_FILE_CALLS.pfnCheckReplaceable(szPath, szFolder);
}
bool ReplaceFileDefault(const char* szFrom, const char* szTo)
{
    return DEFAULT_FILE_CALLS.pfnReplaceFile(szFrom, szTo);
}
bool MoveFileNoReplaceDefault(const char* szFrom, const char* szTo)
{
    return DEFAULT_FILE_CALLS.pfnMoveFileNoReplace(szFrom, szTo);
}
bool RemoveFileDefault(const char* szPath)
{
    return DEFAULT_FILE_CALLS.pfnRemoveFile(szPath);
}
FILE* OpenInputFileDefault(const char* szPath, PlatformOpenRefusal* pRefusal)
{
    return DEFAULT_FILE_CALLS.pfnOpenInputFile(szPath, pRefusal);
}
bool WriteBlockDefault(FILE* pFile, const void* pv, size_t cb)
{
    return DEFAULT_FILE_CALLS.pfnWriteBlock(pFile, pv, cb);
}
bool SyncFileDefault(FILE* pFile)
{
    return DEFAULT_FILE_CALLS.pfnSyncFile(pFile);
}
PlatformConsole* OpenConsoleDefault(void)
{
    return DEFAULT_CONSOLE_CALLS.pfnOpenConsole();
}
void EnterKeyModeDefault(PlatformConsole* pConsole)
{
    DEFAULT_CONSOLE_CALLS.pfnEnterKeyMode(pConsole);
}
void DiscardInputDefault(PlatformConsole* pConsole)
{
    DEFAULT_CONSOLE_CALLS.pfnDiscardInput(pConsole);
}
PlatformWaitResult WaitForInputDefault(PlatformConsole* pConsole, int32_t msTimeout)
{
    return DEFAULT_CONSOLE_CALLS.pfnWaitForInput(pConsole, msTimeout);
}
PlatformReadResult ReadInputDefault(PlatformConsole* pConsole, char* pcKey)
{
    return DEFAULT_CONSOLE_CALLS.pfnReadInput(pConsole, pcKey);
}
void RestoreConsoleDefault(PlatformConsole* pConsole)
{
    DEFAULT_CONSOLE_CALLS.pfnRestoreConsole(pConsole);
}
void CloseConsoleDefault(PlatformConsole* pConsole)
{
    DEFAULT_CONSOLE_CALLS.pfnCloseConsole(pConsole);
}
bool ReadCounterFrequencyDefault(int64_t* pllFrequency)
{
    return DEFAULT_CLOCK_CALLS.pfnReadCounterFrequency(pllFrequency);
}
bool ReadCounterDefault(int64_t* pllCount)
{
    return DEFAULT_CLOCK_CALLS.pfnReadCounter(pllCount);
}
uint64_t GetMemoryLimitDefault(void)
{
    return DEFAULT_MEMORY_CALLS.pfnGetMemoryLimit();
}
PlatformWorker* StartWorkerDefault(void (*pfnWork)(void* pv), void* pv)
{
    return DEFAULT_WORKER_CALLS.pfnStartWorker(pfnWork, pv);
}
void GiveWorkDefault(PlatformWorker* pWorker)
{
    DEFAULT_WORKER_CALLS.pfnGiveWork(pWorker);
}
void WaitForWorkDefault(PlatformWorker* pWorker)
{
    DEFAULT_WORKER_CALLS.pfnWaitForWork(pWorker);
}
void StopWorkerDefault(PlatformWorker* pWorker)
{
    DEFAULT_WORKER_CALLS.pfnStopWorker(pWorker);
}

constexpr PlatformCalls DEFAULT_CALLS = {
    {CreateNewFileDefault, CheckReplaceableDefault, ReplaceFileDefault, MoveFileNoReplaceDefault,
     RemoveFileDefault, OpenInputFileDefault, WriteBlockDefault, SyncFileDefault},
    {ReadStream, WriteStream, FlushStream, CloseStream},
    {OpenConsoleDefault, EnterKeyModeDefault, DiscardInputDefault, WaitForInputDefault,
     ReadInputDefault, RestoreConsoleDefault, CloseConsoleDefault},
    {ReadCounterFrequencyDefault, ReadCounterDefault},
    {GetMemoryLimitDefault},
    {AllocBlock, FreeBlock},
    {StartWorkerDefault, GiveWorkDefault, WaitForWorkDefault, StopWorkerDefault},
};

} // namespace

PlatformCalls g_platformCalls = DEFAULT_CALLS;

const PlatformCalls& PlatformDefaultCalls(void)
{
    return DEFAULT_CALLS;
}

void PlatformResetCalls(void)
{
    g_platformCalls = DEFAULT_CALLS;
}

} // namespace platform
} // namespace ossupport
