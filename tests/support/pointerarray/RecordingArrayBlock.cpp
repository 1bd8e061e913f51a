#include "RecordingArrayBlock.h"

#include <algorithm>
#include <cstdlib>

BlockLog g_BlockLog;

void ResetBlockLog(int iFailAt)
{
    g_BlockLog = BlockLog();
    g_BlockLog.iFailAt = iFailAt;
}

void* RecordingAllocBlock(size_t cEntries, size_t cbEntry)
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
    // A test that goes wrong fails here instead of taking the machine's memory.
    if (cEntries > cbRecordingLimit / cbEntry ||
        g_BlockLog.cbLive + cEntries * cbEntry > cbRecordingLimit)
    {
        g_BlockLog.cOverLimitRequests++;
        return nullptr;
    }
    void* pBlock = calloc(cEntries, cbEntry);
    if (pBlock != nullptr)
    {
        g_BlockLog.Taken.push_back(pBlock);
        g_BlockLog.cbTaken.push_back(cEntries * cbEntry);
        g_BlockLog.Live.push_back(pBlock);
        g_BlockLog.cbLive += cEntries * cbEntry;
    }
    return pBlock;
}

void RecordingFreeBlock(void* pBlock)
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
    // The latest taking of an address is the live one; freed addresses come back.
    auto itTaken = std::find(g_BlockLog.Taken.rbegin(), g_BlockLog.Taken.rend(), pBlock);
    g_BlockLog.cbLive -=
        g_BlockLog.cbTaken[static_cast<size_t>(g_BlockLog.Taken.rend() - itTaken) - 1];
    Live.erase(itBlock);
    g_BlockLog.Released.push_back(pBlock);
    free(pBlock);
}
