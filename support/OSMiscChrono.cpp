// Chronometer on the operating system's high-resolution counter.
//
// A null record or result pointer is a failure like a failed counter read:
// the call changes nothing, reports one line on standard error with the
// library's text for an incorrect parameter instead of a system error text,
// and returns RESULT_FAILURE.
#include "OSMisc.h"

#include <cinttypes>

#include "platform/Platform.h"

using namespace ossupport::platform;

namespace
{

double CountToSeconds(int64_t llCount, int64_t llFrequency)
{
    return static_cast<double>(llCount) / static_cast<double>(llFrequency);
}

// StartChrono passes no record, as its line names no address. The address
// is written whole, wider than a plain %#x, and with its 0x also when null.
void PrintChronoFailure(const char* szFunction, const char* szTimestamp, const char* szText,
                        const Chrono* pChrono, bool bWithAddress)
{
    if (!bWithAddress)
    {
        PrintErrorAndFlush("%s error (%s) : %s\n", szFunction, szTimestamp, szText);
        return;
    }
    PrintErrorAndFlush("%s error (%s) : %s(pChrono=0x%" PRIxPTR ")\n", szFunction, szTimestamp,
                       szText, reinterpret_cast<uintptr_t>(pChrono));
}

// The error text is taken first: taking the timestamp may change the last error.
int ReportCounterFailure(const char* szFunction, const Chrono* pChrono, bool bWithAddress)
{
    char szLastErrMsg[256];
    GetLastErrorMsg(szLastErrMsg, sizeof(szLastErrMsg));
    PrintChronoFailure(szFunction, GetTimestamp(), szLastErrMsg, pChrono, bWithAddress);
    return RESULT_FAILURE;
}

int ReportNullPointer(const char* szFunction, const Chrono* pChrono, bool bWithAddress)
{
    PrintChronoFailure(szFunction, GetTimestamp(), ResultMessages[RESULT_INVALID_PARAMETER],
                       pChrono, bWithAddress);
    return RESULT_FAILURE;
}

} // namespace

int StartChrono(Chrono* pChrono)
{
    if (pChrono == nullptr)
    {
        return ReportNullPointer("StartChrono", pChrono, false);
    }
    if (!g_platformCalls.pfnReadCounterFrequency(&pChrono->Frequency) ||
        !g_platformCalls.pfnReadCounter(&pChrono->StartCount))
    {
        return ReportCounterFailure("StartChrono", pChrono, false);
    }
    pChrono->StopCount = 0;
    pChrono->AccumulatedCount = 0;
    pChrono->bStopped = 0;
    return RESULT_SUCCESS;
}

int GetTimeElapsedChrono(Chrono* pChrono, double* pDuration)
{
    if (pChrono == nullptr || pDuration == nullptr)
    {
        return ReportNullPointer("GetTimeElapsedChrono", pChrono, true);
    }
    if (pChrono->bStopped)
    {
        *pDuration = CountToSeconds(pChrono->AccumulatedCount, pChrono->Frequency);
        return RESULT_SUCCESS;
    }
    int64_t llTemp;
    if (!g_platformCalls.pfnReadCounter(&llTemp))
    {
        return ReportCounterFailure("GetTimeElapsedChrono", pChrono, true);
    }
    llTemp = llTemp + (pChrono->AccumulatedCount - pChrono->StartCount);
    *pDuration = CountToSeconds(llTemp, pChrono->Frequency);
    return RESULT_SUCCESS;
}

int StopChrono(Chrono* pChrono, double* pDuration)
{
    if (pChrono == nullptr || pDuration == nullptr)
    {
        return ReportNullPointer("StopChrono", pChrono, true);
    }
    if (!pChrono->bStopped)
    {
        int64_t llTemp;
        if (!g_platformCalls.pfnReadCounter(&llTemp))
        {
            return ReportCounterFailure("StopChrono", pChrono, true);
        }
        pChrono->StopCount = llTemp;
        pChrono->AccumulatedCount = llTemp + (pChrono->AccumulatedCount - pChrono->StartCount);
        pChrono->bStopped = 1;
    }
    *pDuration = CountToSeconds(pChrono->AccumulatedCount, pChrono->Frequency);
    return RESULT_SUCCESS;
}
