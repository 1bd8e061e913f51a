#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "CaseNames.h"
#include "FastLineScan.h"
#include "FastPathReference.h"

using namespace m2q;

namespace
{

constexpr double INF = std::numeric_limits<double>::infinity();
constexpr double NAN_VALUE = std::numeric_limits<double>::quiet_NaN();
constexpr double SMALLEST_SUBNORMAL = 0x0.0000000000001p-1022;
// Fields the scan did not reach must keep what they held.
constexpr double UNTOUCHED = -7.25;

std::string Escaped(const std::string& strText)
{
    std::string strOut;
    for (unsigned char ch : strText)
    {
        char acHex[8];
        snprintf(acHex, sizeof(acHex), ch < 0x20 || ch >= 0x7f ? "\\x%02x" : "%c", ch);
        strOut += acHex;
    }
    return strOut;
}

struct ScanCase
{
    const char* szLine;
    int cStored; // what sscanf with 11 conversions returns (glibc)
    double adValues[3];
};

// Each row is what glibc's sscanf does with the line; the values compare
// bit for bit, signs of zeros and NaNs included.
const ScanCase SCAN_CASES[] = {
    {"1;2;3", 3, {1, 2, 3}},
    {" \t1;\v2;\f\r\n3", 3, {1, 2, 3}},
    {"+1.5;-0;-.5", 3, {1.5, -0.0, -0.5}},
    {"1.e2;.5;00012", 3, {100, 0.5, 12}},
    {"1E5;1e+5;1e-5", 3, {1e5, 1e5, 1e-5}},
    // A dangling exponent is taken from the line and ignored.
    {"1e;2;3", 3, {1, 2, 3}},
    {"1e+;2", 2, {1, 2}},
    {"0e;2", 2, {0, 2}},
    {"1e5e3;2", 1, {1e5}},
    {"1.5.3;2", 1, {1.5}},
    {".;1", 0, {}},
    {"-;1", 0, {}},
    {"+-1;2", 0, {}},
    {"- 1;2", 0, {}},
    {"e5;2", 0, {}},
    // Separators: directly after the number, exactly one.
    {"1 ;2", 1, {1}},
    {"1;;2", 1, {1}},
    {"1,5;2", 1, {1}},
    {";1", 0, {}},
    {"1", 1, {1}},
    {"1;", 1, {1}},
    {"\xa0"
     "1;2",
     0,
     {}},
    // Nothing but white space: EOF, not 0.
    {"", -1, {}},
    {"   \t\n", -1, {}},
    // Hexadecimal numbers, with the scan's own limits on what follows "0x".
    {"0x1p3;0X1P-2;0x1e3", 3, {8, 0.25, 483}},
    {"0x1.8p+3;0x.8p1;0x1.p1", 3, {12, 1, 2}},
    {"0x1p;2", 2, {1, 2}},
    {"0x1g;2", 1, {1}},
    {"0x1p1e;2", 1, {2}},
    {"00x1;2", 1, {0}},
    {"0x;2", 0, {}},
    {"-0x;2", 0, {}},
    {"0x.;2", 2, {0, 2}},
    {"-0x.;2", 2, {-0.0, 2}},
    {"0xp1;2", 0, {}},
    {"0x.p1;2", 1, {0}},
    {"0x1.000000000000080000001p0", 1, {0x1.0000000000001p0}},
    {"0x1.00000000000008p0;0x1.00000000000018p0", 2, {1.0, 0x1.0000000000002p0}},
    {"0x0.8p-1074;0x0.80001p-1074", 2, {0, SMALLEST_SUBNORMAL}},
    // Below the normal range glibc rounds twice and the second rounding
    // forgets the first one's round bit: the first number is read as 0.
    {"0x1.0000000000000800000p-1075;-0x1.00000000000004p-1075;0x1.00000000000018p-1075",
     3,
     {0, -SMALLEST_SUBNORMAL, SMALLEST_SUBNORMAL}},
    {"0x1.fffffffffffff8p-1023;0x1.ffffffffffffe8p-1023;0x0.00000000000018p-1022",
     3,
     {0x1p-1022, 0x0.fffffffffffffp-1022, 0x0.0000000000002p-1022}},
    {"0x1.fffffffffffff8p1023;0x1.fffffffffffff7p1023", 2, {INF, 0x1.fffffffffffffp1023}},
    // Infinities and NaNs: "nan" stops after three letters, "infinity"
    // must be whole once begun.
    {"nan;NaN;-nan", 3, {NAN_VALUE, NAN_VALUE, -NAN_VALUE}},
    {"nan(123);2", 1, {NAN_VALUE}},
    {"na;2", 0, {}},
    {"inf;-INF;inFiNiTy", 3, {INF, -INF, INF}},
    {"infin;2", 0, {}},
    {"infx;2", 1, {INF}},
    // Out of range, subnormal, ties to even and any number of digits.
    {"1e999;-1e999;1e-400", 3, {INF, -INF, 0}},
    {"4.9e-324;2.4703282292062327e-324;2.4703282292062328e-324",
     3,
     {SMALLEST_SUBNORMAL, 0, SMALLEST_SUBNORMAL}},
    {"9007199254740993;9007199254740995;9007199254740993.000000001",
     3,
     {9007199254740992.0, 9007199254740996.0, 9007199254740994.0}},
    {"1e0000000000000000000000000005;1e-99999999999999999999", 2, {1e5, 0}},
    {"0.000000000000000000000000000000000000000000000000000000000001e60;3", 2, {1, 3}},
    {"123456789012345678901234567890;0.1000000000000000055511151231257827",
     2,
     {1.2345678901234568e29, 0.1}},
    {"48.35820062;-4.55530655;-0.484", 3, {48.35820062, -4.55530655, -0.484}},
};

std::string CaseName(const ScanCase& c)
{
    return NameFromText(c.szLine);
}

void PrintTo(const ScanCase& c, std::ostream* pOut)
{
    *pOut << CaseName(c);
}

class ScanTableTest : public testing::TestWithParam<ScanCase>
{
};

void ExpectStored(const ScanCase& c, const double* adValues, int cStored)
{
    ASSERT_LE(cStored, 3) << "rows hold at most three numbers";
    for (int i = 0; i < 11; ++i)
    {
        double expected = i < cStored ? c.adValues[i] : UNTOUCHED;
        EXPECT_EQ(BitsOf(expected), BitsOf(adValues[i]))
            << "field " << i << " of \"" << Escaped(c.szLine) << "\": " << adValues[i];
    }
}

TEST_P(ScanTableTest, FastScanStoresWhatSscanfStores)
{
    const ScanCase& c = GetParam();
    for (int cNumbers : {11, 9})
    {
        double adValues[11];
        std::fill(adValues, adValues + 11, UNTOUCHED);
        int cExpected = c.cStored > cNumbers ? cNumbers : c.cStored;
        ASSERT_EQ(cExpected, ScanSemicolonNumbers(c.szLine, adValues, cNumbers))
            << "\"" << Escaped(c.szLine) << "\" with " << cNumbers;
        ExpectStored(c, adValues, cExpected);
    }
}

// The table states the reference's own results; this keeps it honest.
TEST_P(ScanTableTest, SscanfOfThisRuntimeAgrees)
{
    const ScanCase& c = GetParam();
    if (ReferenceDiffersFromGlibcOn(c.szLine))
    {
        GTEST_SKIP() << "this runtime's sscanf reads the line differently from glibc's";
    }
    double adValues[11];
    std::fill(adValues, adValues + 11, UNTOUCHED);
    ASSERT_EQ(c.cStored, ScanWithSscanf(c.szLine, adValues, 11)) << Escaped(c.szLine);
    ExpectStored(c, adValues, c.cStored);
}

INSTANTIATE_TEST_SUITE_P(TrickyLines, ScanTableTest, testing::ValuesIn(SCAN_CASES),
                         CaseNameGenerator());

struct LineLayoutCase
{
    const char* szLine;
    int cStoredOf11;
    int cStoredOf9;
};

std::string CaseName(const LineLayoutCase& c)
{
    return NameFromText(c.szLine);
}

void PrintTo(const LineLayoutCase& c, std::ostream* pOut)
{
    *pOut << CaseName(c);
}

class LineLayoutTest : public testing::TestWithParam<LineLayoutCase>
{
};

TEST_P(LineLayoutTest, CountsAsSscanfWithElevenAndNine)
{
    const LineLayoutCase& c = GetParam();
    double adFast[11];
    double adReference[11];
    EXPECT_EQ(c.cStoredOf11, ScanSemicolonNumbers(c.szLine, adFast, 11));
    EXPECT_EQ(c.cStoredOf11, ScanWithSscanf(c.szLine, adReference, 11));
    EXPECT_EQ(c.cStoredOf9, ScanSemicolonNumbers(c.szLine, adFast, 9));
    EXPECT_EQ(c.cStoredOf9, ScanWithSscanf(c.szLine, adReference, 9));
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, LineLayoutTest,
    testing::Values(LineLayoutCase{"1;2;3;4;5;6;7;8;9;10;11\n", 11, 9},
                    LineLayoutCase{"1;2;3;4;5;6;7;8;9;10;11;12;text\r\n", 11, 9},
                    LineLayoutCase{"1;2;3;4;5;6;7;8;9;10\n", 10, 9},
                    LineLayoutCase{"1;2;3;4;5;6;7;8;9 ;10;11\n", 9, 9},
                    LineLayoutCase{"1;2;3;4;5;6;7;8\n", 8, 8},
                    LineLayoutCase{"lat;lon;x_gnss\n", 0, 0}, LineLayoutCase{"1,5;2,5\n", 1, 1},
                    LineLayoutCase{"\n", -1, -1}),
    CaseNameGenerator());

void ExpectSameAsSscanf(const std::string& strLine, int cNumbers)
{
    double adFast[11];
    double adReference[11];
    std::fill(adFast, adFast + 11, UNTOUCHED);
    std::fill(adReference, adReference + 11, UNTOUCHED);
    int cFast = ScanSemicolonNumbers(strLine.c_str(), adFast, cNumbers);
    int cReference = ScanWithSscanf(strLine.c_str(), adReference, cNumbers);
    ASSERT_EQ(cReference, cFast) << "\"" << Escaped(strLine) << "\" with " << cNumbers;
    for (int i = 0; i < 11; ++i)
    {
        ASSERT_TRUE(SameScannedValue(adReference[i], adFast[i]))
            << "field " << i << " of \"" << Escaped(strLine) << "\" with " << cNumbers
            << ": sscanf " << adReference[i] << ", fast " << adFast[i];
    }
}

// White space is the C locale's six characters and nothing else, before
// any number; every other byte ends the scan where sscanf ends it.
TEST(FastLineScanTest, EveryByteBeforeAndAfterANumberAsSscanf)
{
    for (int ch = 1; ch < 256; ++ch)
    {
        std::string strByte(1, char(ch));
        ExpectSameAsSscanf(strByte + "1;2", 11);
        ExpectSameAsSscanf("1" + strByte + ";2", 11);
        ExpectSameAsSscanf("1;" + strByte + "2;3", 11);
        ExpectSameAsSscanf("1.5" + strByte + ";2", 11);
        ExpectSameAsSscanf("-1" + strByte + "5;2", 11);
        ExpectSameAsSscanf("12345678901234567" + strByte + "8;2", 11);
    }
}

// Long lines take the eight-characters-at-a-time path; the same lines with
// the number moved near the end take the one-character path.
TEST(FastLineScanTest, DigitRunsOfEveryLengthInLongAndShortLines)
{
    for (int cInteger = 0; cInteger <= 20; ++cInteger)
    {
        for (int cFraction = -1; cFraction <= 20; ++cFraction)
        {
            std::string strNumber = std::string("98765432109876543210").substr(0, cInteger);
            if (cFraction >= 0)
            {
                strNumber += "." + std::string("12345678901234567890").substr(0, cFraction);
            }
            ExpectSameAsSscanf(strNumber + ";1;2;3;4;5;6;7;8;9;10\n", 11);
            ExpectSameAsSscanf("1;2;3;4;5;6;7;8;9;10;-" + strNumber, 11);
            ExpectSameAsSscanf(strNumber + "e1;1234567890123456789\n", 11);
        }
    }
}

// A million lines are compared on every system; lines this runtime is
// known to read differently from glibc are replaced by further ones.
TEST(FastLineScanTest, MillionSeededRandomLinesAsSscanf)
{
    std::mt19937_64 rng(0x5eed2026);
    int cCompared = 0;
    while (cCompared < 1000000)
    {
        std::string strLine = MakeTrickyLine(&rng);
        if (ReferenceDiffersFromGlibcOn(strLine))
        {
            continue;
        }
        ExpectSameAsSscanf(strLine, 11);
        ExpectSameAsSscanf(strLine, 9);
        if (HasFatalFailure())
        {
            return;
        }
        cCompared++;
    }
}

struct NumberTextCase
{
    const char* szLine;
    int iNumber;        // which number of the line
    int iBegin;         // where its text begins in the line
    int iEnd;           // where the scan stood after it
    int cIntegerDigits; // 0: not written the plain way
    int cFractionDigits;
};

// Where each number stood, and which numbers count as written the plain way:
// only those may have their characters printed as they stand.
const NumberTextCase NUMBER_TEXT_CASES[] = {
    {"-12.345;0.5", 0, 0, 7, 2, 3},
    {"-12.345;0.5", 1, 8, 11, 1, 1},
    {"1;  7.25\n", 1, 4, 8, 1, 2},
    {"48.35820582;-4.55528923;0.796;0.647;0.5991", 3, 30, 35, 1, 3},
    {"+1.5", 0, 0, 4, 0, 0},
    {"007.5", 0, 0, 5, 0, 0},
    {"0.5", 0, 0, 3, 1, 1},
    {".5", 0, 0, 2, 0, 0},
    {"5", 0, 0, 1, 0, 0},
    {"5.", 0, 0, 2, 0, 0},
    {"1.5e3", 0, 0, 5, 0, 0},
    {"1.5e", 0, 0, 4, 0, 0},
    {"0x1.8", 0, 0, 5, 0, 0},
    {"-inf", 0, 0, 4, 0, 0},
    {"1.25;123456789012.5", 1, 5, 19, 12, 1},
    {"1.25;1.000000000000000000001", 1, 5, 28, 0, 0},
    {"1234567.5;0.12345678", 0, 0, 9, 7, 1},
    {"1234567.5;0.12345678", 1, 10, 20, 1, 8},
    {"1;-123456.12345678", 1, 2, 18, 6, 8},
    {"1;-12.123456789", 1, 2, 15, 2, 9},
    {"00.5", 0, 0, 4, 0, 0},
    {"-0.5e1;2", 0, 0, 6, 0, 0},
    {"-0.5E;2", 0, 0, 5, 0, 0},
};

std::string CaseName(const NumberTextCase& c)
{
    return NameFromText(c.szLine) + "_number" + std::to_string(c.iNumber);
}

void PrintTo(const NumberTextCase& c, std::ostream* pOut)
{
    *pOut << CaseName(c);
}

class NumberTextTest : public ::testing::TestWithParam<NumberTextCase>
{
};

TEST_P(NumberTextTest, TellsWhereEachNumberStoodAndItsShape)
{
    const NumberTextCase& c = GetParam();
    double adValues[11];
    ScannedNumber aNumbers[11];
    int cStored = ScanSemicolonNumbersWithTexts(c.szLine, adValues, aNumbers, 11);
    ASSERT_GT(cStored, c.iNumber) << Escaped(c.szLine);
    const ScannedNumber& number = aNumbers[c.iNumber];
    EXPECT_EQ(c.iBegin, number.pBegin - c.szLine);
    EXPECT_EQ(c.iEnd, number.pEnd - c.szLine);
    EXPECT_EQ(c.cIntegerDigits, number.cIntegerDigits);
    EXPECT_EQ(c.cFractionDigits, number.cFractionDigits);
}

INSTANTIATE_TEST_SUITE_P(NumberTexts, NumberTextTest, ::testing::ValuesIn(NUMBER_TEXT_CASES),
                         CaseNameGenerator());

// A decimal with cInteger digits (a needless leading zero first when
// bLeadingZero) and, for cFraction >= 0, a point and that many decimals.
std::string MakeDecimal(bool bNegative, bool bLeadingZero, int cInteger, int cFraction)
{
    std::string strNumber = bNegative ? "-" : "";
    if (bLeadingZero)
    {
        strNumber += "0";
    }
    strNumber += std::string("98765432109876543210").substr(0, size_t(cInteger));
    if (cFraction >= 0)
    {
        strNumber += "." + std::string("10293847561029384756").substr(0, size_t(cFraction));
    }
    return strNumber;
}

// Decimals of every layout up to 15 digits, at the start of a line, as its
// very last characters and after a start too long to be read in blocks:
// sscanf's value and count, where the number stood, and the shape told for
// exactly the numbers written the plain way.
TEST(FastLineScanTest, EveryDecimalLayoutTellsItsPlaceAndShapeAnywhereInTheLine)
{
    std::string strLongStart;
    for (int i = 0; i < 10; ++i)
    {
        strLongStart += "0." + std::string(60, '0') + ";";
    }
    for (int iForm = 0; iForm < 4; ++iForm)
    {
        bool bNegative = (iForm & 1) != 0;
        bool bLeadingZero = (iForm & 2) != 0;
        for (int cInteger = 1; cInteger <= 10; ++cInteger)
        {
            for (int cFraction = -1; cInteger + cFraction <= 15; ++cFraction)
            {
                std::string strNumber = MakeDecimal(bNegative, bLeadingZero, cInteger, cFraction);
                bool bPlain = !bLeadingZero && cFraction > 0;
                const std::string astrBefore[] = {"", "1;", strLongStart};
                for (const std::string& strBefore : astrBefore)
                {
                    std::string strLine = strBefore + strNumber + (strBefore == "1;" ? "" : ";2\n");
                    int iNumber = strBefore.empty() ? 0 : strBefore == "1;" ? 1 : 10;
                    int cNumbers = iNumber == 10 ? 11 : 2;
                    double adFast[11];
                    double adReference[11];
                    ScannedNumber aNumbers[11];
                    int cStored =
                        ScanSemicolonNumbersWithTexts(strLine.c_str(), adFast, aNumbers, cNumbers);
                    ASSERT_EQ(ScanWithSscanf(strLine.c_str(), adReference, cNumbers), cStored)
                        << strLine;
                    ASSERT_GT(cStored, iNumber) << strLine;
                    EXPECT_TRUE(SameScannedValue(adReference[iNumber], adFast[iNumber]))
                        << strLine << ": sscanf " << adReference[iNumber] << ", fast "
                        << adFast[iNumber];
                    const ScannedNumber& number = aNumbers[iNumber];
                    EXPECT_EQ(strBefore.size(), size_t(number.pBegin - strLine.c_str())) << strLine;
                    EXPECT_EQ(strBefore.size() + strNumber.size(),
                              size_t(number.pEnd - strLine.c_str()))
                        << strLine;
                    EXPECT_EQ(bPlain ? cInteger : 0, number.cIntegerDigits) << strLine;
                    EXPECT_EQ(bPlain ? cFraction : 0, number.cFractionDigits) << strLine;
                }
            }
        }
    }
}

} // namespace
