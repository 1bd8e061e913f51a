#include "LogConversion.h"

#include <cstring>

#include "FastLineScan.h"
#include "LineDiagnosis.h"
#include "LogLineReader.h"

namespace m2q
{

namespace
{

void NoteSkippedLine(LogNotes* pNotes, unsigned long iLine, const char* szLine)
{
    if (!TakeLogNote(pNotes, LOG_NOTE_SKIPPED_LINE))
    {
        return;
    }
    char szWhy[160];
    DescribeInvalidLine(szLine, szWhy, sizeof(szWhy));
    pNotes->pNotes->pfnSkippedLine(pNotes->pNotes->pContext, iLine, szLine, szWhy);
}

// A line converted without DVL readings: one of 10 numbers has its 10th
// taken as the forward reading, and the first such line is where the DVL is
// taken as lost.
void NoteLineWithoutDvl(LogNotes* pNotes, unsigned long iLine, const ConversionState* pState)
{
    if (pState->cLastNoDvlNumbers == POSITION_FIELDS_NO_DVL + 1)
    {
        GiveLogNote(pNotes, LOG_NOTE_TEN_NUMBERS, iLine,
                    "10 numbers: taken as a line of 9, without DVL readings; its 10th number is "
                    "written as the forward DVL reading");
    }
    if (pState->cNoDvlLines == 1)
    {
        GiveLogNote(pNotes, LOG_NOTE_DVL_LOST, iLine,
                    "no DVL readings: the DVL is taken as lost from this line to the end, its "
                    "uncertainty (columns 20 and 22) 40030173.5920");
    }
}

} // namespace

void ConvertLog(const LogInput* pInput, FILE* pOut, const LineConversion* pConversion,
                LogNotes* pNotes, QueltStreamSummary* pSummary)
{
    memset(pSummary, 0, sizeof(*pSummary));
    LogLineReader reader;
    InitLogLineReader(&reader, pInput->pFile, pNotes, pInput->pBlock, pInput->cbBlock);
    ConversionState state;
    InitConversionState(&state);
    // Slack after the longest line, never written: the lines are read in
    // place by the fast scan.
    char line[LOG_LINE_BUFFER_SIZE + SCAN_LINE_SLACK] = {};
    const char* pBlockLine;
    size_t cbHeld;
    for (;;)
    {
        // The common lines, converted where they stand; none is a comment
        // line or the end of the data. The line they stop at, if any, is
        // not one the block lines take: it goes to the line's way below.
        if (pConversion->pfnConvertBlockLines != nullptr &&
            PeekBlockLine(&reader, &pBlockLine, &cbHeld))
        {
            unsigned long cLines;
            size_t cbLines = pConversion->pfnConvertBlockLines(pConversion->pContext, &state,
                                                               pBlockLine, cbHeld, pOut, &cLines);
            if (cbLines > 0)
            {
                PassBlockLines(&reader, cbLines, cLines);
#if defined(M2Q_FAST_NO_BLOCK_LOOP)
                // Built without the loop, to measure it: one line a call.
                continue;
#endif
            }
        }
        // The reader clears what its last read wrote before the next.
        if (ReadLogDataLine(&reader, line, LOG_LINE_BUFFER_SIZE) == nullptr)
        {
            break;
        }
        uint32_t cNoDvlBefore = state.cNoDvlLines;
        if (pConversion->pfnConvertLine(pConversion->pContext, &state, line, pOut) == LINE_SKIPPED)
        {
            pSummary->cLinesSkipped++;
            NoteSkippedLine(pNotes, reader.iLine, line);
        }
        else if (state.cNoDvlLines != cNoDvlBefore)
        {
            NoteLineWithoutDvl(pNotes, reader.iLine, &state);
        }
    }
    // A failed write stays with the stream, where the check below finds it.
    pConversion->pfnFinishLines(pConversion->pContext, pOut);
    pSummary->cLinesRead = reader.iLine;
    pSummary->cPositionsWritten = state.cPositions;
    pSummary->bReadFailed = LogReadFailed(&reader);
    pSummary->bWriteFailed = ferror(pOut) != 0;
}

} // namespace m2q
