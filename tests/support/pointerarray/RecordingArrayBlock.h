// Test block calls for the pointer arrays, put in the platform table in place
// of the runtime's allocator. Every block taken and every release is recorded
// in order, and the allocation at a chosen position can be made to fail.
#ifndef RECORDINGARRAYBLOCK_H
#define RECORDINGARRAYBLOCK_H

#include <cstddef>
#include <vector>

struct BlockLog
{
    std::vector<void*> Taken;    // blocks handed out, in order of allocation
    std::vector<size_t> cbTaken; // bytes asked for each of them
    std::vector<void*> Released; // non-null releases, in order
    std::vector<void*> Live;     // taken and not yet released
    int cAllocCalls;             // failed ones included
    int cReleaseCalls;           // null ones included
    int cZeroByteRequests;       // a runtime may answer these with null
    int cStrayReleases;          // pointers that were not live
    int cOverLimitRequests;      // refused by cbRecordingLimit
    size_t cbLive;               // bytes of the live blocks
    int iFailAt;                 // position of the allocation that fails; -1 for none
};

// More than this many bytes live at once are refused, whatever the test asks.
const size_t cbRecordingLimit = size_t(256) << 20;

extern BlockLog g_BlockLog;

// Empties the log; the allocation at position iFailAt (0 is the first) will fail.
void ResetBlockLog(int iFailAt = -1);

void* RecordingAllocBlock(size_t cEntries, size_t cbEntry);
void RecordingFreeBlock(void* pBlock);

#endif // RECORDINGARRAYBLOCK_H
