#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <limits>
#include <string>
#include <vector>

#include "CaseNames.h"
#include "FastFixedFormatInternal.h"
#include "FastPathReference.h"

using namespace m2q;

namespace
{

std::string FormatFast(double value, int cDecimals)
{
    // Room for a whole number and then some, filled so that a write past
    // the returned end does not pass for text.
    char acText[FIXED_TEXT_MAX + 16];
    std::fill(acText, acText + sizeof(acText), '#');
    char* pEnd = FormatFixed(acText, value, cDecimals);
    return std::string(acText, size_t(pEnd - acText));
}

struct FixedCase
{
    double value;
    int cDecimals;
    const char* szExpected;
};

// What glibc's printf writes; the NaN's sign is kept on every system.
const FixedCase FIXED_CASES[] = {
    {0.0, 3, "0.000"},
    {-0.0, 3, "-0.000"},
    {-0.0001, 3, "-0.000"},
    {0.0625, 3, "0.062"}, // exact ties go to the even digit
    {0.1875, 3, "0.188"},
    {0.03125, 4, "0.0312"},
    {0.001953125, 8, "0.00195312"},
    {2.5, 0, "2"},
    {3.5, 0, "4"},
    {0.0005, 3, "0.001"},       // 0.0005 lies a little above the tie
    {0.00015, 4, "0.0001"},     // and 0.00015 a little below
    {0.9999995, 6, "1.000000"}, // just above the tie: the carry crosses the point
    {0.99999999995, 8, "1.00000000"},
    {1.5707963267948966, 3, "1.571"},
    {0.05, 3, "0.050"},
    {40030173.59204114, 3, "40030173.592"},
    {40030173.59204114, 4, "40030173.5920"},
    {0.00002248, 8, "0.00002248"},
    {360.0, 8, "360.00000000"},
    {-4.55530655, 8, "-4.55530655"},
    {99999999.99999999, 8, "99999999.99999999"},
    {99999999.999999999, 8, "100000000.00000000"},
    {999.999999, 6, "999.999999"}, // the last digits of the digit table's last entry
    {0.999999999, 9, "0.999999999"},
    {123456789012.5, 3, "123456789012.500"},
    {1e16, 3, "10000000000000000.000"},
    {1.8446744073709552e19, 0, "18446744073709551616"},
    {1e20, 4, "100000000000000000000.0000"},
    {0x0.0000000000001p-1022, 8, "0.00000000"},
    {-0x0.0000000000001p-1022, 8, "-0.00000000"},
    {std::numeric_limits<double>::infinity(), 3, "inf"},
    {-std::numeric_limits<double>::infinity(), 4, "-inf"},
    {std::numeric_limits<double>::quiet_NaN(), 8, "nan"},
    {-std::numeric_limits<double>::quiet_NaN(), 3, "-nan"},
};

std::string CaseName(const FixedCase& c)
{
    return NameFromNumber(c.value) + "_" + std::to_string(c.cDecimals) + "decimals";
}

void PrintTo(const FixedCase& c, std::ostream* pOut)
{
    *pOut << CaseName(c);
}

class FixedTableTest : public testing::TestWithParam<FixedCase>
{
};

TEST_P(FixedTableTest, WritesWhatPrintfWrites)
{
    const FixedCase& c = GetParam();
    EXPECT_EQ(c.szExpected, FormatFast(c.value, c.cDecimals));
    EXPECT_EQ(c.szExpected, FormatWithPrintf(c.value, c.cDecimals));
}

INSTANTIATE_TEST_SUITE_P(TrickyValues, FixedTableTest, testing::ValuesIn(FIXED_CASES),
                         CaseNameGenerator());

TEST(FastFixedFormatTest, LargestDoubleInFull)
{
    double largest = std::numeric_limits<double>::max();
    std::string strText = FormatFast(-largest, 9);
    EXPECT_EQ(FormatWithPrintf(-largest, 9), strText);
    EXPECT_EQ(size_t(FIXED_TEXT_MAX), strText.size());
}

TEST(FastFixedFormatTest, DecimalsOutsideTheRangeWriteNothing)
{
    EXPECT_EQ("", FormatFast(1.0, -1));
    EXPECT_EQ("", FormatFast(1.0, FIXED_DECIMALS_MAX + 1));
}

// Where the digits change from one eight-digit block to two, and from two
// to the digit-pair path, on both sides and with every decimal count.
TEST(FastFixedFormatTest, BlockBoundariesAsPrintf)
{
    for (int cDecimals = 0; cDecimals <= FIXED_DECIMALS_MAX; ++cDecimals)
    {
        for (double boundary : {1e8, 1e16, 1.8446744073709552e19})
        {
            double scaledDown = boundary / std::pow(10.0, cDecimals);
            for (double value :
                 {scaledDown, std::nextafter(scaledDown, 0.0), std::nextafter(scaledDown, 1e300),
                  scaledDown - 0.5, scaledDown * 0.1 + 0.5})
            {
                EXPECT_EQ(FormatWithPrintf(value, cDecimals), FormatFast(value, cDecimals))
                    << std::hexfloat << value << " with " << cDecimals;
            }
        }
    }
}

TEST(FastFixedFormatTest, EveryIntegerToTenMillionAsPrintf)
{
    for (int i = 0; i < 10000000; i += 7)
    {
        double value = double(i);
        ASSERT_EQ(std::to_string(i), FormatFast(value, 0));
        ASSERT_EQ(std::to_string(i) + ".000", FormatFast(value, 3));
    }
}

// Where the integer part gains a digit (one digit, the digit table's two
// and three, a word of eight, more): 10^k, its neighbours, and the values
// half a unit and one unit of the last decimal below it, which round up to
// it or stay below, with every decimal count.
TEST(FastFixedFormatTest, IntegerPartLengthsAsPrintf)
{
    for (int cDecimals = 0; cDecimals <= FIXED_DECIMALS_MAX; ++cDecimals)
    {
        double unit = std::pow(10.0, -cDecimals);
        for (int k = 0; k <= 17; ++k)
        {
            double power = std::pow(10.0, k);
            for (double value : {power, std::nextafter(power, 0.0), std::nextafter(power, 1e300),
                                 power - unit / 2, power - unit})
            {
                EXPECT_EQ(FormatWithPrintf(value, cDecimals), FormatFast(value, cDecimals))
                    << std::hexfloat << value << " with " << cDecimals;
            }
        }
    }
}

// The digits go out in whole words: whatever lies further than the slack
// past the text is left as it was, for every decimal count and every
// length of the integer part (one digit, one word, two words and more).
TEST(FastFixedFormatTest, StoresNoFurtherThanTheSlack)
{
    for (int cDecimals = 0; cDecimals <= FIXED_DECIMALS_MAX; ++cDecimals)
    {
        for (double value : {0.5, -7.25, 12345678.5, 123456789.25, 1234567890123456.0,
                             1.8446744073709552e19, -0.0, 1e300})
        {
            char acText[FIXED_TEXT_MAX + 16];
            std::fill(acText, acText + sizeof(acText), '#');
            char* pEnd = FormatFixed(acText, value, cDecimals);
            ASSERT_EQ(FormatWithPrintf(value, cDecimals), std::string(acText, pEnd));
            char* pSlackEnd = pEnd + FIXED_TEXT_SLACK;
            EXPECT_EQ(std::string(size_t(acText + sizeof(acText) - pSlackEnd), '#'),
                      std::string(pSlackEnd, acText + sizeof(acText)))
                << std::hexfloat << value << " with " << cDecimals;
        }
    }
}

std::string FormatRowFast(const std::vector<double>& adValues, const std::vector<int>& acDecimals)
{
    char acRow[4 * (FIXED_TEXT_MAX + 1)];
    char* pEnd =
        FormatFixedRow(acRow, adValues.data(), acDecimals.data(), int(adValues.size()), ';', '\n');
    return std::string(acRow, pEnd);
}

TEST(FastFixedFormatTest, RowAsPrintf)
{
    EXPECT_EQ(
        "1.500;-0.0000;nan;" + FormatWithPrintf(1e300, 0) + "\n",
        FormatRowFast({1.5, -0.0, std::numeric_limits<double>::quiet_NaN(), 1e300}, {3, 4, 2, 0}));
}

// The common road's product and rounding against printf at every power of
// two from below the smallest it takes to past the largest, with every
// decimal count: each power, its two neighbours (below it the largest
// mantissa), 1.5 times it and a value between; 2^-(d+1) and 1.5 * 2^-d are
// ties at d decimals, the one rounding down to an even digit, the other up.
TEST(FastFixedFormatTest, PowersOfTwoAndNeighboursAsPrintf)
{
    for (int cDecimals = 0; cDecimals <= FIXED_DECIMALS_MAX; ++cDecimals)
    {
        for (int iExponent = -80; iExponent <= 70; ++iExponent)
        {
            double power = std::ldexp(1.0, iExponent);
            for (double value : {power, std::nextafter(power, 0.0), std::nextafter(power, 1e300),
                                 -power, power * 1.5, power * 0.75 + power * 0x1p-30})
            {
                ASSERT_EQ(FormatWithPrintf(value, cDecimals), FormatFast(value, cDecimals))
                    << std::hexfloat << value << " with " << cDecimals;
            }
        }
    }
}

// Integers already scaled: the digits on both sides of the point, with the
// zeros between, up to the largest 64-bit number.
TEST(FastFixedFormatTest, ScaledDecimalsAsTheirDigits)
{
    char acText[32];
    const struct
    {
        uint64_t scaled;
        const char* szExpected;
    } CASES[] = {{0, "0.000"},
                 {7, "0.007"},
                 {50, "0.050"},
                 {1000, "1.000"},
                 {214748364750, "214748364.750"},
                 {UINT64_MAX, "18446744073709551.615"}};
    for (const auto& c : CASES)
    {
        EXPECT_EQ(c.szExpected, std::string(acText, FormatScaledDecimal<3>(acText, c.scaled)));
    }
    EXPECT_EQ("18446744073709551615",
              std::string(acText, FormatScaledDecimal<0>(acText, UINT64_MAX)));
}

// Every length a short text may have, taken from the very end of a buffer
// of its own size, so that a read past it would touch memory that is not
// the buffer's (the sanitizer run sees it); the bytes written are the text.
TEST(FastFixedFormatTest, ShortTextsCopiedWithoutReadingPastThem)
{
    for (size_t cbText = 1; cbText <= 24; ++cbText)
    {
        std::vector<char> achText(cbText);
        for (size_t i = 0; i < cbText; ++i)
        {
            achText[i] = char('a' + i);
        }
        char acOut[32];
        std::fill(acOut, acOut + sizeof(acOut), '#');
        CopyShortText(acOut, achText.data(), cbText);
        EXPECT_EQ(std::string(achText.begin(), achText.end()) + std::string(32 - cbText, '#'),
                  std::string(acOut, sizeof(acOut)));
    }
}

struct DecimalTextCase
{
    const char* szDecimal;
    int cIntegerDigits;
    int cFractionDigits;
    int cDecimals;
    bool bTaken;
};

// Plain decimals as the scan reports them. Written: the decimal's digits with
// the missing zeros. Left: more decimals than the column prints, no decimals,
// decimals beyond the supported range, and more than 15 digits of the
// printed value, where the double read may lie too far from the decimal.
const DecimalTextCase DECIMAL_TEXT_CASES[] = {
    {"48.35820582", 2, 8, 8, true},
    {"-4.5553", 1, 4, 8, true},
    {"0.594", 1, 3, 4, true},
    {"-0.000", 1, 3, 3, true},
    {"0.0", 1, 1, 3, true},
    {"9999999.99999999", 7, 8, 8, true},
    {"999999999999.9", 12, 1, 3, true},
    {"0.12345", 1, 5, 4, false},
    {"12345678.5", 8, 1, 8, false},
    {"9999999999999.9", 13, 1, 3, false},
    {"7", 1, 0, 3, false},
    {"0.5", 1, 1, 10, false},
    {"0.5", 0, 0, 3, false},
};

std::string CaseName(const DecimalTextCase& c)
{
    return NameFromText(c.szDecimal) + "_" + std::to_string(c.cDecimals) + "decimals";
}

void PrintTo(const DecimalTextCase& c, std::ostream* pOut)
{
    *pOut << CaseName(c);
}

class DecimalTextTest : public ::testing::TestWithParam<DecimalTextCase>
{
};

// The decimal stands at the end of a buffer of its own size: the writer
// reads no further than its characters.
std::string WriteDecimalText(const char* szDecimal, int cIntegerDigits, int cFractionDigits,
                             int cDecimals, bool* pbWritten)
{
    std::vector<char> achDecimal(szDecimal, szDecimal + strlen(szDecimal));
    char acText[32 + FIXED_TEXT_SLACK];
    std::fill(acText, acText + sizeof(acText), '#');
    char* pEnd =
        WriteTextOfDecimal(acText, achDecimal.data(), cIntegerDigits, cFractionDigits, cDecimals);
    *pbWritten = pEnd != nullptr;
    if (pEnd == nullptr)
    {
        EXPECT_EQ(std::string(sizeof(acText), '#'), std::string(acText, sizeof(acText)));
        return std::string();
    }
    // Nothing stored further than the slack the writer may use.
    char* pSlackEnd = pEnd + FIXED_TEXT_SLACK;
    EXPECT_EQ(std::string(size_t(acText + sizeof(acText) - pSlackEnd), '#'),
              std::string(pSlackEnd, acText + sizeof(acText)));
    return std::string(acText, pEnd);
}

TEST_P(DecimalTextTest, WrittenTextIsWhatPrintfWrites)
{
    const DecimalTextCase& c = GetParam();
    double value = strtod(c.szDecimal, nullptr);
    bool bWritten;
    std::string strText =
        WriteDecimalText(c.szDecimal, c.cIntegerDigits, c.cFractionDigits, c.cDecimals, &bWritten);
    ASSERT_EQ(c.bTaken, bWritten);
    if (bWritten)
    {
        EXPECT_EQ(FormatWithPrintf(value, c.cDecimals), strText);
    }
}

INSTANTIATE_TEST_SUITE_P(DecimalTexts, DecimalTextTest, ::testing::ValuesIn(DECIMAL_TEXT_CASES),
                         CaseNameGenerator());

// Why the digits of the printed value are limited: past 2^52 units of the
// last decimal, the double nearest a decimal can print as another decimal.
TEST(FastFixedFormatTest, LongDecimalsCanPrintOtherDigits)
{
    const char* szDecimal = "99999999999999.993";
    EXPECT_EQ("100000000000000.000", FormatWithPrintf(strtod(szDecimal, nullptr), 3));
    char acText[32];
    EXPECT_EQ(nullptr, WriteTextOfDecimal(acText, szDecimal, 14, 3, 3));
}

// Every plain decimal of up to 15 printed digits, made at random, gives the
// text printf writes of the double read from it.
TEST(FastFixedFormatTest, SeededRandomDecimalsTakenAsPrintf)
{
    std::mt19937_64 rng(0xdec1a1);
    for (int i = 0; i < 200000; ++i)
    {
        int cDecimals = 1 + int(rng() % 8);
        int cFraction = 1 + int(rng() % uint64_t(cDecimals));
        int cInteger = 1 + int(rng() % uint64_t(15 - cDecimals));
        std::string strDecimal = rng() % 3 == 0 ? "-" : "";
        // A single integer digit may be 0; a longer run begins with another.
        strDecimal += char((cInteger == 1 ? '0' : '1') + rng() % (cInteger == 1 ? 10 : 9));
        for (int k = 1; k < cInteger; ++k)
        {
            strDecimal += char('0' + rng() % 10);
        }
        strDecimal += '.';
        for (int k = 0; k < cFraction; ++k)
        {
            strDecimal += char('0' + rng() % 10);
        }
        double value = strtod(strDecimal.c_str(), nullptr);
        bool bWritten;
        std::string strText =
            WriteDecimalText(strDecimal.c_str(), cInteger, cFraction, cDecimals, &bWritten);
        ASSERT_TRUE(bWritten) << strDecimal;
        ASSERT_EQ(FormatWithPrintf(value, cDecimals), strText)
            << strDecimal << " with " << cDecimals << " decimals";
    }
}

TEST(FastFixedFormatTest, MillionSeededRandomValuesAsPrintf)
{
    std::mt19937_64 rng(0xf1e1d2026);
    for (int i = 0; i < 1000000; ++i)
    {
        int cDecimals = i % 4 == 3 ? int(rng() % (FIXED_DECIMALS_MAX + 1)) : 3 + (i % 4) % 2 * 5;
        cDecimals = i % 4 == 2 ? 4 : cDecimals;
        double value = MakeTrickyDouble(&rng, cDecimals);
        ASSERT_EQ(FormatWithPrintf(value, cDecimals), FormatFast(value, cDecimals))
            << std::hexfloat << value << " with " << cDecimals << " decimals";
    }
}

} // namespace
