// The conversion library's public calls: a line into the caller's buffer
// with the caller's state, and a whole stream with its summary and notes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "QueltConversion.h"
#include "TestSupport.h"

namespace
{

const char LINE_1[] = "48.1;-4.5;10.0;20.0;0.0;0.2;1;2;1.5;0.3;0.1\n";
const char LINE_2[] = "60;1;10;20;0.5;0.4;-1.25;3.5;0.25\n";
const std::string OUT_1 =
    "0.000;0.050;48.10000000;0.00002248;-4.50000000;0.00003367;10.000;2.500;20.000;2.500;1.571;"
    "0.100;1.0000;0.0000;2.0000;0.0000;1.500;0.100;0.3000;0.0200;0.1000;0.0200\n";
const std::string OUT_2 =
    "0.050;0.050;60.00000000;360.00000000;1.00000000;720.00000000;10.000;40030173.592;20.000;"
    "40030173.592;1.071;0.200;-1.2500;0.0000;3.5000;0.0000;0.250;0.100;0.3000;40030173.5920;"
    "0.1000;40030173.5920\n";

QueltConverter s_converter;
char s_acOut[QUELT_LINE_TEXT_MAX];

std::string Convert(const char* szLine)
{
    int cch = ConvertQueltLine(&s_converter, szLine, s_acOut, (int)sizeof(s_acOut));
    return cch > 0 ? std::string(s_acOut, (size_t)cch) : "(" + std::to_string(cch) + ")";
}

// A skipped line leaves no trace: the time column and the GNSS comparison
// go on from the last written line.
TEST(QueltLine, SkippedLineLeavesNoTrace)
{
    InitQueltConverter(&s_converter);
    EXPECT_EQ(OUT_1, Convert(LINE_1));
    EXPECT_EQ("(0)", Convert("48,1;-4,5\n"));
    EXPECT_EQ(OUT_2, Convert(LINE_2));
}

TEST(QueltLine, FreshStateStartsAgain)
{
    InitQueltConverter(&s_converter);
    EXPECT_EQ(OUT_1, Convert(LINE_1));
    InitQueltConverter(&s_converter);
    EXPECT_EQ(OUT_1, Convert(LINE_1));
}

TEST(QueltLine, BufferTooSmallRefused)
{
    InitQueltConverter(&s_converter);
    EXPECT_EQ(-1, ConvertQueltLine(&s_converter, LINE_1, s_acOut, QUELT_LINE_TEXT_MAX - 1));
    // Nothing was converted: the next line is still the first.
    EXPECT_EQ(OUT_1, Convert(LINE_1));
}

struct Notes
{
    std::vector<std::string> astrNotes;
};

void KeepSkipped(void* pContext, unsigned long iLine, const char*, const char* szWhy)
{
    static_cast<Notes*>(pContext)->astrNotes.push_back(std::to_string(iLine) +
                                                       " skipped: " + szWhy);
}

void KeepNote(void* pContext, unsigned long iLine, const char* szNote)
{
    static_cast<Notes*>(pContext)->astrNotes.push_back(std::to_string(iLine) + ": " + szNote);
}

std::string ReadBack(FILE* pFile)
{
    rewind(pFile);
    std::string strBytes;
    char buf[4096];
    size_t cb;
    while ((cb = fread(buf, 1, sizeof(buf), pFile)) > 0)
    {
        strBytes.append(buf, cb);
    }
    return strBytes;
}

TEST(QueltStream, ConvertsAsTheToolWithSummaryAndNotes)
{
    FILE* pIn = StreamOf(std::string("\xEF\xBB\xBF") + "% head\n" + LINE_1 + "lat;lon\n" +
                         std::string(5000, 'x') + "\n" + LINE_2 + "$\n" + LINE_1);
    FILE* pOut = OpenTempStream();
    ASSERT_NE(nullptr, pIn);
    ASSERT_NE(nullptr, pOut);
    Notes notes;
    QueltNotes sink = {&notes, KeepSkipped, KeepNote};
    QueltStreamSummary summary;
    EXPECT_EQ(0, ConvertQueltStream(pIn, pOut, &sink, &summary));
    // The output stream is binary here: "\n" alone, whatever the system.
    EXPECT_EQ(OUT_1 + OUT_2, ReadBack(pOut));
    EXPECT_EQ(6ul, summary.cLinesRead);
    EXPECT_EQ(2ul, summary.cPositionsWritten);
    EXPECT_EQ(2ul, summary.cLinesSkipped);
    EXPECT_EQ(0, summary.bReadFailed);
    EXPECT_EQ(0, summary.bWriteFailed);
    std::vector<std::string> astrExpected = {
        "1: UTF-8 byte-order mark passed over",
        "3 skipped: 0 of 9 numbers read, stopped at column 1 ('l'): a header of names?",
        "4: line longer than 4095 characters: judged by its first 4095, the rest passed over",
        "4 skipped: 0 of 9 numbers read, stopped at column 1 ('x'): a header of names?",
        "5: no DVL readings: the DVL is taken as lost from this line to the end, its uncertainty "
        "(columns 20 and 22) 40030173.5920"};
    EXPECT_EQ(astrExpected, notes.astrNotes);
    fclose(pIn);
    fclose(pOut);
}

TEST(QueltStream, WriteFailureReported)
{
    ScratchDir dir;
    ASSERT_TRUE(WriteFileBytes(dir.File("out.csv"), ""));
    FILE* pIn = StreamOf(LINE_1);
    // Writes to a stream opened only for reading fail.
    FILE* pOut = fopen(dir.File("out.csv").c_str(), "r");
    ASSERT_NE(nullptr, pIn);
    ASSERT_NE(nullptr, pOut);
    QueltStreamSummary summary;
    EXPECT_EQ(1, ConvertQueltStream(pIn, pOut, nullptr, &summary));
    EXPECT_EQ(1, summary.bWriteFailed);
    EXPECT_EQ(1ul, summary.cPositionsWritten);
    fclose(pIn);
    fclose(pOut);
}

} // namespace
