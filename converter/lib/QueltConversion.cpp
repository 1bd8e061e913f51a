#include "QueltConversion.h"

#include <new>

#include "LogConversion.h"
#include "PositionConversionInternal.h"

#include "platform/Platform.h"

using namespace m2q;
using namespace ossupport::platform;
namespace
{

// What a QueltConverter holds: the run's state and the fast path's memory.
struct ConverterState
{
    ConversionState run;
    FastConversionState fast;
};
static_assert(sizeof(ConverterState) <= QUELT_CONVERTER_SIZE,
              "the converter's state must fit the room the public header gives it");
static_assert(alignof(ConverterState) <= 8, "the public header aligns the state to 8");
static_assert(int(QUELT_LINE_TEXT_MAX) >= int(POSITION_LINE_TEXT_MAX),
              "the public header must give room for the longest output line");

ConverterState* StateOf(QueltConverter* pConverter)
{
    return std::launder(reinterpret_cast<ConverterState*>(pConverter->abState));
}

// A stream's conversion: its own fast-path memory and line buffer.
struct StreamConversion
{
    FastConversionState fast;
    char acLine[POSITION_LINE_TEXT_MAX];
    // A write that took fewer bytes than given, whatever the stream keeps.
    bool bWriteFailed;
};

LineOutcome ConvertLineQuietly(void* pContext, ConversionState* pState, const char* szLine,
                               FILE* pFileOut)
{
    StreamConversion* pStream = static_cast<StreamConversion*>(pContext);
    int cchLine =
        ConvertPositionLineFastTextInPlace(pState, &pStream->fast, szLine, pStream->acLine);
    if (cchLine == 0)
    {
        return LINE_SKIPPED;
    }
    if (g_platformCalls.pfnWriteStream(pStream->acLine, size_t(cchLine), pFileOut) !=
        size_t(cchLine))
    {
        pStream->bWriteFailed = true;
    }
    return LINE_CONVERTED;
}

// Each line went to the caller's stream as it came.
void FinishNothing(void*, FILE*) {}

} // namespace

void InitQueltConverter(QueltConverter* pConverter)
{
    ConverterState* pState = new (pConverter->abState) ConverterState;
    InitConversionState(&pState->run);
    InitFastConversionState(&pState->fast);
}

int ConvertQueltLine(QueltConverter* pConverter, const char* szLine, char* pOut, int cbOut)
{
    if (cbOut < QUELT_LINE_TEXT_MAX)
    {
        return -1;
    }
    ConverterState* pState = StateOf(pConverter);
    return ConvertPositionLineFastText(&pState->run, &pState->fast, szLine, pOut);
}

int ConvertQueltStream(FILE* pIn, FILE* pOut, const QueltNotes* pNotes,
                       QueltStreamSummary* pSummary)
{
    // Static storage would make the stream conversion one per process; a
    // caller's thread has room for these few kilobytes.
    StreamConversion stream;
    InitFastConversionState(&stream.fast);
    stream.bWriteFailed = false;
    // Line by line: the caller may go on reading after the end-of-data line.
    LogInput input = {pIn, nullptr, 0};
    // Every note goes to the caller, who decides what to show.
    LogNotes notes;
    InitLogNotes(&notes, pNotes, 0);
    // The caller opened the stream: the lines go to it "\n" ended.
    LineConversion conversion = {&stream, ConvertLineQuietly, FinishNothing,
                                 LINE_OUTPUT_TEXT_STREAM};
    ConvertLog(&input, pOut, &conversion, &notes, pSummary);
    if (stream.bWriteFailed || g_platformCalls.pfnFlushStream(pOut) != 0 || ferror(pOut) != 0)
    {
        pSummary->bWriteFailed = 1;
    }
    return pSummary->bReadFailed || pSummary->bWriteFailed ? 1 : 0;
}
