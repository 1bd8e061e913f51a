#include "RecordingArrayBlock.h"

#include <algorithm>
#include <cstdlib>

#include "OSMiscArrayBlock.h"

BlockLog g_BlockLog;

void ResetBlockLog(int iFailAt)
{
    g_BlockLog = BlockLog();
    g_BlockLog.iFailAt = iFailAt;
}

void* AllocArrayBlock(size_t cEntries, size_t cbEntry)
{
    int iPosition = g_BlockLog.cAllocCalls++;
    if (iPosition == g_BlockLog.iFailAt)
    {
        return nullptr;
    }
    // Behave like a runtime that is allowed to refuse zero bytes.
    if (cEntries == 0 || cbEntry == 0)
    {
        g_BlockLog.cZeroByteRequests++;
        return nullptr;
    }
    void* pBlock = calloc(cEntries, cbEntry);
    if (pBlock != nullptr)
    {
        g_BlockLog.Taken.push_back(pBlock);
        g_BlockLog.cbTaken.push_back(cEntries * cbEntry);
        g_BlockLog.Live.push_back(pBlock);
    }
    return pBlock;
}

void FreeArrayBlock(void* pBlock)
{
    g_BlockLog.cReleaseCalls++;
    if (pBlock == nullptr)
    {
        return;
    }
    std::vector<void*>& Live = g_BlockLog.Live;
    auto itBlock = std::find(Live.begin(), Live.end(), pBlock);
    if (itBlock == Live.end())
    {
        // Neither freed nor recorded as released: a double release must not crash the test.
        g_BlockLog.cStrayReleases++;
        return;
    }
    Live.erase(itBlock);
    g_BlockLog.Released.push_back(pBlock);
    free(pBlock);
}
