#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "CosineCases.h"
#include "DoubleBits.h"
#include "ExactCosine.h"
#include "PositionColumnTable.h"
#include "TableCosine.h"
#include "TableCosineInternal.h"

using namespace m2q;

namespace
{

std::string FormatCosine(double d)
{
    return FormatBits(BitsOfDouble(d));
}

// The argument, the table's cosine and the exact one, when they differ.
std::string CompareWithExact(double x)
{
    double dTable = ComputeCosineByTable(x);
    double dExact = ComputeCosine(x);
    if (BitsOfDouble(dTable) == BitsOfDouble(dExact))
    {
        return "";
    }
    char szText[96];
    snprintf(szText, sizeof(szText), "cos(%a): table %a, exact %a", x, dTable, dExact);
    return szText;
}

class TableCosineCaseTest : public testing::TestWithParam<CosineCase>
{
};

TEST_P(TableCosineCaseTest, GivesTheNearestDouble)
{
    const CosineCase& c = GetParam();
    EXPECT_EQ(FormatCosine(ComputeCosineByTable(DoubleOfBits(c.argumentBits))),
              FormatBits(c.expectedBits));
}

INSTANTIATE_TEST_SUITE_P(Arguments, TableCosineCaseTest, testing::ValuesIn(COSINE_CASES),
                         [](const testing::TestParamInfo<CosineCase>& info)
                         { return std::string(info.param.szName); });

TEST(TableCosineTest, PoleLatitudesAsTheExactCosine)
{
    for (const PoleCase& c : POLE_CASES)
    {
        EXPECT_EQ(CompareWithExact(DEG_TO_RAD * strtod(c.szLatitude, nullptr)), "") << c.szName;
    }
}

// ---- The table, against an evaluation of its own at 113 bits.

#if defined(__SIZEOF_FLOAT128__)
__extension__ typedef __float128 Quad;

// Taylor series of cos and sin of |x| < 2, until the terms vanish at 113
// bits; each term is below the last, so the error stays near 2^-110.
void EvaluateQuad(double x, Quad* pCos, Quad* pSin)
{
    Quad x2 = Quad(x) * Quad(x);
    Quad cosTerm = 1;
    Quad sinTerm = x;
    Quad cosSum = 0;
    Quad sinSum = 0;
    for (int n = 0; n < 80; n += 2)
    {
        cosSum += cosTerm;
        sinSum += sinTerm;
        cosTerm = -cosTerm * x2 / Quad((n + 1) * (n + 2));
        sinTerm = -sinTerm * x2 / Quad((n + 2) * (n + 3));
    }
    *pCos = cosSum;
    *pSin = sinSum;
}

bool IsWithin(double hi, double lo, Quad value, Quad bound)
{
    Quad diff = Quad(hi) + Quad(lo) - value;
    return diff <= bound && -diff <= bound;
}
#endif

// Each entry: the high parts are the nearest doubles (the cosine's also the
// exact cosine's), and high and low together within 2^-104 of cos and sin.
TEST(TableCosineTest, TableHoldsCosineAndSineOfEachStep)
{
#if defined(__SIZEOF_FLOAT128__)
    for (int j = 0; j <= TABLE_LAST_INDEX; ++j)
    {
        const CosineSinePoint& point = TABLE_POINTS[j];
        double a = j * TABLE_STEP;
        Quad cosQuad;
        Quad sinQuad;
        EvaluateQuad(a, &cosQuad, &sinQuad);
        EXPECT_EQ(FormatCosine(point.cosHi), FormatCosine(ComputeCosine(a))) << j;
        EXPECT_EQ(FormatCosine(point.cosHi), FormatCosine(double(cosQuad))) << j;
        EXPECT_EQ(FormatCosine(point.sinHi), FormatCosine(double(sinQuad))) << j;
        EXPECT_TRUE(IsWithin(point.cosHi, point.cosLo, cosQuad, Quad(0x1p-104))) << j;
        EXPECT_TRUE(IsWithin(point.sinHi, point.sinLo, sinQuad, Quad(0x1p-104))) << j;
    }
#else
    GTEST_SKIP() << "no 113-bit floating point in this compiler";
#endif
}

// ---- The rounding test, against the midpoints between doubles.

struct RoundingCase
{
    const char* szName;
    double h;
    double l;
    double dError;
    bool bProven;
};

void PrintTo(const RoundingCase& c, std::ostream* pOs)
{
    *pOs << c.szName;
}

// Doubles in [1/2, 1) lie 2^-53 apart, their midpoints 2^-54 from each;
// below 1 and 1/2 the doubles lie half as far apart as above; in [2^-4,
// 2^-3), near the poles, 2^-56 apart.
const RoundingCase ROUNDING_CASES[] = {
    {"FarFromMidpoints", 0.75, 0x1p-60, 0x1p-64, true},
    {"ShortOfMidpointAbove", 0.75, 0x1p-54 - 0x1p-62, 0x1p-64, true},
    {"ReachesMidpointAbove", 0.75, 0x1p-54 - 0x1p-62, 0x1p-62, false},
    {"ReachesMidpointBelow", 0.75, -0x1p-54 + 0x1p-62, 0x1p-62, false},
    {"ErrorAloneReachesMidpoint", 0.75, 0.0, 0x1p-54, false},
    {"ShortOfMidpointBelowOne", 1.0, -0x1.cp-55, 0x1p-60, true},
    {"ReachesMidpointBelowOne", 1.0, -0x1.cp-55, 0x1p-57, false},
    {"AboveOneErrorReachesBelow", 1.0, 0x1.cp-55, 0x1p-57, false},
    {"ErrorReachesMidpointBelowHalf", 0.5, 0.0, 0x1p-55, false},
    {"ShortOfMidpointBelowHalf", 0.5, 0.0, 0x1p-56, true},
    {"NearPoleCosine", 0x1.21bd54fc5f9a7p-4, 0x1p-57 - 0x1p-66, 0x1p-68, true},
    {"NearPoleCosineUndecided", 0x1.21bd54fc5f9a7p-4, 0x1p-57 - 0x1p-66, 0x1p-66, false},
};

class TableCosineRoundingTest : public testing::TestWithParam<RoundingCase>
{
};

TEST_P(TableCosineRoundingTest, ProvesOnlyWhatRoundsToTheSameDouble)
{
    const RoundingCase& c = GetParam();
    EXPECT_EQ(IsNearestWithin(c.h, c.l, c.dError), c.bProven);
}

INSTANTIATE_TEST_SUITE_P(Cases, TableCosineRoundingTest, testing::ValuesIn(ROUNDING_CASES),
                         [](const testing::TestParamInfo<RoundingCase>& info)
                         { return std::string(info.param.szName); });

// ---- Where the table's evaluation must answer, and where it must not.

struct ArgumentCase
{
    const char* szName;
    double x;
};

void PrintTo(const ArgumentCase& c, std::ostream* pOs)
{
    *pOs << c.szName;
}

const ArgumentCase ANSWERED_CASES[] = {
    {"Zero", 0.0},
    {"MinusZero", -0.0},
    {"SmallestSubnormal", 0x1p-1074},
    {"Tiny", 1e-300},
    {"BelowTwoToMinus27", 0x1.fffffffffffffp-28},
    {"FirstStepsMidpoint", 0x1p-7},
    {"BenchmarkLatitude", DEG_TO_RAD * 48.3582},
    {"MinusBenchmarkLatitude", DEG_TO_RAD * -48.3582},
    {"Latitude45", DEG_TO_RAD * 45.0},
    {"Latitude77", DEG_TO_RAD * 77.0},
    {"Latitude86", DEG_TO_RAD * 86.0},
    {"LastStep", 1.5},
    {"BelowLimit", 0x1.81fffffffffffp+0},
    {"MinusBelowLimit", -0x1.81fffffffffffp+0},
};

class TableCosineAnsweredTest : public testing::TestWithParam<ArgumentCase>
{
};

TEST_P(TableCosineAnsweredTest, ProvesTheExactCosine)
{
    const ArgumentCase& c = GetParam();
    double dCosine = -2.0;
    ASSERT_TRUE(TryCosineByTable(c.x, &dCosine));
    EXPECT_EQ(FormatCosine(dCosine), FormatCosine(ComputeCosine(c.x)));
}

INSTANTIATE_TEST_SUITE_P(Arguments, TableCosineAnsweredTest, testing::ValuesIn(ANSWERED_CASES),
                         [](const testing::TestParamInfo<ArgumentCase>& info)
                         { return std::string(info.param.szName); });

const ArgumentCase REFUSED_CASES[] = {
    {"Limit", TABLE_LIMIT},
    {"MinusLimit", -TABLE_LIMIT},
    {"AboveLimit", 0x1.8200000000001p+0},
    {"HalfPi", 0x1.921fb54442d18p+0},
    {"Latitude87", DEG_TO_RAD * 87.0},
    {"Two", 2.0},
    {"Huge", 1e300},
    {"Infinity", HUGE_VAL},
    {"MinusInfinity", -HUGE_VAL},
    {"Nan", DoubleOfBits(0x7ff8000000000000u)},
    {"MinusNanWithPayload", DoubleOfBits(0xfff8000000012345u)},
};

class TableCosineRefusedTest : public testing::TestWithParam<ArgumentCase>
{
};

TEST_P(TableCosineRefusedTest, LeavesTheArgumentToTheExactCosine)
{
    const ArgumentCase& c = GetParam();
    double dCosine = -2.0;
    EXPECT_FALSE(TryCosineByTable(c.x, &dCosine));
    EXPECT_EQ(CompareWithExact(c.x), "");
}

INSTANTIATE_TEST_SUITE_P(Arguments, TableCosineRefusedTest, testing::ValuesIn(REFUSED_CASES),
                         [](const testing::TestParamInfo<ArgumentCase>& info)
                         { return std::string(info.param.szName); });

// Latitudes of 8 decimals whose cosine lies within 2^-70 of a midpoint
// between doubles (bench/table_cosine_constants.py --hard-cases), with the
// nearest double to it: closer than the evaluation's error bound allows it
// to decide, so the rounding test must give them up, and the exact cosine
// round them.
struct HardCase
{
    const char* szName;
    uint64_t argumentBits;
    uint64_t expectedBits;
};

void PrintTo(const HardCase& c, std::ostream* pOs)
{
    *pOs << c.szName;
}

const HardCase HARD_CASES[] = {
    {"Latitude0_50009205", 0x3f81e01e43d6d4f8u, 0x3fefffb01e12bd2bu},
    {"Latitude12_00031376", 0x3fcacf17e36a8198u, 0x3fef4cf9cf363c86u},
    {"Latitude30_00025735", 0x3fe0c15ba396eb03u, 0x3febb67632a25d7eu},
    {"Latitude45_00077885", 0x3fe92217d6382948u, 0x3fe6a08a3e07a2eeu},
    {"Latitude48_35859126", 0x3feb022f2ec8aa9eu, 0x3fe5434f38dd40eau},
    {"Latitude60_00080095", 0x3ff0c160e0b1c42au, 0x3fdfffcd38d90bd1u},
    {"Latitude70_00001139", 0x3ff38c3576e74f6fu, 0x3fd5e3a7abf5aa4eu},
    {"Latitude78_50027332", 0x3ff5ebe1a3a02e83u, 0x3fc984bc3c887c6du},
    {"Latitude85_00003884", 0x3ff7bc8a858daf5bu, 0x3fb64fcb64575463u},
};

class TableCosineHardTest : public testing::TestWithParam<HardCase>
{
};

TEST_P(TableCosineHardTest, UndecidedAndExactlyRounded)
{
    const HardCase& c = GetParam();
    double x = DoubleOfBits(c.argumentBits);
    double dCosine;
    EXPECT_FALSE(TryCosineByTable(x, &dCosine));
    EXPECT_EQ(FormatCosine(ComputeCosineByTable(x)), FormatBits(c.expectedBits));
    EXPECT_EQ(FormatCosine(ComputeCosineByTable(-x)), FormatBits(c.expectedBits));
}

INSTANTIATE_TEST_SUITE_P(Latitudes, TableCosineHardTest, testing::ValuesIn(HARD_CASES),
                         [](const testing::TestParamInfo<HardCase>& info)
                         { return std::string(info.param.szName); });

// ---- Sweeps: the same bits as the exact cosine on every argument.

uint64_t NextRandom(uint64_t* pState) // splitmix64
{
    uint64_t z = (*pState += 0x9e3779b97f4a7c15u);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
    return z ^ (z >> 31);
}

// Latitudes of 8 decimals, i 10^-8 degrees: i / 10^8 of two exact doubles,
// rounded once, is the double that the text of 8 decimals reads as.
void AddLatitudes(std::vector<double>* pArguments, int64_t iFrom, int64_t iTo)
{
    for (int64_t i = iFrom; i <= iTo; ++i)
    {
        pArguments->push_back(DEG_TO_RAD * (double(i) / 1e8));
    }
}

void AddNeighbours(std::vector<double>* pArguments, double x, int cEachSide)
{
    for (int i = -cEachSide; i <= cEachSide; ++i)
    {
        double y = x;
        for (int k = 0; k < (i < 0 ? -i : i); ++k)
        {
            y = nextafter(y, i < 0 ? -HUGE_VAL : HUGE_VAL);
        }
        pArguments->push_back(y);
        pArguments->push_back(-y);
    }
}

void SweepLatitudesNearZero(std::vector<double>* pArguments)
{
    AddLatitudes(pArguments, -100000, 100000);
}

void SweepLatitudesNearBenchmark(std::vector<double>* pArguments)
{
    AddLatitudes(pArguments, 4835820000 - 100000, 4835820000 + 100000);
}

void SweepLatitudesNear60And77(std::vector<double>* pArguments)
{
    AddLatitudes(pArguments, 6000000000 - 50000, 6000000000 + 50000);
    AddLatitudes(pArguments, -7700000000 - 50000, -7700000000 + 50000);
}

// The last latitudes the table serves (to 86.3912925 degrees) and the first
// beyond.
void SweepLatitudesAcrossLimit(std::vector<double>* pArguments)
{
    AddLatitudes(pArguments, 8639129250 - 50000, 8639129250 + 20000);
    AddLatitudes(pArguments, -8639129250 - 20000, -8639129250 + 50000);
}

void SweepRandomLatitudes(std::vector<double>* pArguments)
{
    uint64_t state = 1;
    for (int i = 0; i < 200000; ++i)
    {
        double lat = double(NextRandom(&state) >> 11) * 0x1p-53 * 180.0 - 90.0;
        pArguments->push_back(DEG_TO_RAD * lat);
    }
}

void SweepRandomRadians(std::vector<double>* pArguments)
{
    uint64_t state = 2;
    for (int i = 0; i < 200000; ++i)
    {
        pArguments->push_back((double(NextRandom(&state) >> 11) * 0x1p-53 * 2.0 - 1.0) * 1.6);
    }
}

// Doubles of every exponent below 2 (the limit's and below).
void SweepRandomBitsBelowTwo(std::vector<double>* pArguments)
{
    uint64_t state = 3;
    for (int i = 0; i < 100000; ++i)
    {
        uint64_t bits = NextRandom(&state);
        uint64_t exponent = (bits >> 52) % 1024;
        pArguments->push_back(DoubleOfBits((bits & 0x800fffffffffffffu) | (exponent << 52)));
    }
}

// Each step a_j and the ends of its interval, a_j +- 1/128, where the step
// changes: r at 0 and at its largest, on both sides.
void SweepStepsAndTheirEnds(std::vector<double>* pArguments)
{
    for (int j = 0; j <= TABLE_LAST_INDEX; ++j)
    {
        double a = j * TABLE_STEP;
        AddNeighbours(pArguments, a, 16);
        AddNeighbours(pArguments, a + TABLE_STEP / 2, 16);
    }
    AddNeighbours(pArguments, TABLE_LIMIT, 64);
}

// Around 2^-26.5, where cos x lies next to the midpoint between 1 and the
// double below it, which lie twice as close as the doubles above 1.
void SweepMidpointBelowOne(std::vector<double>* pArguments)
{
    AddNeighbours(pArguments, 0x1.6a09e667f3bcdp-27, 2000);
}

struct SweepCase
{
    const char* szName;
    void (*pAdd)(std::vector<double>* pArguments);
};

void PrintTo(const SweepCase& c, std::ostream* pOs)
{
    *pOs << c.szName;
}

const SweepCase SWEEP_CASES[] = {
    {"LatitudesNearZero", SweepLatitudesNearZero},
    {"LatitudesNearBenchmark", SweepLatitudesNearBenchmark},
    {"LatitudesNear60And77", SweepLatitudesNear60And77},
    {"LatitudesAcrossLimit", SweepLatitudesAcrossLimit},
    {"RandomLatitudes", SweepRandomLatitudes},
    {"RandomRadians", SweepRandomRadians},
    {"RandomBitsBelowTwo", SweepRandomBitsBelowTwo},
    {"StepsAndTheirEnds", SweepStepsAndTheirEnds},
    {"MidpointBelowOne", SweepMidpointBelowOne},
};

class TableCosineSweepTest : public testing::TestWithParam<SweepCase>
{
};

TEST_P(TableCosineSweepTest, SameBitsAsTheExactCosine)
{
    std::vector<double> arguments;
    GetParam().pAdd(&arguments);
    int cDifferent = 0;
    for (double x : arguments)
    {
        std::string strDifference = CompareWithExact(x);
        if (!strDifference.empty() && ++cDifferent <= 8)
        {
            ADD_FAILURE() << strDifference;
        }
    }
    EXPECT_EQ(cDifferent, 0);
}

INSTANTIATE_TEST_SUITE_P(Arguments, TableCosineSweepTest, testing::ValuesIn(SWEEP_CASES),
                         [](const testing::TestParamInfo<SweepCase>& info)
                         { return std::string(info.param.szName); });

} // namespace
