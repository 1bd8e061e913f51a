#include "QueltConversion.h"

#include <cstring>
#include <new>

#include "LineDiagnosis.h"
#include "LogConversion.h"
#include "PositionConversionInternal.h"

#include "platform/Platform.h"

using namespace m2q;
using namespace ossupport::platform;
namespace
{

// Set by InitQueltConverter: a converter without it, zero-filled or left as
// its memory was found, is refused rather than trusted.
const uint64_t CONVERTER_COOKIE = 0x51c0'4e7c'0a11'ed01u;

// What a QueltConverter holds: the run's state and the fast path's memory.
struct ConverterState
{
    uint64_t cookie;
    ConversionState run;
    FastConversionState fast;
};
static_assert(sizeof(ConverterState) <= QUELT_CONVERTER_SIZE,
              "the converter's state must fit the room the public header gives it");
static_assert(alignof(ConverterState) <= alignof(QueltConverter),
              "the public header's union aligns the state");
static_assert(int(QUELT_LINE_TEXT_MAX) >= int(POSITION_LINE_TEXT_MAX),
              "the public header must give room for the longest output line");

// The state of an initialised converter, or null. The cookie is read as
// bytes: a converter never initialised holds no ConverterState yet.
ConverterState* StateOf(QueltConverter* pConverter)
{
    uint64_t cookie;
    memcpy(&cookie, pConverter->u.abState, sizeof(cookie)); // the first member
    if (cookie != CONVERTER_COOKIE)
    {
        return nullptr;
    }
    return std::launder(reinterpret_cast<ConverterState*>(pConverter->u.abState));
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

const char* QueltConversionVersion(void)
{
    return QUELT_CONVERSION_VERSION_STRING;
}

int InitQueltConverter(QueltConverter* pConverter)
{
    if (pConverter == nullptr)
    {
        return QUELT_ERROR_NULL_ARGUMENT;
    }
    ConverterState* pState = new (pConverter->u.abState) ConverterState;
    pState->cookie = CONVERTER_COOKIE;
    InitConversionState(&pState->run);
    InitFastConversionState(&pState->fast);
    return 0;
}

int ConvertQueltLineEx(QueltConverter* pConverter, const char* szLine, char* pOut, int cbOut,
                       QueltSkipReason* pWhy)
{
    if (pWhy != nullptr)
    {
        memset(pWhy, 0, sizeof(*pWhy));
    }
    if (pConverter == nullptr || szLine == nullptr || pOut == nullptr)
    {
        return QUELT_ERROR_NULL_ARGUMENT;
    }
    if (cbOut < QUELT_LINE_TEXT_MAX)
    {
        return QUELT_ERROR_BUFFER_TOO_SMALL;
    }
    ConverterState* pState = StateOf(pConverter);
    if (pState == nullptr)
    {
        return QUELT_ERROR_NOT_INITIALISED;
    }
    int cchOut = ConvertPositionLineFastText(&pState->run, &pState->fast, szLine, pOut);
    if (cchOut == 0 && pWhy != nullptr)
    {
        InvalidLineFacts facts;
        DiagnoseInvalidLine(szLine, &facts);
        pWhy->cNumbersRead = facts.cNumbersRead;
        pWhy->cNumbersWanted = facts.cNumbersWanted;
        pWhy->iStopColumn = facts.iStopColumn;
        DescribeInvalidLine(szLine, pWhy->szWhy, sizeof(pWhy->szWhy));
    }
    return cchOut;
}

int ConvertQueltLine(QueltConverter* pConverter, const char* szLine, char* pOut, int cbOut)
{
    return ConvertQueltLineEx(pConverter, szLine, pOut, cbOut, nullptr);
}

int ConvertQueltStream(FILE* pIn, FILE* pOut, const QueltNotes* pNotes,
                       QueltStreamSummary* pSummary)
{
    if (pSummary != nullptr)
    {
        memset(pSummary, 0, sizeof(*pSummary));
    }
    if (pIn == nullptr || pOut == nullptr || pSummary == nullptr)
    {
        return QUELT_ERROR_NULL_ARGUMENT;
    }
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
                                 LINE_OUTPUT_TEXT_STREAM, nullptr};
    ConvertLog(&input, pOut, &conversion, &notes, pSummary);
    if (stream.bWriteFailed || g_platformCalls.pfnFlushStream(pOut) != 0 || ferror(pOut) != 0)
    {
        pSummary->bWriteFailed = 1;
    }
    return pSummary->bReadFailed || pSummary->bWriteFailed ? 1 : 0;
}
