/*
 * Runs a whole log through a line converter: the reader yields one data line at a time, the
 * converter writes its text and advances the shared state, and the summary is filled from both
 * once reading stops.
 */
#include "LogConversion.h"

#include <cstring>

#include "FastLineScan.h"
#include "LineDiagnosis.h"
#include "LogLineReader.h"

namespace
{

void NoteSkippedLine(const QueltNotes* pNotes, unsigned long iLine, const char* szLine)
{
    if (pNotes == nullptr || pNotes->pfnSkippedLine == nullptr)
    {
        return;
    }
    char szWhy[160];
    DescribeInvalidLine(szLine, szWhy, sizeof(szWhy));
    pNotes->pfnSkippedLine(pNotes->pContext, iLine, szLine, szWhy);
}

} // namespace

void ConvertLog(const LogInput* pInput, FILE* pOut, LogLineConverter pfnConvert,
                void* pConvertContext, const QueltNotes* pNotes, QueltStreamSummary* pSummary)
{
    memset(pSummary, 0, sizeof(*pSummary));
    LogLineReader reader;
    InitLogLineReader(&reader, pInput->pFile, pNotes, pInput->pBlock, pInput->cbBlock);
    ConversionState state;
    InitConversionState(&state);
    // Slack after the longest line, never written: the lines are read in
    // place by the fast scan.
    char line[LOG_LINE_BUFFER_SIZE + SCAN_LINE_SLACK] = {};
    for (;;)
    {
        // The reader clears what its last read wrote before the next.
        if (ReadLogDataLine(&reader, line, LOG_LINE_BUFFER_SIZE) == nullptr)
        {
            break;
        }
        uint32_t cBefore = state.cPositions;
        pfnConvert(pConvertContext, &state, line, pOut);
        // An unchanged count is the only sign of a skipped line, so a converter must advance
        // cPositions for each line it writes.
        if (state.cPositions == cBefore)
        {
            pSummary->cLinesSkipped++;
            NoteSkippedLine(pNotes, reader.iLine, line);
        }
    }
    // Comment lines and the '$' line count too: two comments, three data lines, one of them
    // invalid, and '$' give 6 read, 2 written, 1 skipped.
    pSummary->cLinesRead = reader.iLine;
    pSummary->cPositionsWritten = state.cPositions;
    pSummary->bReadFailed = LogReadFailed(&reader);
    // The stream's error flag stays set, so one check after the loop covers earlier failed writes.
    pSummary->bWriteFailed = ferror(pOut) != 0;
}
