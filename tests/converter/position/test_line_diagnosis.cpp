// The reason given for a skipped line: how far the numbers went and the
// likeliest cause at the place where they stopped.
#include <gtest/gtest.h>

#include <string>

#include "LineDiagnosis.h"

using namespace m2q;

namespace
{

// One row of the table below: a raw CSV line with its line end, and the text expected for it.
struct DiagnosisCase
{
    const char* szName;
    const char* szLine;
    // Compared character for character, so the count, the column, the quoted character and the
    // cause all have to match.
    const char* szWhy;
};

// GoogleTest prints a test's parameter through this operator; without it the struct would be shown
// as raw bytes.
std::ostream& operator<<(std::ostream& os, const DiagnosisCase& c)
{
    return os << c.szName;
}

class LineDiagnosisTest : public testing::TestWithParam<DiagnosisCase>
{
};

TEST_P(LineDiagnosisTest, SaysHowFarAndWhy)
{
    // Has room for the longest expected text, which is under 100 characters; a text cut short
    // would fail the comparison.
    char szWhy[160];
    DescribeInvalidLine(GetParam().szLine, szWhy, sizeof(szWhy));
    EXPECT_STREQ(GetParam().szWhy, szWhy);
}

// Columns count from 1 and name the character where reading stopped: in "48,1;-4,5" the number 48
// fills columns 1 and 2, so the comma is at 3. Where no number can be read, the column is that of
// its start, as with the first blank of BlankLine or the minus sign of "-0x". In "48.4;0x.p1" the
// text "0x." counts as a number in columns 6 to 8, which gives two numbers and a stop at the 'p'
// in column 9.
INSTANTIATE_TEST_SUITE_P(
    Lines, LineDiagnosisTest,
    testing::Values(
        DiagnosisCase{"HeaderOfNames", "lat;lon;x\n",
                      "0 of 9 numbers read, stopped at column 1 ('l'): a header of names?"},
        DiagnosisCase{"EmptyLine", "\n",
                      "0 of 9 numbers read, stopped at column 1 (line end): an empty line"},
        DiagnosisCase{"BlankLine", "  \t\r\n",
                      "0 of 9 numbers read, stopped at column 1 (' '): an empty line"},
        DiagnosisCase{"DecimalComma", "48,1;-4,5\n",
                      "1 of 9 numbers read, stopped at column 3 (','): a decimal comma?"},
        DiagnosisCase{"CommaSeparators", "48.1,-4.5,1,2\n",
                      "1 of 9 numbers read, stopped at column 5 (','): ',' between the numbers "
                      "instead of ';'?"},
        DiagnosisCase{"BlankBeforeSeparator", "1;2 ;3\n",
                      "2 of 9 numbers read, stopped at column 4 (' '): a blank between a number "
                      "and its ';'"},
        DiagnosisCase{"TooFewNumbers", "1;2;3;4;5;6;7;8\n",
                      "8 of 9 numbers read, stopped at column 16 (line end): the line ends too "
                      "soon"},
        DiagnosisCase{"TrailingSeparator", "1;2;3;\n",
                      "3 of 9 numbers read, stopped at column 7 (line end): the line ends too "
                      "soon"},
        DiagnosisCase{"NotANumber", "1;2;x;4\n",
                      "2 of 9 numbers read, stopped at column 5 ('x'): not a number"},
        DiagnosisCase{"ControlByte", "1;\x01;3\n",
                      "1 of 9 numbers read, stopped at column 3 (byte 0x01): not a number"},
        // Hexadecimal forms without digits, which runtimes read differently:
        // the numbers are read as the conversion reads them, so every system
        // tells the same.
        DiagnosisCase{"HexPointWithoutDigits", "48.4;0x.p1;1;2;3;4;5;6;7\n",
                      "2 of 9 numbers read, stopped at column 9 ('p'): not a number"},
        DiagnosisCase{"HexPrefixAlone", "48.4;-0x;1;2;3;4;5;6;7\n",
                      "1 of 9 numbers read, stopped at column 6 ('-'): not a number"},
        DiagnosisCase{"HexExponentWithoutDigits", "48.4;0xp3;1;2;3;4;5;6;7\n",
                      "1 of 9 numbers read, stopped at column 6 ('0'): not a number"}),
    [](const testing::TestParamInfo<DiagnosisCase>& info)
    { return std::string(info.param.szName); });

} // namespace
