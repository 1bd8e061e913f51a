// Chronometer on the operating system's high-resolution performance counter.
#include "OSMisc.h"

#include <cinttypes>

#include "platform/Kernel32.h"

namespace
{

double CountToSeconds(int64_t llCount, int64_t llFrequency)
{
    return static_cast<double>(llCount) / static_cast<double>(llFrequency);
}

// The error text is taken first: taking the timestamp may change the last
// error. StartChrono passes no record, as its line names no address.
void ReportChronoFailure(const char* szFunction, const Chrono* pChrono)
{
    char szLastErrMsg[256];
    GetLastErrorMsg(szLastErrMsg, sizeof(szLastErrMsg));
    const char* szTimestamp = GetTimestamp();
    if (pChrono == nullptr)
    {
        PrintErrorAndFlush("%s error (%s) : %s\n", szFunction, szTimestamp, szLastErrMsg);
        return;
    }
    // The whole 64-bit address, so not a plain %#x.
    PrintErrorAndFlush("%s error (%s) : %s(pChrono=%#" PRIxPTR ")\n", szFunction, szTimestamp,
                       szLastErrMsg, reinterpret_cast<uintptr_t>(pChrono));
}

bool ReadCounter(int64_t* pllCount)
{
    LARGE_INTEGER liCount;
    if (!QueryPerformanceCounter(&liCount))
    {
        return false;
    }
    *pllCount = liCount.QuadPart;
    return true;
}

} // namespace

int StartChrono(Chrono* pChrono)
{
    LARGE_INTEGER liFrequency;
    if (!QueryPerformanceFrequency(&liFrequency))
    {
        ReportChronoFailure("StartChrono", nullptr);
        return RESULT_FAILURE;
    }
    pChrono->Frequency = liFrequency.QuadPart;
    if (!ReadCounter(&pChrono->StartCount))
    {
        ReportChronoFailure("StartChrono", nullptr);
        return RESULT_FAILURE;
    }
    pChrono->StopCount = 0;
    pChrono->AccumulatedCount = 0;
    pChrono->bStopped = 0;
    return RESULT_SUCCESS;
}

int GetTimeElapsedChrono(Chrono* pChrono, double* pDuration)
{
    if (pChrono->bStopped)
    {
        *pDuration = CountToSeconds(pChrono->AccumulatedCount, pChrono->Frequency);
        return RESULT_SUCCESS;
    }
    int64_t llTemp;
    if (!ReadCounter(&llTemp))
    {
        ReportChronoFailure("GetTimeElapsedChrono", pChrono);
        return RESULT_FAILURE;
    }
    llTemp = llTemp + (pChrono->AccumulatedCount - pChrono->StartCount);
    *pDuration = CountToSeconds(llTemp, pChrono->Frequency);
    return RESULT_SUCCESS;
}

int StopChrono(Chrono* pChrono, double* pDuration)
{
    if (!pChrono->bStopped)
    {
        int64_t llTemp;
        if (!ReadCounter(&llTemp))
        {
            ReportChronoFailure("StopChrono", pChrono);
            return RESULT_FAILURE;
        }
        pChrono->StopCount = llTemp;
        pChrono->AccumulatedCount = llTemp + (pChrono->AccumulatedCount - pChrono->StartCount);
        pChrono->bStopped = 1;
    }
    *pDuration = CountToSeconds(pChrono->AccumulatedCount, pChrono->Frequency);
    return RESULT_SUCCESS;
}
