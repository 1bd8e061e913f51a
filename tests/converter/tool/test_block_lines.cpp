// The tool's common lines are converted where they stand in its read block,
// a run of them at a time; every other line is copied out of it first.
// Either way the output, the messages, the notes with their line numbers
// and the counts are the reference's, whatever the block's size, where its
// lines break, where the output block fills and whatever stale bytes the
// read block holds past the log.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "CaseNames.h"
#include "TestSupport.h"
#include "ToolLineConversion.h"

using namespace m2q;

namespace
{

FastToolLines s_fastLines;
// A block of the tool's size; each case uses as much of it as it says.
char s_acBlock[1 << 20];

struct LogRun
{
    std::string strOutput;
    std::string strPrinted;
    // Every note, each as its line's number and its text.
    std::string strNotes;
    QueltStreamSummary summary;
};

void KeepSkippedLine(void* pContext, unsigned long iLine, const char*, const char* szWhy)
{
    *static_cast<std::string*>(pContext) += std::to_string(iLine) + " skipped: " + szWhy + "\n";
}

void KeepNote(void* pContext, unsigned long iLine, const char* szNote)
{
    *static_cast<std::string*>(pContext) += std::to_string(iLine) + ": " + szNote + "\n";
}

// Converts the log at strPath with the tool's lines and a block of cbBlock
// bytes, or with the reference's lines read one at a time (cbBlock 0).
LogRun ConvertLogFile(const std::string& strPath, const std::string& strOutPath, size_t cbBlock)
{
    LogRun run = {};
    FILE* pIn = fopen(strPath.c_str(), "rb");
    // The tool's lines come in blocks with the system's line ends; the
    // reference's through a text stream, which puts them there.
    FILE* pOut = fopen(strOutPath.c_str(), cbBlock > 0 ? "wb" : "w");
    EXPECT_NE(nullptr, pIn);
    EXPECT_NE(nullptr, pOut);
    if (pIn == nullptr || pOut == nullptr)
    {
        return run;
    }
    LineConversion conversion =
        cbBlock > 0 ? StartFastToolLines(&s_fastLines) : ReferenceToolLines();
    LogInput input = {pIn, cbBlock > 0 ? s_acBlock : nullptr, cbBlock};
    QueltNotes given = {&run.strNotes, KeepSkippedLine, KeepNote};
    LogNotes notes;
    InitLogNotes(&notes, &given, 0);
    testing::internal::CaptureStdout();
    ConvertLog(&input, pOut, &conversion, &notes, &run.summary);
    fflush(stdout);
    run.strPrinted = testing::internal::GetCapturedStdout();
    fclose(pIn);
    fclose(pOut);
    EXPECT_TRUE(ReadFileBytes(strOutPath, &run.strOutput));
    return run;
}

std::string Repeat(const std::string& str, int c)
{
    std::string strOut;
    for (int i = 0; i < c; ++i)
    {
        strOut += str;
    }
    return strOut;
}

const std::string PLAIN = "48.35820000;-4.55530000;0.796;0.647;0.6032;0.0474;0.594;0.596;1.225;"
                          "1.2043;-0.0251\n";
const std::string MOVED = "48.35849567;-4.55463038;49.475;32.877;0.6194;0.0428;0.604;0.590;1.150;"
                          "1.1613;-0.0406\r\n";
const std::string NO_DVL = "48.35849567;-4.55463038;49.475;32.877;0.6194;0.0428;0.604;0.590;1.1\n";
const std::string OTHER_SHAPES = "4.8e1;-4.2;+1.5;2.5;0.6;0.04;0.6;0.6;1.2;1.21;0.03\n";
const char ZERO_INSIDE_TEXT[] = "48.1;-4.2;1.5;2.5;0.6;0.04;0.6;0.6;1.2;1.21;0.03\0;junk\n";
const std::string ZERO_INSIDE(ZERO_INSIDE_TEXT, sizeof(ZERO_INSIDE_TEXT) - 1);
const std::string MIXED = PLAIN + PLAIN + "% a comment\n" + MOVED + NO_DVL + PLAIN + OTHER_SHAPES +
                          "not a line\n" + ZERO_INSIDE + "\n" + MOVED + "# x\n" +
                          "48.1;-4.2;1.5;2.5;0.6;0.04;0.6;0.6;" + std::string(300, '1') +
                          ".5;1.21;0.03\n";

// Where two long texts part, with a little of each from there.
void ExpectSameBytes(const std::string& strReference, const std::string& strTool,
                     const char* szWhat)
{
    size_t i = 0;
    while (i < strReference.size() && i < strTool.size() && strReference[i] == strTool[i])
    {
        ++i;
    }
    EXPECT_TRUE(i == strReference.size() && i == strTool.size())
        << szWhat << " differs from byte " << i << " on: the reference has \""
        << strReference.substr(i, 40) << "\", the tool \"" << strTool.substr(i, 40) << "\"";
}

struct BlockLinesCase
{
    const char* szName;
    std::string strLog;
    size_t cbBlock;
};

std::string CaseName(const BlockLinesCase& c)
{
    return c.szName;
}

void PrintTo(const BlockLinesCase& c, std::ostream* pOut)
{
    *pOut << CaseName(c);
}

// The block's first fill: a comment line that puts ".5\n" where the last
// line, which has no line end, stops in the second fill, so that the stale
// bytes would make its last number 11.5 if they counted.
std::string LogWithStaleEndAfterLastLine()
{
    const std::string strLast = "48.1;-4.2;1.5;2.5;0.6;0.04;0.6;0.6;1.2;1.21;11";
    // A 256-byte block is filled 192 bytes at a time.
    std::string strFirst = "%" + std::string(strLast.size() - 1, 'a') + ".5\n";
    strFirst += "%" + std::string(192 - strFirst.size() - 2, 'b') + "\n";
    return strFirst + strLast;
}

// Runs of common lines long enough to fill the output block several times
// within one run, read across several read blocks, with a line of 10
// numbers and a skipped line between the runs, whose notes tell their
// lines' numbers.
std::string LogFillingTheOutputBlock()
{
    const std::string strTen = "48.1;-4.2;1.5;2.5;0.6;0.04;0.6;0.6;1.2;1.21\n";
    return "% head\n" + Repeat(PLAIN + MOVED, 9000) + strTen + PLAIN + "not a line\n" +
           Repeat(MOVED + PLAIN, 9000) + NO_DVL + PLAIN;
}

const BlockLinesCase BLOCK_LINES_CASES[] = {
    {"MixedLinesInAMegabyte", Repeat(MIXED, 50), sizeof(s_acBlock)},
    {"RunsFillingTheOutputBlock", LogFillingTheOutputBlock(), sizeof(s_acBlock)},
    {"MixedLinesInTheSmallestBlockReadInPlace", Repeat(MIXED, 20), 256},
    {"MixedLinesInBlocksOfOddSizes", Repeat(MIXED, 20), 333},
    {"MixedLinesInABlockTooSmallToReadInPlace", Repeat(MIXED, 5), 255},
    {"LongLineJudgedByItsStart", PLAIN + std::string(5000, '7') + ".5;" + PLAIN + PLAIN, 4096},
    {"LastLineWithoutEndBeforeStaleBytes", LogWithStaleEndAfterLastLine(), 256},
    {"EndOfDataLine", PLAIN + MOVED + "$\n" + PLAIN, 256},
};

class BlockLinesTest : public testing::TestWithParam<BlockLinesCase>
{
};

TEST_P(BlockLinesTest, SameAsTheReference)
{
    ScratchDir dir;
    ASSERT_TRUE(WriteFileBytes(dir.File("log.csv"), GetParam().strLog));
    // Stale bytes everywhere in the block: line ends and digits.
    for (size_t i = 0; i < sizeof(s_acBlock); ++i)
    {
        s_acBlock[i] = i % 7 == 0 ? '\n' : char('0' + i % 10);
    }
    LogRun reference = ConvertLogFile(dir.File("log.csv"), dir.File("reference.csv"), 0);
    LogRun tool = ConvertLogFile(dir.File("log.csv"), dir.File("tool.csv"), GetParam().cbBlock);
    ExpectSameBytes(reference.strOutput, tool.strOutput, "output");
    ExpectSameBytes(reference.strPrinted, tool.strPrinted, "standard output");
    ExpectSameBytes(reference.strNotes, tool.strNotes, "notes");
    EXPECT_EQ(reference.summary.cLinesRead, tool.summary.cLinesRead);
    EXPECT_EQ(reference.summary.cPositionsWritten, tool.summary.cPositionsWritten);
    EXPECT_EQ(reference.summary.cLinesSkipped, tool.summary.cLinesSkipped);
    EXPECT_GT(tool.summary.cPositionsWritten, 0u);
}

INSTANTIATE_TEST_SUITE_P(ReadBlocks, BlockLinesTest, testing::ValuesIn(BLOCK_LINES_CASES),
                         CaseNameGenerator());

} // namespace
