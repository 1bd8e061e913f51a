// The conversion of a whole log through a table of line calls: what the
// calls say of each line is what the summary and the notes count, and the
// lines they still hold are finished into the output before its check. The
// lines a block call takes where they stand are counted as read, and the
// line it stops at goes to the line call.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "LogConversion.h"
#include "TestSupport.h"

using namespace m2q;

namespace
{

// Converts a line that starts with a digit by writing it as it is, and
// skips any other; keeps what it was asked, in order.
struct RecordingLines
{
    std::vector<std::string> astrCalls;
    std::string strHeld;
    FILE* pFileFinishedInto = nullptr;
};

LineOutcome ConvertRecordedLine(void* pContext, ConversionState* pState, const char* szLine, FILE*)
{
    RecordingLines* pLines = static_cast<RecordingLines*>(pContext);
    std::string strLine(szLine);
    pLines->astrCalls.push_back("line " + strLine.substr(0, strLine.find('\n')));
    if (strLine[0] < '0' || strLine[0] > '9')
    {
        return LINE_SKIPPED;
    }
    pLines->strHeld += strLine;
    pState->cPositions++;
    return LINE_CONVERTED;
}

// Writes what the lines held, all at once, as a block conversion does.
void FinishRecordedLines(void* pContext, FILE* pFileOut)
{
    RecordingLines* pLines = static_cast<RecordingLines*>(pContext);
    pLines->astrCalls.push_back("finish");
    pLines->pFileFinishedInto = pFileOut;
    fputs(pLines->strHeld.c_str(), pFileOut);
    fflush(pFileOut);
    pLines->strHeld.clear();
}

// Takes the lines that start with a digit where they stand, as many in a
// row as the block holds whole, as the line call would; keeps each offer:
// the first line offered and how many it took.
size_t ConvertRecordedBlockLines(void* pContext, ConversionState* pState, const char* pLines,
                                 size_t cbHeld, FILE*, unsigned long* pcLines)
{
    RecordingLines* pRecording = static_cast<RecordingLines*>(pContext);
    std::string strHeld(pLines, cbHeld);
    size_t cbTaken = 0;
    unsigned long cTaken = 0;
    while (cbTaken < strHeld.size() && strHeld[cbTaken] >= '0' && strHeld[cbTaken] <= '9')
    {
        size_t iEnd = strHeld.find('\n', cbTaken);
        if (iEnd == std::string::npos)
        {
            break;
        }
        pRecording->strHeld += strHeld.substr(cbTaken, iEnd + 1 - cbTaken);
        pState->cPositions++;
        cbTaken = iEnd + 1;
        cTaken++;
    }
    pRecording->astrCalls.push_back("block " + strHeld.substr(0, strHeld.find('\n')) + " took " +
                                    std::to_string(cTaken));
    *pcLines = cTaken;
    return cbTaken;
}

struct SkippedLines
{
    std::vector<unsigned long> aiLines;
};

void KeepSkippedLine(void* pContext, unsigned long iLine, const char*, const char*)
{
    static_cast<SkippedLines*>(pContext)->aiLines.push_back(iLine);
}

// A block to read ahead into, the smallest whose lines are taken where they
// stand: it is filled 192 bytes at a time.
char s_acBlock[LOG_BLOCK_IN_PLACE_MIN];

// Converts the log text with the recording table into pOut: read line by
// line, or with bBlockLines read ahead into s_acBlock and offered to the
// block call.
QueltStreamSummary ConvertRecorded(const std::string& strLog, FILE* pOut, RecordingLines* pLines,
                                   SkippedLines* pSkipped, bool bBlockLines = false)
{
    FILE* pIn = StreamOf(strLog);
    EXPECT_NE(nullptr, pIn);
    QueltNotes given = {pSkipped, KeepSkippedLine, nullptr};
    LogNotes notes;
    InitLogNotes(&notes, &given, 0);
    LogInput input = {pIn, bBlockLines ? s_acBlock : nullptr, bBlockLines ? sizeof(s_acBlock) : 0};
    LineConversion conversion = {pLines, ConvertRecordedLine, FinishRecordedLines,
                                 LINE_OUTPUT_TEXT_STREAM,
                                 bBlockLines ? ConvertRecordedBlockLines : nullptr};
    QueltStreamSummary summary;
    ConvertLog(&input, pOut, &conversion, &notes, &summary);
    fclose(pIn);
    return summary;
}

TEST(LogConversion, SkipsAreTheLineCallsOwnAndTheLinesFinishOnceAtTheEnd)
{
    FILE* pOut = OpenTempStream();
    ASSERT_NE(nullptr, pOut);
    RecordingLines lines;
    SkippedLines skipped;
    QueltStreamSummary summary =
        ConvertRecorded("% head\n1;2\nlat;lon\n3;4\n$\n5;6\n", pOut, &lines, &skipped);
    EXPECT_EQ((std::vector<std::string>{"line 1;2", "line lat;lon", "line 3;4", "finish"}),
              lines.astrCalls);
    EXPECT_EQ(pOut, lines.pFileFinishedInto);
    EXPECT_EQ(std::vector<unsigned long>{3}, skipped.aiLines);
    EXPECT_EQ(5ul, summary.cLinesRead);
    EXPECT_EQ(2ul, summary.cPositionsWritten);
    EXPECT_EQ(1ul, summary.cLinesSkipped);
    EXPECT_EQ(0, summary.bWriteFailed);
    rewind(pOut);
    char szOut[64] = {};
    EXPECT_EQ(8u, fread(szOut, 1, sizeof(szOut) - 1, pOut));
    EXPECT_STREQ("1;2\n3;4\n", szOut);
    fclose(pOut);
}

// Built without the loop over a block's lines, the block call is offered
// the next line after every line it took, the line it stopped at included.
#if defined(M2Q_FAST_NO_BLOCK_LOOP)
constexpr bool B_OFFERED_AGAIN = true;
#else
constexpr bool B_OFFERED_AGAIN = false;
#endif

// The first line is never offered to the block call (only the line call
// passes over a byte-order mark); a comment line, the end-of-data line and
// a skipped line after a run of block lines are the line call's, at their
// right numbers.
TEST(LogConversion, BlockLinesAreCountedAndTheLineTheyStopAtIsTheLineCalls)
{
    FILE* pOut = OpenTempStream();
    ASSERT_NE(nullptr, pOut);
    RecordingLines lines;
    SkippedLines skipped;
    QueltStreamSummary summary = ConvertRecorded(
        "% head\n1;1\n2;2\n3;3\nbad\n4;4\n% c\n5;5\n$\n6;6\n", pOut, &lines, &skipped, true);
    std::vector<std::string> astrExpected = {
        "line 1;1", "block 2;2 took 2", "line bad", "block 4;4 took 1",
        "line 5;5", "block $ took 0",   "finish"};
    if (B_OFFERED_AGAIN)
    {
        astrExpected = {"line 1;1", "block 2;2 took 2", "block bad took 0",
                        "line bad", "block 4;4 took 1", "block % c took 0",
                        "line 5;5", "block $ took 0",   "finish"};
    }
    EXPECT_EQ(astrExpected, lines.astrCalls);
    EXPECT_EQ(std::vector<unsigned long>{5}, skipped.aiLines);
    EXPECT_EQ(9ul, summary.cLinesRead);
    EXPECT_EQ(5ul, summary.cPositionsWritten);
    EXPECT_EQ(1ul, summary.cLinesSkipped);
    rewind(pOut);
    char szOut[64] = {};
    EXPECT_EQ(20u, fread(szOut, 1, sizeof(szOut) - 1, pOut));
    EXPECT_STREQ("1;1\n2;2\n3;3\n4;4\n5;5\n", szOut);
    fclose(pOut);
}

// Runs of block lines that reach the end of what the block holds: the line
// across two fills is the line call's, and the numbers of the skipped lines
// after each run stay right.
TEST(LogConversion, BlockLinesAcrossManyFillsKeepTheLinesNumbers)
{
    std::string strLog = "% head\n";
    std::string strConverted;
    std::vector<unsigned long> aiSkipped;
    for (int i = 2; i <= 400; ++i)
    {
        std::string strLine = i % 37 == 0 ? "bad " + std::to_string(i) : std::to_string(i) + ";0";
        strLog += strLine + "\n";
        if (i % 37 == 0)
        {
            aiSkipped.push_back((unsigned long)i);
        }
        else
        {
            strConverted += strLine + "\n";
        }
    }
    FILE* pOut = OpenTempStream();
    ASSERT_NE(nullptr, pOut);
    RecordingLines lines;
    SkippedLines skipped;
    QueltStreamSummary summary = ConvertRecorded(strLog, pOut, &lines, &skipped, true);
    EXPECT_EQ(aiSkipped, skipped.aiLines);
    EXPECT_EQ(400ul, summary.cLinesRead);
    EXPECT_EQ((unsigned long)(399 - aiSkipped.size()), summary.cPositionsWritten);
    rewind(pOut);
    std::string strOut(strConverted.size() + 1, '\0');
    EXPECT_EQ(strConverted.size(), fread(&strOut[0], 1, strOut.size(), pOut));
    strOut.resize(strConverted.size());
    EXPECT_EQ(strConverted, strOut);
    // Most lines were the block call's.
    size_t cLineCalls = 0;
    for (const std::string& strCall : lines.astrCalls)
    {
        cLineCalls += strCall.compare(0, 5, "line ") == 0 ? 1 : 0;
    }
    EXPECT_LT(cLineCalls, 100u);
    fclose(pOut);
}

// The lines held to the end are written by the finish: its failure is the
// summary's failed write.
TEST(LogConversion, FailedWriteOfTheFinishIsInTheSummary)
{
    ScratchDir dir;
    ASSERT_TRUE(WriteFileBytes(dir.File("out.csv"), ""));
    // Writes to a stream opened only for reading fail.
    FILE* pOut = fopen(dir.File("out.csv").c_str(), "r");
    ASSERT_NE(nullptr, pOut);
    RecordingLines lines;
    SkippedLines skipped;
    QueltStreamSummary summary = ConvertRecorded("1;2\n", pOut, &lines, &skipped);
    EXPECT_EQ(1ul, summary.cPositionsWritten);
    EXPECT_EQ(1, summary.bWriteFailed);
    fclose(pOut);
}

} // namespace
