// The tool converts its lines on the fast path, straight into a block of
// its own that goes to an unbuffered stream of bytes a few thousand lines at
// a time: no copy into a stream buffer, and no text translation, which
// Windows' runtime makes a character at a time.
// What each layer saves, measured, and the switches that build them out:
// docs/fast-path.md.
#include "PositionConversionInternal.h"

#include <cstring>

#include "OSFiles.h"

namespace
{

// What the fast path remembers keys every entry by what it was made from,
// so it holds for any run's state: one for the program, outside the run.
FastConversionState s_fastConversion;

} // namespace

#if defined(M2Q_FAST_NO_OUTPUT_BLOCK)
// Built without the block, to measure what it saves: each line goes through
// the run's text stream and its buffer, as the reference's lines do.
void ConvertPositionLine(ConversionState* pState, const char* szLine, FILE* pFileOut)
{
    char acLine[POSITION_LINE_TEXT_MAX];
    int cchLine = ConvertPositionLineFastTextInPlace(pState, &s_fastConversion, szLine, acLine);
    if (cchLine == 0)
    {
        ReportInvalidLine();
        return;
    }
    // A failed write is kept, with its reason, as the block's would be.
    (void)WriteFileBlock(pFileOut, acLine, size_t(cchLine));
}

void FinishPositionLines(FILE*) {}

bool PositionLinesEndThemselves(void)
{
    return false;
}
#else
namespace
{

// Whole lines for one stream, not yet written to it.
enum
{
    OUTPUT_BLOCK_SIZE = 1 << 20
};
struct OutputBlock
{
    FILE* pFile;
    size_t cbHeld;
    char ac[OUTPUT_BLOCK_SIZE];
};
OutputBlock s_outputBlock;

// The system's line end has one character or two; a second goes after the
// text's "\n", which becomes the first. Looked up once, not every line.
const char* const SZ_LINE_END = TextFileLineEnd();
const bool B_TWO_CHARACTER_LINE_END = SZ_LINE_END[1] != '\0';

// A failed write is kept, with its reason, for the close of the stream to
// report.
void WriteHeldLines(void)
{
    if (s_outputBlock.cbHeld > 0)
    {
        (void)WriteFileBlock(s_outputBlock.pFile, s_outputBlock.ac, s_outputBlock.cbHeld);
        s_outputBlock.cbHeld = 0;
    }
}

} // namespace

void ConvertPositionLine(ConversionState* pState, const char* szLine, FILE* pFileOut)
{
    // Room for the longest line, its line end's carriage return included.
    if (s_outputBlock.pFile != pFileOut ||
        OUTPUT_BLOCK_SIZE - s_outputBlock.cbHeld < POSITION_LINE_TEXT_MAX + 1)
    {
        WriteHeldLines();
        s_outputBlock.pFile = pFileOut;
    }
    char* pLine = s_outputBlock.ac + s_outputBlock.cbHeld;
#if defined(M2Q_FAST_NO_IN_PLACE)
    int cchLine = ConvertPositionLineFastText(pState, &s_fastConversion, szLine, pLine);
#else
    int cchLine = ConvertPositionLineFastTextInPlace(pState, &s_fastConversion, szLine, pLine);
#endif
    if (cchLine == 0)
    {
        ReportInvalidLine();
        return;
    }
    if (B_TWO_CHARACTER_LINE_END)
    {
        pLine[cchLine - 1] = SZ_LINE_END[0];
        pLine[cchLine++] = SZ_LINE_END[1];
    }
    s_outputBlock.cbHeld += size_t(cchLine);
}

void FinishPositionLines(FILE* pFileOut)
{
    if (s_outputBlock.pFile == pFileOut)
    {
        WriteHeldLines();
    }
}

bool PositionLinesEndThemselves(void)
{
    return true;
}
#endif
