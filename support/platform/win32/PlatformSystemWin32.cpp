// The counter, the memory limit and the error texts in Windows terms:
// QueryPerformanceFrequency and QueryPerformanceCounter, GlobalMemoryStatusEx,
// GetLastError and FormatMessageA.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "../Platform.h"

namespace ossupport
{
namespace platform
{

namespace
{

bool ReadCounterFrequencyWin32(int64_t* pllFrequency)
{
    LARGE_INTEGER liFrequency;
    if (!QueryPerformanceFrequency(&liFrequency))
    {
        return false;
    }
    *pllFrequency = liFrequency.QuadPart;
    return true;
}

bool ReadCounterWin32(int64_t* pllCount)
{
    LARGE_INTEGER liCount;
    if (!QueryPerformanceCounter(&liCount))
    {
        return false;
    }
    *pllCount = liCount.QuadPart;
    return true;
}

// The commit limit: physical memory and the page file together.
uint64_t GetMemoryLimitWin32(void)
{
    MEMORYSTATUSEX status;
    status.dwLength = sizeof(status);
    if (!GlobalMemoryStatusEx(&status))
    {
        return UINT64_MAX;
    }
    return status.ullTotalPageFile;
}

// The system's own message, its line breaks made blanks, inserts left as
// they stand, in the language the system chooses.
const DWORD FORMAT_FLAGS =
    FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK;

} // namespace

const PlatformClockCalls DEFAULT_CLOCK_CALLS = {ReadCounterFrequencyWin32, ReadCounterWin32};

const PlatformMemoryCalls DEFAULT_MEMORY_CALLS = {GetMemoryLimitWin32};

unsigned long PlatformGetLastError(void)
{
    return GetLastError();
}

void PlatformSetLastError(unsigned long ulCode)
{
    SetLastError(static_cast<DWORD>(ulCode));
}

bool PlatformFormatError(unsigned long ulCode, char* szBuf, size_t cbBuf)
{
    DWORD cbSize = cbBuf > MAXDWORD ? MAXDWORD : static_cast<DWORD>(cbBuf);
    return FormatMessageA(FORMAT_FLAGS, nullptr, static_cast<DWORD>(ulCode), 0, szBuf, cbSize,
                          nullptr) != 0;
}

} // namespace platform
} // namespace ossupport
