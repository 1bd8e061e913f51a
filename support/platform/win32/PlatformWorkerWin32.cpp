// The worker in Windows terms: CreateThread, a slim reader/writer lock and a
// condition variable, which wait in the process itself while the other side
// is quick; kernel event objects would make every hand-over a call to the
// system (under Wine, a round trip to its server). Windows runs a console's
// stop requests on a thread of their own, so the worker needs nothing to keep
// them away.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "../Platform.h"

namespace ossupport
{
namespace platform
{

// In static storage, not on the heap: one worker a process. The counts,
// bStop and the work are read and written under the lock only, so that the
// work given and what it wrote pass between the threads with it.
struct PlatformWorker
{
    bool bInUse;
    HANDLE hThread;
    SRWLOCK lock;
    // Woken for a give, a finished work and the stop alike: two threads,
    // each waits only for the other.
    CONDITION_VARIABLE changed;
    void (*pfnWork)(void* pv);
    void* pv;
    unsigned long cGiven;
    unsigned long cDone;
    bool bStop;
};

namespace
{

PlatformWorker s_worker;

DWORD WINAPI RunWorker(LPVOID pvWorker)
{
    PlatformWorker* pWorker = static_cast<PlatformWorker*>(pvWorker);
    AcquireSRWLockExclusive(&pWorker->lock);
    for (;;)
    {
        // A spurious wake-up finds the counts as they were and waits again.
        while (pWorker->cDone == pWorker->cGiven && !pWorker->bStop)
        {
            (void)SleepConditionVariableSRW(&pWorker->changed, &pWorker->lock, INFINITE, 0);
        }
        if (pWorker->cDone == pWorker->cGiven)
        {
            break;
        }
        ReleaseSRWLockExclusive(&pWorker->lock);
        pWorker->pfnWork(pWorker->pv);
        AcquireSRWLockExclusive(&pWorker->lock);
        pWorker->cDone++;
        WakeAllConditionVariable(&pWorker->changed);
    }
    ReleaseSRWLockExclusive(&pWorker->lock);
    return 0;
}

PlatformWorker* StartWorkerWin32(void (*pfnWork)(void* pv), void* pv)
{
    PlatformWorker* pWorker = &s_worker;
    if (pWorker->bInUse)
    {
        SetLastError(ERROR_BUSY);
        return nullptr;
    }
    InitializeSRWLock(&pWorker->lock);
    InitializeConditionVariable(&pWorker->changed);
    pWorker->pfnWork = pfnWork;
    pWorker->pv = pv;
    pWorker->cGiven = 0;
    pWorker->cDone = 0;
    pWorker->bStop = false;
    pWorker->hThread = CreateThread(nullptr, 0, RunWorker, pWorker, 0, nullptr);
    if (pWorker->hThread == nullptr)
    {
        return nullptr;
    }
    pWorker->bInUse = true;
    return pWorker;
}

void GiveWorkWin32(PlatformWorker* pWorker)
{
    AcquireSRWLockExclusive(&pWorker->lock);
    pWorker->cGiven++;
    WakeAllConditionVariable(&pWorker->changed);
    ReleaseSRWLockExclusive(&pWorker->lock);
}

void WaitForWorkWin32(PlatformWorker* pWorker)
{
    AcquireSRWLockExclusive(&pWorker->lock);
    while (pWorker->cDone != pWorker->cGiven)
    {
        (void)SleepConditionVariableSRW(&pWorker->changed, &pWorker->lock, INFINITE, 0);
    }
    ReleaseSRWLockExclusive(&pWorker->lock);
}

// The thread finishes the work given before it sees the stop.
void StopWorkerWin32(PlatformWorker* pWorker)
{
    AcquireSRWLockExclusive(&pWorker->lock);
    pWorker->bStop = true;
    WakeAllConditionVariable(&pWorker->changed);
    ReleaseSRWLockExclusive(&pWorker->lock);
    (void)WaitForSingleObject(pWorker->hThread, INFINITE);
    (void)CloseHandle(pWorker->hThread);
    pWorker->bInUse = false;
}

} // namespace

const PlatformWorkerCalls DEFAULT_WORKER_CALLS = {StartWorkerWin32, GiveWorkWin32, WaitForWorkWin32,
                                                  StopWorkerWin32};

} // namespace platform
} // namespace ossupport
