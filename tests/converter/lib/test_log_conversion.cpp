// The conversion of a whole log through a table of line calls: what the
// calls say of each line is what the summary and the notes count, and the
// lines they still hold are finished into the output before its check.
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

struct SkippedLines
{
    std::vector<unsigned long> aiLines;
};

void KeepSkippedLine(void* pContext, unsigned long iLine, const char*, const char*)
{
    static_cast<SkippedLines*>(pContext)->aiLines.push_back(iLine);
}

// Converts the log text with the recording table into pOut.
QueltStreamSummary ConvertRecorded(const std::string& strLog, FILE* pOut, RecordingLines* pLines,
                                   SkippedLines* pSkipped)
{
    FILE* pIn = StreamOf(strLog);
    EXPECT_NE(nullptr, pIn);
    QueltNotes given = {pSkipped, KeepSkippedLine, nullptr};
    LogNotes notes;
    InitLogNotes(&notes, &given, 0);
    LogInput input = {pIn, nullptr, 0};
    LineConversion conversion = {pLines, ConvertRecordedLine, FinishRecordedLines,
                                 LINE_OUTPUT_TEXT_STREAM, nullptr};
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
