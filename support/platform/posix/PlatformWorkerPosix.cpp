// The worker in POSIX terms: a thread, a mutex and a condition variable. The
// thread starts with the stop requests blocked, so that a signal asking the
// process to stop is handled on a thread that is not in the middle of a
// write of the file the handler removes.
#include "../Platform.h"

#include <cerrno>
#include <csignal>

#include <pthread.h>

namespace ossupport
{
namespace platform
{

// In static storage, not on the heap: one worker a process. The counts,
// bStop and the work are read and written under the mutex only, so that
// the work given and what it wrote pass between the threads with it.
struct PlatformWorker
{
    bool bInUse;
    pthread_t thread;
    pthread_mutex_t mutex;
    // Signalled for a give, a finished work and the stop alike: two threads,
    // each waits only for the other.
    pthread_cond_t changed;
    void (*pfnWork)(void* pv);
    void* pv;
    unsigned long cGiven;
    unsigned long cDone;
    bool bStop;
};

namespace
{

PlatformWorker s_worker;

// A fault of the program's own stays with the thread that made it, for the
// debugger or the sanitizer: only what asks the process to stop is blocked.
void BlockStopRequests(sigset_t* pOld)
{
    sigset_t set;
    sigfillset(&set);
    const int aiFaults[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};
    for (int iSignal : aiFaults)
    {
        sigdelset(&set, iSignal);
    }
    (void)pthread_sigmask(SIG_BLOCK, &set, pOld);
}

void* RunWorker(void* pvWorker)
{
    PlatformWorker* pWorker = static_cast<PlatformWorker*>(pvWorker);
    (void)pthread_mutex_lock(&pWorker->mutex);
    for (;;)
    {
        // A spurious wake-up finds the counts as they were and waits again.
        while (pWorker->cDone == pWorker->cGiven && !pWorker->bStop)
        {
            (void)pthread_cond_wait(&pWorker->changed, &pWorker->mutex);
        }
        if (pWorker->cDone == pWorker->cGiven)
        {
            break;
        }
        (void)pthread_mutex_unlock(&pWorker->mutex);
        pWorker->pfnWork(pWorker->pv);
        (void)pthread_mutex_lock(&pWorker->mutex);
        pWorker->cDone++;
        (void)pthread_cond_broadcast(&pWorker->changed);
    }
    (void)pthread_mutex_unlock(&pWorker->mutex);
    return nullptr;
}

PlatformWorker* StartWorkerPosix(void (*pfnWork)(void* pv), void* pv)
{
    PlatformWorker* pWorker = &s_worker;
    if (pWorker->bInUse)
    {
        errno = EBUSY;
        return nullptr;
    }
    int iError = pthread_mutex_init(&pWorker->mutex, nullptr);
    if (iError != 0)
    {
        errno = iError;
        return nullptr;
    }
    iError = pthread_cond_init(&pWorker->changed, nullptr);
    if (iError != 0)
    {
        (void)pthread_mutex_destroy(&pWorker->mutex);
        errno = iError;
        return nullptr;
    }
    pWorker->pfnWork = pfnWork;
    pWorker->pv = pv;
    pWorker->cGiven = 0;
    pWorker->cDone = 0;
    pWorker->bStop = false;
    // The new thread takes the mask it is created with.
    sigset_t old;
    BlockStopRequests(&old);
    iError = pthread_create(&pWorker->thread, nullptr, RunWorker, pWorker);
    (void)pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (iError != 0)
    {
        (void)pthread_cond_destroy(&pWorker->changed);
        (void)pthread_mutex_destroy(&pWorker->mutex);
        errno = iError;
        return nullptr;
    }
    pWorker->bInUse = true;
    return pWorker;
}

void GiveWorkPosix(PlatformWorker* pWorker)
{
    (void)pthread_mutex_lock(&pWorker->mutex);
    pWorker->cGiven++;
    (void)pthread_cond_broadcast(&pWorker->changed);
    (void)pthread_mutex_unlock(&pWorker->mutex);
}

void WaitForWorkPosix(PlatformWorker* pWorker)
{
    (void)pthread_mutex_lock(&pWorker->mutex);
    while (pWorker->cDone != pWorker->cGiven)
    {
        (void)pthread_cond_wait(&pWorker->changed, &pWorker->mutex);
    }
    (void)pthread_mutex_unlock(&pWorker->mutex);
}

// The thread finishes the work given before it sees the stop.
void StopWorkerPosix(PlatformWorker* pWorker)
{
    (void)pthread_mutex_lock(&pWorker->mutex);
    pWorker->bStop = true;
    (void)pthread_cond_broadcast(&pWorker->changed);
    (void)pthread_mutex_unlock(&pWorker->mutex);
    (void)pthread_join(pWorker->thread, nullptr);
    (void)pthread_cond_destroy(&pWorker->changed);
    (void)pthread_mutex_destroy(&pWorker->mutex);
    pWorker->bInUse = false;
}

} // namespace

const PlatformWorkerCalls DEFAULT_WORKER_CALLS = {StartWorkerPosix, GiveWorkPosix, WaitForWorkPosix,
                                                  StopWorkerPosix};

} // namespace platform
} // namespace ossupport
