// Pointer arrays from the library as shipped, on the runtime's own zero-filled
// allocation: contents, independence of rows and blocks, counts of zero.
#include <gtest/gtest.h>

#include <cstdint>

#include "OSMisc.h"

namespace
{

const int cRows = 4;
const int cCols = 5;
const int cDepth = 6;

// A value of its own for every element, so that two elements sharing memory,
// or a row shorter than asked, show as a wrong value.
int32_t Value2D(int i, int j)
{
    return 1000 + i * cCols + j;
}

double Value3D(int i, int j, int k)
{
    return 0.5 + (i * cCols + j) * cDepth + k;
}

// Writes every element through its own index, then reads them all back.
void ExpectElements2DDistinct(int32_t** pArray)
{
    for (int i = 0; i < cRows; i++)
    {
        for (int j = 0; j < cCols; j++)
        {
            pArray[i][j] = Value2D(i, j);
        }
    }
    for (int i = 0; i < cRows; i++)
    {
        for (int j = 0; j < cCols; j++)
        {
            EXPECT_EQ(pArray[i][j], Value2D(i, j)) << "[" << i << "][" << j << "]";
        }
    }
}

void ExpectElements2DZero(int32_t** pArray)
{
    for (int i = 0; i < cRows; i++)
    {
        for (int j = 0; j < cCols; j++)
        {
            EXPECT_EQ(pArray[i][j], 0) << "[" << i << "][" << j << "]";
        }
    }
}

void ExpectElements3DDistinct(double*** pArray)
{
    for (int i = 0; i < cRows; i++)
    {
        for (int j = 0; j < cCols; j++)
        {
            for (int k = 0; k < cDepth; k++)
            {
                pArray[i][j][k] = Value3D(i, j, k);
            }
        }
    }
    for (int i = 0; i < cRows; i++)
    {
        for (int j = 0; j < cCols; j++)
        {
            for (int k = 0; k < cDepth; k++)
            {
                EXPECT_EQ(pArray[i][j][k], Value3D(i, j, k))
                    << "[" << i << "][" << j << "][" << k << "]";
            }
        }
    }
}

void ExpectElements3DZero(double*** pArray)
{
    for (int i = 0; i < cRows; i++)
    {
        for (int j = 0; j < cCols; j++)
        {
            for (int k = 0; k < cDepth; k++)
            {
                EXPECT_EQ(pArray[i][j][k], 0.0) << "[" << i << "][" << j << "][" << k << "]";
            }
        }
    }
}

int32_t** Alloc2D()
{
    return reinterpret_cast<int32_t**>(AllocPointerArray2D(cRows, cCols, sizeof(int32_t)));
}

double*** Alloc3D()
{
    return reinterpret_cast<double***>(AllocPointerArray3D(cRows, cCols, cDepth, sizeof(double)));
}

// The second array of the same shape is likely to get the blocks that the
// first one filled and gave back, so its zeros come from the allocation itself.
TEST(PointerArray, Array2DHasDistinctElementsAndStartsAtZero)
{
    int32_t** pFirst = Alloc2D();
    ASSERT_NE(pFirst, nullptr);
    ExpectElements2DZero(pFirst);
    ExpectElements2DDistinct(pFirst);
    FreePointerArray2D(reinterpret_cast<void**>(pFirst), cRows);

    int32_t** pSecond = Alloc2D();
    ASSERT_NE(pSecond, nullptr);
    ExpectElements2DZero(pSecond);
    FreePointerArray2D(reinterpret_cast<void**>(pSecond), cRows);
}

TEST(PointerArray, Array3DHasDistinctElementsAndStartsAtZero)
{
    double*** pFirst = Alloc3D();
    ASSERT_NE(pFirst, nullptr);
    ExpectElements3DZero(pFirst);
    ExpectElements3DDistinct(pFirst);
    FreePointerArray3D(reinterpret_cast<void***>(pFirst), cRows, cCols);

    double*** pSecond = Alloc3D();
    ASSERT_NE(pSecond, nullptr);
    ExpectElements3DZero(pSecond);
    FreePointerArray3D(reinterpret_cast<void***>(pSecond), cRows, cCols);
}

// On the runtime's allocator too: not null, and released without a leak.
TEST(PointerArray, ZeroCountsGiveArraysThatAreReleased)
{
    void** p2D = AllocPointerArray2D(0, 3, 4);
    ASSERT_NE(p2D, nullptr);
    FreePointerArray2D(p2D, 0);

    void*** p3D = AllocPointerArray3D(3, 0, 5, 4);
    ASSERT_NE(p3D, nullptr);
    for (int i = 0; i < 3; i++)
    {
        EXPECT_NE(p3D[i], nullptr) << "second-level array " << i;
    }
    FreePointerArray3D(p3D, 3, 0);
}

TEST(PointerArray, ReleasingNullIsHarmless)
{
    FreePointerArray2D(nullptr, 4);
    FreePointerArray3D(nullptr, 4, 4);
}

} // namespace
