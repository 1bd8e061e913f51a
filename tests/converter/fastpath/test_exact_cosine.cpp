/*
 * Checks the cosine bit for bit against the shared case table, by its normal entry and by its slow
 * road alone, and checks which road each row takes. The pole tests then follow the cosine into the
 * converter: they convert one position line twice and compare column 6 of both output lines.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "DoubleBits.h"
#include "ExactCosine.h"
#include "CosineCases.h"
#include "PositionConversionInternal.h"
#include "TestSupport.h"

using namespace m2q;

namespace
{

class CosineTableTest : public testing::TestWithParam<CosineCase>
{
};

TEST_P(CosineTableTest, GivesTheNearestDouble)
{
    const CosineCase& c = GetParam();
    // Bits are compared rather than doubles, since == would fail on equal NaNs and would not tell
    // the two zeros apart.
    EXPECT_EQ(FormatBits(BitsOfDouble(ComputeCosine(DoubleOfBits(c.argumentBits)))),
              FormatBits(c.expectedBits));
}

// The fallback must stand on its own: it decides where the fast road cannot.
TEST_P(CosineTableTest, SlowRoadGivesTheSame)
{
    const CosineCase& c = GetParam();
    double dCosine;
    int iRoad = ComputeCosineSlowly(DoubleOfBits(c.argumentBits), &dCosine);
    EXPECT_NE(iRoad, COSINE_ROAD_UNDECIDED);
    EXPECT_EQ(FormatBits(BitsOfDouble(dCosine)), FormatBits(c.expectedBits));
}

INSTANTIATE_TEST_SUITE_P(Arguments, CosineTableTest, testing::ValuesIn(COSINE_CASES),
                         [](const testing::TestParamInfo<CosineCase>& info)
                         { return std::string(info.param.szName); });

TEST(CosineTest, EveryFiniteRowTakesTheFastRoad)
{
    for (const CosineCase& c : COSINE_CASES)
    {
        double dArgument = DoubleOfBits(c.argumentBits);
        double dCosine;
        int iRoad = ComputeCosineWithRoad(dArgument, &dCosine);
        // Special are NaN, which differs from itself, the infinities, where x - x is NaN, and
        // arguments strictly within 2^-27 of zero. The row at exactly 2^-27 must therefore take
        // the fast road.
        bool bSpecial = !(dArgument == dArgument) || dArgument - dArgument != 0.0 ||
                        (dArgument < 0x1p-27 && dArgument > -0x1p-27);
        EXPECT_EQ(iRoad, bSpecial ? COSINE_ROAD_SPECIAL : COSINE_ROAD_FAST) << c.szName;
    }
}

class PoleColumnTest : public testing::TestWithParam<PoleCase>
{
};

std::string GetColumn(const std::string& strLine, int iColumn)
{
    size_t iBegin = 0;
    for (int i = 1; i < iColumn; ++i)
    {
        // Columns count from 1: for column 2 of "1;2;3" the separator at index 1 makes the text
        // start at index 2. A missing separator wraps npos to 0, back to the line's start.
        iBegin = strLine.find(';', iBegin) + 1;
    }
    return strLine.substr(iBegin, strLine.find_first_of(";\n", iBegin) - iBegin);
}

TEST_P(PoleColumnTest, LongitudeUncertaintyAsOnLinux)
{
    const PoleCase& c = GetParam();
    std::string strLine = std::string(c.szLatitude) + ";2.0;0;0;0;0;0;0;0;0;0\n";
    char acOut[2 * POSITION_LINE_TEXT_MAX + 16] = {};
    FILE* pFile = OpenTempStream();
    ASSERT_NE(pFile, nullptr);
    ConversionState state;
    InitConversionState(&state);
    FastConversionState fast;
    InitFastConversionState(&fast);
    ConvertPositionLineFast(&state, &fast, strLine.c_str(), pFile);
    // The same line again with the same two states, so the second output line is the one for an
    // unchanged position.
    ConvertPositionLineFast(&state, &fast, strLine.c_str(), pFile);
    // A stream needs repositioning between writing and reading; each fgets below then fills its
    // own half of acOut.
    rewind(pFile);
    ASSERT_NE(fgets(acOut, sizeof(acOut) / 2, pFile), nullptr);
    ASSERT_NE(fgets(acOut + sizeof(acOut) / 2, sizeof(acOut) / 2, pFile), nullptr);
    fclose(pFile);
    EXPECT_EQ(GetColumn(acOut, 6), c.szNewFix);
    EXPECT_EQ(GetColumn(acOut + sizeof(acOut) / 2, 6), c.szSameFix);
}

INSTANTIATE_TEST_SUITE_P(Latitudes, PoleColumnTest, testing::ValuesIn(POLE_CASES),
                         [](const testing::TestParamInfo<PoleCase>& info)
                         { return std::string(info.param.szName); });

} // namespace
