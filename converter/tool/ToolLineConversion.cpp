// The tool converts its lines on the fast path, straight into a block of
// its own that goes to an unbuffered stream of bytes a few thousand lines at
// a time: no copy into a stream buffer, and no text translation, which
// Windows' runtime makes a character at a time.
// What each layer saves, measured, and the switches that build them out:
// docs/fast-path.md.
#include "ToolLineConversion.h"

#include "OSFiles.h"

namespace m2q
{

using ossupport::detail::HandBlockToWriter;
using ossupport::detail::HandLastBlockToWriter;
using ossupport::detail::StartBlockWriter;

namespace
{

// The common lines are read where they stand in the read block, unless
// built without them, to measure what they save; the lean road, the block
// reader and the block for the output come with them.
#if defined(M2Q_FAST_NO_BLOCK_LINES) || defined(M2Q_FAST_NO_LEAN_ROAD) ||                          \
    defined(M2Q_FAST_NO_OUTPUT_BLOCK) || defined(M2Q_FAST_NO_BLOCK_READER)
#define M2Q_TOOL_LINES_IN_BLOCK 0
#else
#define M2Q_TOOL_LINES_IN_BLOCK 1
#endif
constexpr bool B_BLOCK_LINES = M2Q_TOOL_LINES_IN_BLOCK != 0;

// Built without reading lines in place, to measure it: the scan copies each
// line first. A line copied out of the read block was offered to the lean
// road where it stood, or stood across two blocks, which a common line
// seldom does: the scan's road takes it without a second look.
inline int ConvertIntoText(ConversionState* pState, FastConversionState* pFast, const char* szLine,
                           char* pText)
{
#if defined(M2Q_FAST_NO_IN_PLACE)
    return ConvertPositionLineFastText(pState, pFast, szLine, pText);
#else
    return B_BLOCK_LINES ? ConvertPositionLineScanTextInPlace(pState, pFast, szLine, pText)
                         : ConvertPositionLineFastTextInPlace(pState, pFast, szLine, pText);
#endif
}

#if defined(M2Q_FAST_NO_OUTPUT_BLOCK)
// Built without the block, to measure what it saves: each line goes through
// the run's text stream and its buffer, as the reference's lines do.
const LineOutput TOOL_LINE_OUTPUT = LINE_OUTPUT_TEXT_STREAM;

LineOutcome ConvertFastToolLine(void* pContext, ConversionState* pState, const char* szLine,
                                FILE* pFileOut)
{
    FastToolLines* pLines = static_cast<FastToolLines*>(pContext);
    char acLine[POSITION_LINE_TEXT_MAX];
    int cchLine = ConvertIntoText(pState, &pLines->fast, szLine, acLine);
    if (cchLine == 0)
    {
        ReportInvalidLine();
        return LINE_SKIPPED;
    }
    // Through the stream's buffer and its text translation, as the
    // reference's lines go: the block write would go past both on Windows.
    (void)fwrite(acLine, 1, size_t(cchLine), pFileOut);
    return LINE_CONVERTED;
}

void FinishFastToolLines(void*, FILE*) {}
#else
const LineOutput TOOL_LINE_OUTPUT = LINE_OUTPUT_BYTE_BLOCKS;

// The system's line end for the text's "\n"; returns the line's length.
size_t EndLine(const FastToolLines* pLines, char* pLine, int cchLine)
{
    if (pLines->bTwoCharacterLineEnd)
    {
        pLine[cchLine - 1] = pLines->szLineEnd[0];
        pLine[cchLine++] = pLines->szLineEnd[1];
    }
    return size_t(cchLine);
}

// A failed write is kept, with its reason, for the close of the stream to
// report. The block goes to the writer's thread and the lines go on in the
// other, unless built without the thread, to measure what it saves: then
// the block is written here and filled again.
void WriteHeldLines(FastToolLines* pLines, FILE* pFileOut)
{
    if (pLines->cbHeld > 0)
    {
#if defined(M2Q_FAST_NO_WRITER_THREAD)
        (void)WriteFileBlock(pFileOut, pLines->pBlock, pLines->cbHeld);
#else
        HandBlockToWriter(&pLines->writer, pFileOut, pLines->pBlock, pLines->cbHeld);
        pLines->pBlock =
            pLines->pBlock == pLines->aacBlocks[0] ? pLines->aacBlocks[1] : pLines->aacBlocks[0];
#endif
        pLines->cbHeld = 0;
    }
}

// The room a line needs in the block: the longest line and its line end's
// carriage return.
constexpr size_t CB_LINE_ROOM = POSITION_LINE_TEXT_MAX + 1;

// Where the next line goes in the block, with room for it, made by writing
// the held ones.
char* MakeRoomForLine(FastToolLines* pLines, FILE* pFileOut)
{
    if (TOOL_LINE_BLOCK_SIZE - pLines->cbHeld < CB_LINE_ROOM)
    {
        WriteHeldLines(pLines, pFileOut);
    }
    return pLines->pBlock + pLines->cbHeld;
}

LineOutcome ConvertFastToolLine(void* pContext, ConversionState* pState, const char* szLine,
                                FILE* pFileOut)
{
    FastToolLines* pLines = static_cast<FastToolLines*>(pContext);
    char* pLine = MakeRoomForLine(pLines, pFileOut);
    int cchLine = ConvertIntoText(pState, &pLines->fast, szLine, pLine);
    if (cchLine == 0)
    {
        ReportInvalidLine();
        return LINE_SKIPPED;
    }
    pLines->cbHeld += EndLine(pLines, pLine, cchLine);
    return LINE_CONVERTED;
}

// Every block in the file before the run syncs and closes it; a log whose
// output fits one block starts no thread.
void FinishFastToolLines(void* pContext, FILE* pFileOut)
{
    FastToolLines* pLines = static_cast<FastToolLines*>(pContext);
#if defined(M2Q_FAST_NO_WRITER_THREAD)
    WriteHeldLines(pLines, pFileOut);
#else
    HandLastBlockToWriter(&pLines->writer, pFileOut, pLines->pBlock, pLines->cbHeld);
    pLines->cbHeld = 0;
#endif
}
#endif

#if !M2Q_TOOL_LINES_IN_BLOCK
// Built without them, to measure what they save: every line is copied out
// of the read block first.
const auto CONVERT_BLOCK_LINES = nullptr;
#elif defined(M2Q_FAST_NO_BLOCK_LOOP)
// Built without the loop, to measure it: one line a call, the log's loop
// calling again for the next, each line classified and converted here.
size_t ConvertFastBlockLines(void* pContext, ConversionState* pState, const char* pLine,
                             size_t cbHeld, FILE* pFileOut, unsigned long* pcLines)
{
    FastToolLines* pLines = static_cast<FastToolLines*>(pContext);
    *pcLines = 0;
    PlainLine plain;
    if (!TakesLeanRoad(&pLines->fast) || !pLines->fast.pfnClassifyLine(pLine, cbHeld, &plain) ||
        plain.chTerminator != '\n')
    {
        return 0;
    }
    char* pOut = MakeRoomForLine(pLines, pFileOut);
    int cchLine = ConvertPlainPositionLine(pState, &pLines->fast, pLine, &plain, pOut);
    if (cchLine == 0)
    {
        return 0;
    }
    pLines->cbHeld += EndLine(pLines, pOut, cchLine);
    *pcLines = 1;
    return size_t(plain.iTerminator) + 1;
}
#else
// The common lines where they stand in the read block, one after the other
// on the lean road's own loop, their output gathered as the others; the
// block is written where it has no room for the next line. Not while the
// log's lines come without DVL readings: the lean road would refuse each.
size_t ConvertFastBlockLines(void* pContext, ConversionState* pState, const char* pLines,
                             size_t cbHeld, FILE* pFileOut, unsigned long* pcLines)
{
    FastToolLines* pTool = static_cast<FastToolLines*>(pContext);
    *pcLines = 0;
    if (!TakesLeanRoad(&pTool->fast))
    {
        return 0;
    }
    PlainLinesOutput output = {pTool->pBlock + pTool->cbHeld,
                               pTool->pBlock + (TOOL_LINE_BLOCK_SIZE - CB_LINE_ROOM),
                               pTool->szLineEnd};
    size_t cbTaken = 0;
    for (;;)
    {
        unsigned long cLines;
        cbTaken += ConvertPlainPositionLines(pState, &pTool->fast, pLines + cbTaken,
                                             cbHeld - cbTaken, &output, &cLines);
        *pcLines += cLines;
        pTool->cbHeld = size_t(output.pOut - pTool->pBlock);
        // Stopped at a line it leaves, or at the end of what the block holds.
        if (output.pOut <= output.pOutLast || cbTaken == cbHeld)
        {
            return cbTaken;
        }
        WriteHeldLines(pTool, pFileOut);
        output.pOut = pTool->pBlock;
        output.pOutLast = pTool->pBlock + (TOOL_LINE_BLOCK_SIZE - CB_LINE_ROOM);
    }
}
#endif
#if M2Q_TOOL_LINES_IN_BLOCK
const auto CONVERT_BLOCK_LINES = ConvertFastBlockLines;
#endif

} // namespace

LineConversion StartFastToolLines(FastToolLines* pLines)
{
    InitFastConversionState(&pLines->fast);
    // Looked up once, not every line.
    pLines->szLineEnd = TextFileLineEnd();
    pLines->bTwoCharacterLineEnd = pLines->szLineEnd[1] != '\0';
    pLines->pBlock = pLines->aacBlocks[0];
    pLines->cbHeld = 0;
    StartBlockWriter(&pLines->writer);
    LineConversion conversion = {pLines, ConvertFastToolLine, FinishFastToolLines, TOOL_LINE_OUTPUT,
                                 CONVERT_BLOCK_LINES};
    return conversion;
}

} // namespace m2q
