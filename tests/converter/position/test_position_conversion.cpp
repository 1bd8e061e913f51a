/*
 * Checks how semicolon-separated lines of numbers become output lines of 22 columns, with values
 * that depend on the lines before. The line tests run once with the fast conversion and once with
 * the reference one, against the same expected text. A test passes its lines through Convert,
 * which carries one conversion state from line to line, and then calls WrittenLines, which
 * finishes the output and reads the file back. The table of GNSS cases skips the text and calls
 * FillPositionColumns on a state set by hand. The last test starts the shared fast context twice
 * to show that the second start begins empty.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "PositionConversionInternal.h"
#include "ToolLineConversion.h"
#include "TestSupport.h"

using namespace m2q;

namespace
{

// Compared with all that a call printed, so a second message or any other output fails the test
// too.
const char SKIP_MESSAGE[] = "Skipping an invalid line in the CSV file.\n";

// The two line conversions of the tool's programs.
enum ToolLines
{
    TOOL_LINES_FAST,
    TOOL_LINES_REFERENCE
};

struct ToolLinesCase
{
    const char* szName;
    ToolLines lines;
};

// The names become part of the test names, so they have to be unique and made of letters, digits
// or underscores.
const ToolLinesCase TOOL_LINES_CASES[] = {{"Fast", TOOL_LINES_FAST},
                                          {"Reference", TOOL_LINES_REFERENCE}};

void PrintTo(const ToolLinesCase& c, std::ostream* pOs)
{
    *pOs << c.szName;
}

// A megabyte each: kept off the stack, one fixture's at a time.
FastToolLines s_fastLines;

// Feeds lines to one conversion state through one of the tool's line
// conversions and collects what it writes into the kind of stream it asks
// for, read back in text mode so that the lines end with "\n" on every
// system.
class ConvertPositionLineTest : public testing::TestWithParam<ToolLinesCase>
{
  protected:
    // Each test starts with a fresh state, a newly started conversion and an empty output file, so
    // no position or reading carries over from another test.
    void SetUp() override
    {
        InitConversionState(&m_state);
        m_conversion = GetParam().lines == TOOL_LINES_FAST ? StartFastToolLines(&s_fastLines)
                                                           : ReferenceToolLines();
        // The mode has to fit the conversion: one that writes byte blocks needs a binary stream,
        // where the runtime doesn't translate line ends, while the other relies on text mode for
        // them.
        m_pFileOut = fopen(m_dir.File("out.csv").c_str(),
                           m_conversion.output == LINE_OUTPUT_BYTE_BLOCKS ? "wb" : "w");
        ASSERT_NE(nullptr, m_pFileOut);
    }

    void TearDown() override
    {
        fclose(m_pFileOut);
    }

    // Converts one line; returns what it printed on standard output.
    std::string Convert(const char* szLine, LineOutcome* pOutcome = nullptr)
    {
        // GoogleTest allows one capture of standard output at a time, so each call ends its own
        // capture before it returns.
        testing::internal::CaptureStdout();
        // As the log reader leaves a line: slack after its zero.
        std::string strRoom = szLine + std::string(1, '\0') + std::string(64, '7');
        LineOutcome outcome = m_conversion.pfnConvertLine(m_conversion.pContext, &m_state,
                                                          strRoom.c_str(), m_pFileOut);
        // Moves a message still in the stdio buffer to the redirected output, so that it belongs
        // to this line's capture.
        fflush(stdout);
        if (pOutcome != nullptr)
        {
            *pOutcome = outcome;
        }
        return testing::internal::GetCapturedStdout();
    }

    // Call it after the last Convert of a test. If the file can't be opened the result is empty,
    // and the callers' checks of the line count fail.
    std::vector<std::string> WrittenLines()
    {
        // The fast conversion may still hold lines in its context; without this step they would be
        // missing from the file.
        m_conversion.pfnFinishLines(m_conversion.pContext, m_pFileOut);
        // The file is read through a second stream while the first stays open, so the first one's
        // buffer has to be written out before.
        fflush(m_pFileOut);
        std::vector<std::string> astrLines;
        FILE* pFile = fopen(m_dir.File("out.csv").c_str(), "r");
        if (pFile == nullptr)
        {
            return astrLines;
        }
        // Far longer than a written line of 22 columns. A line that didn't fit would come back in
        // pieces and upset the count of lines.
        char szLine[1024];
        while (fgets(szLine, sizeof(szLine), pFile) != nullptr)
        {
            astrLines.push_back(szLine);
        }
        fclose(pFile);
        return astrLines;
    }

    // Columns first to last (1-based) of a written line, as printed.
    static std::string Columns(const std::string& strLine, int iFirst, int iLast)
    {
        std::string strOut;
        int iColumn = 1;
        for (char ch : strLine)
        {
            // A separator belongs to the column it ends. It is copied when another wanted column
            // follows: for columns 1 to 2 of "a;b;c" the first ';' is kept and the second dropped,
            // which gives "a;b".
            if (ch == ';' || ch == '\n')
            {
                if (iColumn >= iFirst && iColumn < iLast)
                {
                    strOut += ';';
                }
                iColumn++;
            }
            else if (iColumn >= iFirst && iColumn <= iLast)
            {
                strOut += ch;
            }
        }
        return strOut;
    }

    ScratchDir m_dir;
    // Holds what one line leaves for the next: the number of positions, the previous x and y, and
    // the DVL readings with their uncertainty.
    ConversionState m_state;
    LineConversion m_conversion;
    FILE* m_pFileOut = nullptr;
};

INSTANTIATE_TEST_SUITE_P(ToolLines, ConvertPositionLineTest, testing::ValuesIn(TOOL_LINES_CASES),
                         [](const testing::TestParamInfo<ToolLinesCase>& info)
                         { return std::string(info.param.szName); });

TEST_P(ConvertPositionLineTest, WritesWorkedValuesOfNewAndRepeatedPosition)
{
    EXPECT_EQ("", Convert("48.1;-4.5;10.0;20.0;0.0;0.2;1;2;1.5;0.3;0.1\n"));
    EXPECT_EQ("", Convert("48.1;-4.5;10.0;20.0;0.0;0.2;1;2;1.5;0.3;0.1\n"));
    // Latitude and longitude differ from the line before, but x and y are again 10 and 20. These
    // two alone decide whether a later position is new, so this line counts as a repeat.
    EXPECT_EQ("", Convert("60;1;10;20;0.5;0.4;-1.25;3.5;0.25;0.3;0.1\n"));
    std::vector<std::string> astrLines = WrittenLines();
    ASSERT_EQ(3u, astrLines.size());
    // The position is new, so its uncertainty is 2.5 m. In degrees of latitude that is 2.5 /
    // 6371000 * 57.2958 = 0.00002248, and dividing by the cosine of 48.1 degrees gives 0.00003367
    // for longitude. The heading 0.0 comes out as a quarter turn, 1.571, and its 0.2 as 0.100.
    EXPECT_EQ("0.000;0.050;48.10000000;0.00002248;-4.50000000;0.00003367;10.000;2.500;20.000;"
              "2.500;1.571;0.100;1.0000;0.0000;2.0000;0.0000;1.500;0.100;0.3000;0.0200;0.1000;"
              "0.0200\n",
              astrLines[0]);
    // Same GNSS position again: a full circle of latitude, and of longitude
    // widened by the latitude's cosine.
    EXPECT_EQ("0.050;0.050;48.10000000;360.00000000;-4.50000000;539.05727873;10.000;40030173.592;"
              "20.000;40030173.592;1.571;0.100;1.0000;0.0000;2.0000;0.0000;1.500;0.100;0.3000;"
              "0.0200;0.1000;0.0200\n",
              astrLines[1]);
    // The cosine of 60 degrees is one half, so the longitude's 360 degrees double to 720. The
    // heading is 1.571 - 0.5 = 1.071.
    EXPECT_EQ("0.100;0.050;60.00000000;360.00000000;1.00000000;720.00000000;10.000;40030173.592;"
              "20.000;40030173.592;1.071;0.200;-1.2500;0.0000;3.5000;0.0000;0.250;0.100;0.3000;"
              "0.0200;0.1000;0.0200\n",
              astrLines[2]);
    EXPECT_EQ(3u, m_state.cPositions);
}

struct GnssCase
{
    const char* szWhat;
    // Positions written before this one; 0 selects the rule for the first position, which has no
    // predecessor to compare with.
    uint32_t cPositions;
    double lat, lon, x_gnss, y_gnss, x_gnss_prev, y_gnss_prev;
    // In metres, and expected for both x and y.
    double acc_expected;
};

// Listed by what the row is about, not as a dump of its bytes.
void PrintTo(const GnssCase& c, std::ostream* pOs)
{
    *pOs << c.szWhat;
}

class GnssUncertaintyTest : public testing::TestWithParam<GnssCase>
{
};

TEST_P(GnssUncertaintyTest, FollowsNewPositionRule)
{
    const GnssCase& c = GetParam();
    ConversionState state;
    InitConversionState(&state);
    state.cPositions = c.cPositions;
    state.record.lat = c.lat;
    state.record.lon = c.lon;
    state.record.x_gnss = c.x_gnss;
    state.record.y_gnss = c.y_gnss;
    state.x_gnss_prev = c.x_gnss_prev;
    state.y_gnss_prev = c.y_gnss_prev;
    double adColumns[POSITION_COLUMNS];
    FillPositionColumns(&state, adColumns);
    // The array counts from 0, so indexes 7, 9 and 3 are columns 8, 10 and 4 of a written line.
    EXPECT_EQ(c.acc_expected, adColumns[7]);
    EXPECT_EQ(c.acc_expected, adColumns[9]);
    // Turns metres into degrees of latitude through the earth's radius. The last bits may depend
    // on the order of the operations, hence the comparison with a small tolerance.
    EXPECT_DOUBLE_EQ(c.acc_expected / 6371000 * 57.29577951308232, adColumns[3]);
}

const double NaN = std::numeric_limits<double>::quiet_NaN();

// A first position counts as unknown when x and y are both zero and latitude or longitude is zero
// too. A later one does when both x and y equal the previous values. Minus zero compares equal to
// zero, and NaN equals nothing, not even itself, so a NaN makes a position count as new.
INSTANTIATE_TEST_SUITE_P(
    Positions, GnssUncertaintyTest,
    testing::Values(GnssCase{"first at origin, real lat and lon", 0, 48, -4, 0, 0, 0, 0, 2.5},
                    GnssCase{"first, lat zero", 0, 0, -4, 0, 0, 0, 0, MAX_UNCERTAINTY},
                    GnssCase{"first, lon zero", 0, 48, 0, 0, 0, 0, 0, MAX_UNCERTAINTY},
                    GnssCase{"first, lat minus zero", 0, -0.0, 5, 0, 0, 0, 0, MAX_UNCERTAINTY},
                    GnssCase{"first, lat NaN", 0, NaN, 5, 0, 0, 0, 0, 2.5},
                    GnssCase{"first, x non-zero", 0, 0, 0, 3, 0, 0, 0, 2.5},
                    GnssCase{"first, y non-zero", 0, 0, 0, 0, 3, 0, 0, 2.5},
                    GnssCase{"later, same position", 7, 48, -4, 3, 4, 3, 4, MAX_UNCERTAINTY},
                    GnssCase{"later, x moved", 7, 48, -4, 3.001, 4, 3, 4, 2.5},
                    GnssCase{"later, y moved", 7, 48, -4, 3, 4.001, 3, 4, 2.5},
                    GnssCase{"later, minus zero equals zero", 7, 48, -4, -0.0, 0, 0, 0,
                             MAX_UNCERTAINTY},
                    GnssCase{"later, NaN never equal", 7, 48, -4, NaN, 4, NaN, 4, 2.5}),
    [](const testing::TestParamInfo<GnssCase>& info)
    {
        std::string strName;
        for (const char* p = info.param.szWhat; *p != '\0'; p++)
        {
            // Test names may hold only letters, digits and underscores, so "first, lat zero"
            // becomes "first__lat_zero". The cast is needed because isalnum is undefined for
            // negative char values.
            strName += isalnum((unsigned char)*p) ? *p : '_';
        }
        return strName;
    });

TEST_P(ConvertPositionLineTest, DvlDropOutLastsForTheRun)
{
    Convert("48;-4;1;2;0;0.2;0;0;1;0.3;0.1\n");
    // Nine numbers are enough for a valid line, but the two DVL readings are absent.
    Convert("48;-4;1;2;0;0.2;0;0;1\n");
    Convert("48;-4;1;2;0;0.2;0;0;1;0.5;0.6\n");
    std::vector<std::string> astrLines = WrittenLines();
    ASSERT_EQ(3u, astrLines.size());
    EXPECT_EQ("0.3000;0.0200;0.1000;0.0200", Columns(astrLines[0], 19, 22));
    // The 9-number line keeps the last readings but no longer trusts them.
    EXPECT_EQ("0.3000;40030173.5920;0.1000;40030173.5920", Columns(astrLines[1], 19, 22));
    // The new readings 0.5 and 0.6 are taken over, yet their uncertainty stays at the maximum: a
    // full line doesn't undo the drop-out.
    EXPECT_EQ("0.5000;40030173.5920;0.6000;40030173.5920", Columns(astrLines[2], 19, 22));
}

TEST_P(ConvertPositionLineTest, TenNumbersConvertAsNineWithTenthStored)
{
    Convert("48;-4;1;2;0;0.2;0;0;1;0.3;0.7\n");
    Convert("48;-4;1;2;0;0.2;0;0;1;9.5\n");
    std::vector<std::string> astrLines = WrittenLines();
    ASSERT_EQ(2u, astrLines.size());
    // The tenth number replaces the first reading, while 0.7 remains from the line before. With
    // the eleventh missing, both get the maximum uncertainty.
    EXPECT_EQ("9.5000;40030173.5920;0.7000;40030173.5920", Columns(astrLines[1], 19, 22));
}

TEST_P(ConvertPositionLineTest, BlankBeforeSeparatorEndsTheNumbers)
{
    Convert("48;-4;1;2;0;0.2;0;0;1 ;0.3;0.1\n");
    std::vector<std::string> astrLines = WrittenLines();
    ASSERT_EQ(1u, astrLines.size());
    // The ninth number is read before the blank stops the scan, so column 17 shows it. The
    // readings after the blank are not reached and keep their initial zero.
    EXPECT_EQ("1.000;0.100;0.0000;40030173.5920;0.0000;40030173.5920",
              Columns(astrLines[0], 17, 22));
}

TEST_P(ConvertPositionLineTest, ExtraNumbersAndTextAfterElevenAreIgnored)
{
    // Thirteen numbers here, and below leading blanks and text after the eleventh: neither may
    // count as a drop-out of the DVL.
    Convert("48;-4;1;2;0;0.2;0;0;1;0.3;0.1;99;98\n");
    Convert("  48;-4;1;3;0;0.2;0;0;1;0.3;0.1 trailing text\r\n");
    std::vector<std::string> astrLines = WrittenLines();
    ASSERT_EQ(2u, astrLines.size());
    for (const std::string& strLine : astrLines)
    {
        EXPECT_EQ("0.3000;0.0200;0.1000;0.0200", Columns(strLine, 19, 22));
    }
}

TEST_P(ConvertPositionLineTest, InvalidLinesAreSkippedWithoutEffect)
{
    // Sets the values that the skipped lines must leave alone: one position, previous x and y of 1
    // and 2, and a DVL uncertainty of 0.02.
    Convert("48;-4;1;2;0;0.2;0;0;1;0.3;0.1\n");
    for (const char* szBad :
         {"", "\n", "   \n", "lat;lon;x_gnss;y_gnss;estim_heading\n", "48,1;-4,5;1;2;0;0.2;0;0;1\n",
          "48;-4;1;2;0;0.2;0;0\n", "48;-4;1;2;0,0.2;0;0;1;0.3;0.1\n", "7;8;9;10;11;12;13;14;x\n"})
    {
        // Starts as the opposite of what is expected, so the check can pass only on a value set by
        // the call.
        LineOutcome outcome = LINE_CONVERTED;
        EXPECT_EQ(SKIP_MESSAGE, Convert(szBad, &outcome)) << '"' << szBad << '"';
        EXPECT_EQ(LINE_SKIPPED, outcome) << '"' << szBad << '"';
        EXPECT_EQ(1u, m_state.cPositions);
        EXPECT_EQ(1.0, m_state.x_gnss_prev);
        EXPECT_EQ(2.0, m_state.y_gnss_prev);
        // A line with fewer than nine numbers is skipped as a whole and doesn't start a DVL
        // drop-out, unlike a valid line of nine.
        EXPECT_EQ(0.02, m_state.acc_dvl);
    }
    // The next written line follows on in time and compares with the last
    // written position, not with what the skipped lines scanned.
    LineOutcome outcome = LINE_SKIPPED;
    EXPECT_EQ("", Convert("48;-4;1;2;0;0.2;0;0;1;0.3;0.1\n", &outcome));
    EXPECT_EQ(LINE_CONVERTED, outcome);
    std::vector<std::string> astrLines = WrittenLines();
    ASSERT_EQ(2u, astrLines.size());
    // The second written line has time 0.050, one step after the first, though eight lines were
    // skipped between them.
    EXPECT_EQ("0.050;0.050", Columns(astrLines[1], 1, 2));
    // Equal x and y again give a full circle. Had the 9 and 10 scanned from the last bad line been
    // kept as the previous position, this would be 2.500.
    EXPECT_EQ("40030173.592", Columns(astrLines[1], 8, 8));
}

TEST_P(ConvertPositionLineTest, InfinityAndNaNAreConvertedAsRead)
{
    Convert("48;-4;1;2;0;inf;0;0;nan;0.3;0.1\n");
    std::vector<std::string> astrLines = WrittenLines();
    ASSERT_EQ(1u, astrLines.size());
    EXPECT_EQ("inf", Columns(astrLines[0], 12, 12));
    // Runtimes print NaN in different ways, some with a sign or a suffix, so the test looks for
    // the letters inside the column.
    EXPECT_NE(std::string::npos, Columns(astrLines[0], 17, 17).find("nan"));
}

// The fast conversion's unwritten lines are its context's: a stream closed
// before they were finished leaves nothing to the next conversion's stream,
// though the runtime may give that stream the same address.
TEST(FastToolLines, StartHoldsNoLineOfAnEarlierConversion)
{
#if defined(M2Q_FAST_NO_OUTPUT_BLOCK)
    GTEST_SKIP() << "built without the output block, for measuring: no line is held";
#endif
    ScratchDir dir;
    // One zero ends the text and 64 more follow as slack, the same room that Convert leaves after
    // its line.
    const std::string strLine = "48;-4;1;2;0;0.2;0;0;1;0.3;0.1" + std::string(65, '\0');
    ConversionState state;
    InitConversionState(&state);
    LineConversion abandoned = StartFastToolLines(&s_fastLines);
    FILE* pFileAbandoned = fopen(dir.File("abandoned.csv").c_str(), "wb");
    ASSERT_NE(nullptr, pFileAbandoned);
    EXPECT_EQ(LINE_CONVERTED, abandoned.pfnConvertLine(abandoned.pContext, &state, strLine.c_str(),
                                                       pFileAbandoned));
    // Closed on purpose without pfnFinishLines, so the converted line is still held in the shared
    // context.
    fclose(pFileAbandoned);

    InitConversionState(&state);
    // The same context is started again; this call has to drop the line held from the abandoned
    // conversion.
    LineConversion conversion = StartFastToolLines(&s_fastLines);
    FILE* pFileOut = fopen(dir.File("out.csv").c_str(), "wb");
    ASSERT_NE(nullptr, pFileOut);
    EXPECT_EQ(LINE_CONVERTED,
              conversion.pfnConvertLine(conversion.pContext, &state, strLine.c_str(), pFileOut));
    conversion.pfnFinishLines(conversion.pContext, pFileOut);
    fclose(pFileOut);
    std::string strOut;
    ASSERT_TRUE(ReadFileBytes(dir.File("out.csv"), &strOut));
    // One line end means that only the second conversion's line arrived; a line left over from the
    // first would make it two.
    EXPECT_EQ(1, std::count(strOut.begin(), strOut.end(), '\n')) << strOut;
    std::string strAbandoned;
    ASSERT_TRUE(ReadFileBytes(dir.File("abandoned.csv"), &strAbandoned));
    // The empty file shows that the first line really was held and not written, without which the
    // count above would prove nothing.
    EXPECT_EQ("", strAbandoned);
}

} // namespace
