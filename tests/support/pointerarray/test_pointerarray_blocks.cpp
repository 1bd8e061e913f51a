// The blocks that the pointer-array functions take and give back, seen through
// the recording block calls: order, sizes, failure at every position, counts
// of zero and below.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "OSMisc.h"
#include "RecordingArrayBlock.h"
#include "PlatformCallScope.h"
#include "platform/Platform.h"

using namespace ossupport::platform;

namespace
{

// The blocks taken at the given positions, in the order given.
std::vector<void*> TakenAt(const std::vector<int>& aiPositions)
{
    std::vector<void*> Blocks;
    for (int iPosition : aiPositions)
    {
        Blocks.push_back(g_BlockLog.Taken.at(static_cast<size_t>(iPosition)));
    }
    return Blocks;
}

void ExpectNothingLeft()
{
    EXPECT_TRUE(g_BlockLog.Live.empty()) << g_BlockLog.Live.size() << " blocks left";
    EXPECT_EQ(g_BlockLog.cStrayReleases, 0);
    EXPECT_EQ(g_BlockLog.cZeroByteRequests, 0);
    EXPECT_EQ(g_BlockLog.cOverLimitRequests, 0);
}

struct FailureCase
{
    int iFailAt;
    std::vector<int> aiReleaseOrder; // positions of the taken blocks, as they must be released
};

// Every block of the arrays under test goes through the recording calls.
class PointerArrayBlocks : public ::testing::Test
{
  protected:
    PointerArrayBlocks()
    {
        m_calls.Set(&PlatformCalls::pfnAllocBlock, RecordingAllocBlock);
        m_calls.Set(&PlatformCalls::pfnFreeBlock, RecordingFreeBlock);
    }

    PlatformCallScope m_calls;
};

// Array of 3 rows of 2 ints: position 0 is the outer array, 1 to 3 the rows.
TEST_F(PointerArrayBlocks, Alloc2DFailingAtEachPositionReleasesExactlyWhatItTook)
{
    const FailureCase aCases[] = {
        {0, {}},        // the outer array
        {1, {0}},       // the first row
        {2, {1, 0}},    // a middle row
        {3, {1, 2, 0}}, // the last row
    };
    for (const FailureCase& Case : aCases)
    {
        SCOPED_TRACE("failing allocation " + std::to_string(Case.iFailAt));
        ResetBlockLog(Case.iFailAt);
        EXPECT_EQ(AllocPointerArray2D(3, 2, sizeof(int)), nullptr);
        EXPECT_EQ(g_BlockLog.cAllocCalls, Case.iFailAt + 1) << "asked for more after the failure";
        ASSERT_EQ(g_BlockLog.Taken.size(), static_cast<size_t>(Case.iFailAt));
        EXPECT_EQ(g_BlockLog.Released, TakenAt(Case.aiReleaseOrder));
        ExpectNothingLeft();
    }
}

// Array of 2 x 2 x 3 ints, built depth first: 0 outer, 1 second level of row 0,
// 2 and 3 its innermost blocks, 4 second level of row 1, 5 and 6 its blocks.
TEST_F(PointerArrayBlocks, Alloc3DFailingAtEachPositionReleasesExactlyWhatItTook)
{
    const FailureCase aCases[] = {
        {0, {}},                 // the outer array
        {1, {0}},                // the first second-level array
        {2, {1, 0}},             // the first innermost block
        {3, {2, 1, 0}},          // an innermost block in the first row, before row 1 is begun
        {4, {2, 3, 1, 0}},       // a second-level array after a completed row
        {5, {2, 3, 1, 4, 0}},    // the first innermost block of the second row
        {6, {2, 3, 1, 5, 4, 0}}, // the very last block
    };
    for (const FailureCase& Case : aCases)
    {
        SCOPED_TRACE("failing allocation " + std::to_string(Case.iFailAt));
        ResetBlockLog(Case.iFailAt);
        EXPECT_EQ(AllocPointerArray3D(2, 2, 3, sizeof(int)), nullptr);
        EXPECT_EQ(g_BlockLog.cAllocCalls, Case.iFailAt + 1) << "asked for more after the failure";
        ASSERT_EQ(g_BlockLog.Taken.size(), static_cast<size_t>(Case.iFailAt));
        EXPECT_EQ(g_BlockLog.Released, TakenAt(Case.aiReleaseOrder));
        ExpectNothingLeft();
    }
}

TEST_F(PointerArrayBlocks, Array2DIsBuiltRowByRowAndReleasedRowsFirst)
{
    ResetBlockLog();
    void** pArray = AllocPointerArray2D(3, 2, sizeof(int));
    ASSERT_NE(pArray, nullptr);
    EXPECT_EQ(g_BlockLog.cbTaken, (std::vector<size_t>{3 * sizeof(void*), 2 * sizeof(int),
                                                       2 * sizeof(int), 2 * sizeof(int)}));
    EXPECT_EQ(TakenAt({0, 1, 2, 3}), (std::vector<void*>{pArray, pArray[0], pArray[1], pArray[2]}));

    FreePointerArray2D(pArray, 3);
    EXPECT_EQ(g_BlockLog.Released, TakenAt({1, 2, 3, 0}));
    ExpectNothingLeft();
}

TEST_F(PointerArrayBlocks, Array3DIsBuiltDepthFirstAndReleasedRowByRow)
{
    ResetBlockLog();
    void*** pArray = AllocPointerArray3D(2, 2, 3, sizeof(int));
    ASSERT_NE(pArray, nullptr);
    const size_t cbLevel = 2 * sizeof(void*);
    const size_t cbBlock = 3 * sizeof(int);
    EXPECT_EQ(g_BlockLog.cbTaken,
              (std::vector<size_t>{cbLevel, cbLevel, cbBlock, cbBlock, cbLevel, cbBlock, cbBlock}));
    EXPECT_EQ(TakenAt({0, 1, 2, 3, 4, 5, 6}),
              (std::vector<void*>{pArray, pArray[0], pArray[0][0], pArray[0][1], pArray[1],
                                  pArray[1][0], pArray[1][1]}));

    FreePointerArray3D(pArray, 2, 2);
    EXPECT_EQ(g_BlockLog.Released, TakenAt({2, 3, 1, 5, 6, 4, 0}));
    ExpectNothingLeft();
}

struct Shape
{
    int cLevels; // 2 or 3; a 2-D shape ignores cDim3
    int cDim1;
    int cDim2;
    int cDim3;
    int cbElement;
};

std::string Describe(const Shape& S)
{
    std::string sText = std::to_string(S.cDim1) + " x " + std::to_string(S.cDim2);
    if (S.cLevels == 3)
    {
        sText += " x " + std::to_string(S.cDim3);
    }
    return sText + " of " + std::to_string(S.cbElement) + " bytes";
}

void* AllocShape(const Shape& S)
{
    if (S.cLevels == 2)
    {
        return AllocPointerArray2D(S.cDim1, S.cDim2, S.cbElement);
    }
    return AllocPointerArray3D(S.cDim1, S.cDim2, S.cDim3, S.cbElement);
}

void FreeShape(void* pArray, const Shape& S)
{
    if (S.cLevels == 2)
    {
        FreePointerArray2D(static_cast<void**>(pArray), S.cDim1);
    }
    else
    {
        FreePointerArray3D(static_cast<void***>(pArray), S.cDim1, S.cDim2);
    }
}

// The recording calls refuse zero bytes, as a runtime may: a count of 0 must
// still give a usable array, with one block for every row and level it has.
TEST_F(PointerArrayBlocks, ZeroCountsGiveRealBlocksOnAnyRuntime)
{
    struct ZeroCase
    {
        Shape S;
        size_t cBlocks;
    };
    const ZeroCase aCases[] = {
        {{2, 0, 4, 0, 4}, 1}, // the outer array alone, of 0 entries
        {{2, 3, 0, 0, 4}, 4}, // 3 empty rows
        {{2, 3, 4, 0, 0}, 4}, // elements of 0 bytes
        {{3, 0, 2, 2, 4}, 1},
        {{3, 3, 0, 2, 4}, 4}, // second-level arrays of 0 entries, no innermost block
        {{3, 2, 2, 0, 4}, 7},
        {{3, 2, 2, 2, 0}, 7},
    };
    for (const ZeroCase& Case : aCases)
    {
        SCOPED_TRACE(Describe(Case.S));
        ResetBlockLog();
        void* pArray = AllocShape(Case.S);
        ASSERT_NE(pArray, nullptr);
        EXPECT_EQ(g_BlockLog.Taken.size(), Case.cBlocks);
        FreeShape(pArray, Case.S);
        EXPECT_EQ(g_BlockLog.Released.size(), Case.cBlocks);
        ExpectNothingLeft();
    }
}

TEST_F(PointerArrayBlocks, NegativeCountOrSizeGivesNullWithoutAllocating)
{
    const Shape aCases[] = {
        {2, -1, 2, 0, 4}, {2, 2, -1, 0, 4}, {2, 2, 2, 0, -4}, {2, 0, -1, 0, 4}, {3, -1, 2, 2, 4},
        {3, 2, -1, 2, 4}, {3, 2, 2, -1, 4}, {3, 2, 2, 2, -4}, {3, 2, 0, -1, 4},
    };
    for (const Shape& S : aCases)
    {
        SCOPED_TRACE(Describe(S));
        ResetBlockLog();
        EXPECT_EQ(AllocShape(S), nullptr);
        EXPECT_EQ(g_BlockLog.cAllocCalls, 0);
    }
}

// The limit that the memory call tells while a test runs; 0 leaves the
// system's own.
uint64_t g_ullMemoryLimit = 0;

uint64_t GetTestMemoryLimit(void)
{
    return g_ullMemoryLimit;
}

class PointerArrayTotal : public PointerArrayBlocks
{
  protected:
    void SetMemoryLimit(uint64_t ullLimit)
    {
        ossupport::platform::PlatformResetCall(&PlatformCalls::pfnGetMemoryLimit);
        if (ullLimit != 0)
        {
            g_ullMemoryLimit = ullLimit;
            m_calls.Set(&PlatformCalls::pfnGetMemoryLimit, GetTestMemoryLimit);
        }
    }
};

struct LimitCase
{
    const char* szName;
    Shape S;
    uint64_t ullLimit; // 0 for the system's own
};

// Arrays whose blocks add up to more than could ever be had are refused
// before the first block is asked for, however the sum goes wrong.
TEST_F(PointerArrayTotal, TooLargeGivesNullWithoutAllocating)
{
    const LimitCase aCases[] = {
        // 8 TiB in 2^20 innermost blocks of 8 MiB: more than this machine has.
        {"8 TiB against the system's memory", {3, 1, 1 << 20, 1 << 20, 8}, 0},
        // About 1.5 times PTRDIFF_MAX, within 64 bits.
        {"beyond PTRDIFF_MAX", {2, 3, INT_MAX, 0, INT_MAX}, UINT64_MAX},
        // 2^22 rows of 2^42 bytes: 2^64, which wraps to 0 in 64 bits.
        {"wrapping 64 bits", {2, 1 << 22, 1 << 21, 0, 1 << 21}, UINT64_MAX},
        {"every count at its largest", {3, INT_MAX, INT_MAX, INT_MAX, INT_MAX}, UINT64_MAX},
        // 3 x 8 bytes of pointers and 3 rows of 2 x 4 bytes: 48 bytes in 4
        // blocks of 32 bytes' overhead each, 176 in all.
        {"2-D one byte over the limit", {2, 3, 2, 0, 4}, 175},
        // 2 x 8 + 2 x (2 x 8 + 2 x 3 x 4) = 96 bytes in 7 blocks: 320.
        {"3-D one byte over the limit", {3, 2, 2, 3, 4}, 319},
        // 18 GB asked for, 16 of them the outer array, but about 80 GB taken: 2e9
        // blocks of one byte cost 32 bytes each.
        {"2-D of 2e9 one-byte rows in 64 GiB", {2, 2000000000, 1, 0, 1}, uint64_t(64) << 30},
        // 36 MiB asked for in 2^22 blocks of one byte: 164 MiB taken.
        {"3-D of 2^22 one-byte blocks in 64 MiB", {3, 1 << 11, 1 << 11, 1, 1}, uint64_t(64) << 20},
    };
    for (const LimitCase& Case : aCases)
    {
        SCOPED_TRACE(Case.szName);
        SetMemoryLimit(Case.ullLimit);
        ResetBlockLog();
        EXPECT_EQ(AllocShape(Case.S), nullptr);
        EXPECT_EQ(g_BlockLog.cAllocCalls, 0);
    }
}

TEST_F(PointerArrayTotal, ExactlyTheLimitIsAllocated)
{
    const LimitCase aCases[] = {
        {"2-D", {2, 3, 2, 0, 4}, 176},
        {"3-D", {3, 2, 2, 3, 4}, 320},
        // A zero-entry block counts as the one byte it is taken as, and its overhead.
        {"2-D of 0 rows", {2, 0, 5, 0, 4}, 33},
    };
    static_assert(sizeof(void*) == 8, "the limits above count 8-byte pointers");
    for (const LimitCase& Case : aCases)
    {
        SCOPED_TRACE(Case.szName);
        SetMemoryLimit(Case.ullLimit);
        ResetBlockLog();
        void* pArray = AllocShape(Case.S);
        ASSERT_NE(pArray, nullptr);
        FreeShape(pArray, Case.S);
        ExpectNothingLeft();
    }
}

TEST_F(PointerArrayBlocks, ReleasingNullDoesNothing)
{
    ResetBlockLog();
    FreePointerArray2D(nullptr, 3);
    FreePointerArray3D(nullptr, 3, 2);
    EXPECT_EQ(g_BlockLog.cReleaseCalls, 0);
}

} // namespace
