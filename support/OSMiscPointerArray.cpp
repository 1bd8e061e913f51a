#include "OSMisc.h"

#include <cstddef>
#include <cstdint>

#include "SaturatingMath.h"
#include "platform/Platform.h"

using namespace ossupport::detail;
using namespace ossupport::platform;

// A block of no usable bytes is still taken as a real one-byte block: the
// runtime may answer a zero-byte request with null, and null must mean failure.
static void* AllocEntries(int cEntries, int cbEntry)
{
    if (cEntries == 0 || cbEntry == 0)
    {
        return g_platformCalls.pfnAllocBlock(1, 1);
    }
    return g_platformCalls.pfnAllocBlock(static_cast<size_t>(cEntries),
                                         static_cast<size_t>(cbEntry));
}

// What the allocator keeps for a block beyond the bytes asked for. glibc puts
// an 8-byte header before each block and rounds it up to 16 bytes, 32 at the
// least; the Windows heap keeps a 16-byte header at 16-byte granularity. So a
// block of n bytes takes at most n + 32, and rows of a few bytes each take
// several times what they hold: 2,000,000,000 rows of one byte are 2 GB asked
// for and 64 GB taken. Large blocks are rounded up to whole pages instead, a
// small share of their size.
const uint64_t CB_BLOCK_OVERHEAD = 32;

// What AllocEntries takes from the allocator, its overhead included.
static uint64_t BlockBytes(int cEntries, size_t cbEntry)
{
    if (cEntries == 0 || cbEntry == 0)
    {
        return 1 + CB_BLOCK_OVERHEAD;
    }
    return AddSaturating(MultiplySaturating(static_cast<uint64_t>(cEntries), cbEntry),
                         CB_BLOCK_OVERHEAD);
}

// Checked before the first block is taken, so that an array that can never
// be had costs nothing instead of the machine's memory on the way to failure.
static bool CouldEverBeAllocated(uint64_t cbTotal)
{
    return cbTotal <= static_cast<uint64_t>(PTRDIFF_MAX) &&
           cbTotal <= g_platformCalls.pfnGetMemoryLimit();
}

// Fills pArray[0] to pArray[cRows - 1] in order and stops at the first failure,
// whose entry stays null. Returns how many rows were allocated.
static int AllocRows(void** pArray, int cRows, int cEntries, int cbEntry)
{
    for (int i = 0; i < cRows; i++)
    {
        pArray[i] = AllocEntries(cEntries, cbEntry);
        if (pArray[i] == nullptr)
        {
            return i;
        }
    }
    return cRows;
}

static void FreeRows3D(void*** pArray, int cRows, int cDim2)
{
    for (int i = 0; i < cRows; i++)
    {
        FreePointerArray2D(pArray[i], cDim2);
    }
}

void** AllocPointerArray2D(int cDim1, int cDim2, int cbElement)
{
    if (cDim1 < 0 || cDim2 < 0 || cbElement < 0)
    {
        return nullptr;
    }
    uint64_t cbRows = MultiplySaturating(static_cast<uint64_t>(cDim1),
                                         BlockBytes(cDim2, static_cast<size_t>(cbElement)));
    if (!CouldEverBeAllocated(AddSaturating(BlockBytes(cDim1, sizeof(void*)), cbRows)))
    {
        return nullptr;
    }
    void** pArray = static_cast<void**>(AllocEntries(cDim1, sizeof(void*)));
    if (pArray == nullptr)
    {
        return nullptr;
    }
    int cRowsBuilt = AllocRows(pArray, cDim1, cDim2, cbElement);
    if (cRowsBuilt < cDim1)
    {
        FreePointerArray2D(pArray, cRowsBuilt);
        return nullptr;
    }
    return pArray;
}

void*** AllocPointerArray3D(int cDim1, int cDim2, int cDim3, int cbElement)
{
    if (cDim1 < 0 || cDim2 < 0 || cDim3 < 0 || cbElement < 0)
    {
        return nullptr;
    }
    uint64_t cbRow =
        AddSaturating(BlockBytes(cDim2, sizeof(void*)),
                      MultiplySaturating(static_cast<uint64_t>(cDim2),
                                         BlockBytes(cDim3, static_cast<size_t>(cbElement))));
    uint64_t cbTotal = AddSaturating(BlockBytes(cDim1, sizeof(void**)),
                                     MultiplySaturating(static_cast<uint64_t>(cDim1), cbRow));
    if (!CouldEverBeAllocated(cbTotal))
    {
        return nullptr;
    }
    void*** pArray = static_cast<void***>(AllocEntries(cDim1, sizeof(void**)));
    if (pArray == nullptr)
    {
        return nullptr;
    }
    // Depth first: row i is complete before row i + 1 is begun, so a failure
    // leaves complete rows before i, a partial row i and nothing after it.
    for (int i = 0; i < cDim1; i++)
    {
        void** pRow = static_cast<void**>(AllocEntries(cDim2, sizeof(void*)));
        pArray[i] = pRow;
        int cBlocksBuilt = pRow != nullptr ? AllocRows(pRow, cDim2, cDim3, cbElement) : 0;
        if (pRow == nullptr || cBlocksBuilt < cDim2)
        {
            FreeRows3D(pArray, i, cDim2);
            FreePointerArray2D(pRow, cBlocksBuilt);
            g_platformCalls.pfnFreeBlock(pArray);
            return nullptr;
        }
    }
    return pArray;
}

void FreePointerArray2D(void** pArray, int cDim1)
{
    if (pArray == nullptr)
    {
        return;
    }
    for (int i = 0; i < cDim1; i++)
    {
        g_platformCalls.pfnFreeBlock(pArray[i]);
    }
    g_platformCalls.pfnFreeBlock(pArray);
}

void FreePointerArray3D(void*** pArray, int cDim1, int cDim2)
{
    if (pArray == nullptr)
    {
        return;
    }
    FreeRows3D(pArray, cDim1, cDim2);
    g_platformCalls.pfnFreeBlock(pArray);
}
