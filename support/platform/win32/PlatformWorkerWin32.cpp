// The worker in Windows terms: CreateThread and two auto-reset events, one
// for each direction. Windows runs a console's stop requests on a thread of
// their own, so the worker needs nothing to keep them away.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "../Platform.h"

namespace ossupport
{
namespace platform
{

// In static storage, not on the heap: one worker a process. SetEvent and the
// wait that it ends order every write before the one against every read
// after the other, so the work, bStop and what the work wrote pass between
// the threads with the events.
struct PlatformWorker
{
    bool bInUse;
    HANDLE hThread;
    HANDLE hGiven; // set by a give and by the stop
    HANDLE hDone;  // set by a finished work
    void (*pfnWork)(void* pv);
    void* pv;
    bool bStop;
    // The caller's own: whether a work was given that no wait has seen done.
    bool bOutstanding;
};

namespace
{

PlatformWorker s_worker;

DWORD WINAPI RunWorker(LPVOID pvWorker)
{
    PlatformWorker* pWorker = static_cast<PlatformWorker*>(pvWorker);
    for (;;)
    {
        (void)WaitForSingleObject(pWorker->hGiven, INFINITE);
        if (pWorker->bStop)
        {
            return 0;
        }
        pWorker->pfnWork(pWorker->pv);
        (void)SetEvent(pWorker->hDone);
    }
}

void CloseWorkerHandles(PlatformWorker* pWorker)
{
    // CloseHandle would set the last error the caller is to read.
    DWORD dwError = GetLastError();
    if (pWorker->hGiven != nullptr)
    {
        (void)CloseHandle(pWorker->hGiven);
    }
    if (pWorker->hDone != nullptr)
    {
        (void)CloseHandle(pWorker->hDone);
    }
    SetLastError(dwError);
}

PlatformWorker* StartWorkerWin32(void (*pfnWork)(void* pv), void* pv)
{
    PlatformWorker* pWorker = &s_worker;
    if (pWorker->bInUse)
    {
        SetLastError(ERROR_BUSY);
        return nullptr;
    }
    pWorker->hGiven = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    pWorker->hDone = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (pWorker->hGiven == nullptr || pWorker->hDone == nullptr)
    {
        CloseWorkerHandles(pWorker);
        return nullptr;
    }
    pWorker->pfnWork = pfnWork;
    pWorker->pv = pv;
    pWorker->bStop = false;
    pWorker->bOutstanding = false;
    pWorker->hThread = CreateThread(nullptr, 0, RunWorker, pWorker, 0, nullptr);
    if (pWorker->hThread == nullptr)
    {
        CloseWorkerHandles(pWorker);
        return nullptr;
    }
    pWorker->bInUse = true;
    return pWorker;
}

void GiveWorkWin32(PlatformWorker* pWorker)
{
    pWorker->bOutstanding = true;
    (void)SetEvent(pWorker->hGiven);
}

void WaitForWorkWin32(PlatformWorker* pWorker)
{
    if (pWorker->bOutstanding)
    {
        (void)WaitForSingleObject(pWorker->hDone, INFINITE);
        pWorker->bOutstanding = false;
    }
}

void StopWorkerWin32(PlatformWorker* pWorker)
{
    WaitForWorkWin32(pWorker);
    pWorker->bStop = true;
    (void)SetEvent(pWorker->hGiven);
    (void)WaitForSingleObject(pWorker->hThread, INFINITE);
    (void)CloseHandle(pWorker->hThread);
    CloseWorkerHandles(pWorker);
    pWorker->bInUse = false;
}

} // namespace

const PlatformWorkerCalls DEFAULT_WORKER_CALLS = {StartWorkerWin32, GiveWorkWin32, WaitForWorkWin32,
                                                  StopWorkerWin32};

} // namespace platform
} // namespace ossupport
