#include "BlockWriter.h"

#include "OSFiles.h"
#include "platform/Platform.h"

namespace ossupport
{
namespace detail
{

using platform::g_platformCalls;

namespace
{

// On the writer's thread: the last error a failed write sets is that
// thread's own, and WriteFileBlock keeps it there for the close.
void WriteHandedBlock(void* pvWriter)
{
    BlockWriter* pWriter = static_cast<BlockWriter*>(pvWriter);
    (void)WriteFileBlock(pWriter->pFile, pWriter->pvBlock, pWriter->cbBlock);
}

} // namespace

void StartBlockWriter(BlockWriter* pWriter)
{
    pWriter->pFile = nullptr;
    pWriter->pvBlock = nullptr;
    pWriter->cbBlock = 0;
    pWriter->pWorker = nullptr;
    pWriter->bThreadRefused = false;
}

void HandBlockToWriter(BlockWriter* pWriter, FILE* pFile, const void* pv, size_t cb)
{
    if (pWriter->pWorker == nullptr && !pWriter->bThreadRefused)
    {
        // The system's reason for a refused thread is of no use to the
        // caller, whose blocks are written all the same.
        unsigned long ulError = platform::PlatformGetLastError();
        pWriter->pWorker = g_platformCalls.pfnStartWorker(WriteHandedBlock, pWriter);
        pWriter->bThreadRefused = pWriter->pWorker == nullptr;
        platform::PlatformSetLastError(ulError);
    }
    if (pWriter->pWorker == nullptr)
    {
        (void)WriteFileBlock(pFile, pv, cb);
        return;
    }
    g_platformCalls.pfnWaitForWork(pWriter->pWorker);
    pWriter->pFile = pFile;
    pWriter->pvBlock = pv;
    pWriter->cbBlock = cb;
    g_platformCalls.pfnGiveWork(pWriter->pWorker);
}

void HandLastBlockToWriter(BlockWriter* pWriter, FILE* pFile, const void* pv, size_t cb)
{
    if (cb > 0 && pWriter->pWorker == nullptr)
    {
        (void)WriteFileBlock(pFile, pv, cb);
    }
    else if (cb > 0)
    {
        HandBlockToWriter(pWriter, pFile, pv, cb);
    }
    StopBlockWriter(pWriter);
}

void StopBlockWriter(BlockWriter* pWriter)
{
    if (pWriter->pWorker != nullptr)
    {
        g_platformCalls.pfnStopWorker(pWriter->pWorker);
    }
    StartBlockWriter(pWriter);
}

} // namespace detail
} // namespace ossupport
