// The counter, the memory limit and the error texts in POSIX terms:
// clock_gettime, sysinfo or sysconf, errno and strerror_r.
#include "../Platform.h"
#include "SaturatingMath.h"

using namespace ossupport::detail;

#include <cerrno>
#include <cstring>
#include <ctime>

#include <unistd.h>
#ifdef __linux__
#include <sys/sysinfo.h>
#endif

namespace ossupport
{
namespace platform
{

namespace
{

const int64_t NS_PER_SECOND = 1000000000;

// The counter counts nanoseconds.
bool ReadCounterFrequencyPosix(int64_t* pllFrequency)
{
    *pllFrequency = NS_PER_SECOND;
    return true;
}

bool ReadCounterPosix(int64_t* pllCount)
{
    struct timespec ts;
    if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0)
    {
        return false;
    }
    *pllCount = static_cast<int64_t>(ts.tv_sec) * NS_PER_SECOND + ts.tv_nsec;
    return true;
}

// Linux tells physical memory and swap together; elsewhere physical memory
// is all that sysconf tells.
uint64_t GetMemoryLimitPosix(void)
{
#ifdef __linux__
    struct sysinfo info;
    if (sysinfo(&info) == 0)
    {
        uint64_t ullUnits = static_cast<uint64_t>(info.totalram) + info.totalswap;
        return MultiplySaturating(ullUnits, info.mem_unit != 0 ? info.mem_unit : 1);
    }
#endif
    long lPages = sysconf(_SC_PHYS_PAGES);
    long lPageSize = sysconf(_SC_PAGESIZE);
    if (lPages <= 0 || lPageSize <= 0)
    {
        return UINT64_MAX;
    }
    return MultiplySaturating(static_cast<uint64_t>(lPages), static_cast<uint64_t>(lPageSize));
}

// strerror_r is either the XSI form, which returns an int and fills szBuf, or
// the GNU form, which returns the text, not necessarily in szBuf.
[[maybe_unused]] const char* PickErrorText(int iResult, const char* szBuf)
{
    return iResult == 0 ? szBuf : nullptr;
}

[[maybe_unused]] const char* PickErrorText(const char* szResult, const char*)
{
    return szResult;
}

// Codes without a text of their own come back as "Unknown error ..."; they
// have none.
const char* GetSystemErrorText(int iErrno, char* szBuf, size_t cbBuf)
{
    const char* szText = PickErrorText(strerror_r(iErrno, szBuf, cbBuf), szBuf);
    const char szUnknown[] = "Unknown error";
    if (szText == nullptr || szText[0] == '\0' ||
        strncmp(szText, szUnknown, sizeof(szUnknown) - 1) == 0)
    {
        return nullptr;
    }
    return szText;
}

} // namespace

const PlatformClockCalls DEFAULT_CLOCK_CALLS = {ReadCounterFrequencyPosix, ReadCounterPosix};

const PlatformMemoryCalls DEFAULT_MEMORY_CALLS = {GetMemoryLimitPosix};

unsigned long PlatformGetLastError(void)
{
    return static_cast<unsigned long>(errno);
}

void PlatformSetLastError(unsigned long ulCode)
{
    errno = static_cast<int>(ulCode);
}

bool PlatformFormatError(unsigned long ulCode, char* szBuf, size_t cbBuf)
{
    char szSystem[256];
    const char* szText = GetSystemErrorText(static_cast<int>(ulCode), szSystem, sizeof(szSystem));
    if (szText == nullptr)
    {
        return false;
    }
    const char szClose[] = ". ";
    size_t cchText = strlen(szText);
    size_t cchTotal = cchText + sizeof(szClose) - 1;
    if (cchTotal + 1 > cbBuf)
    {
        return false;
    }
    // One line, whatever the C library's text holds.
    for (size_t i = 0; i < cchText; i++)
    {
        bool bBreak = szText[i] == '\n' || szText[i] == '\r';
        szBuf[i] = bBreak ? ' ' : szText[i];
    }
    memcpy(szBuf + cchText, szClose, sizeof(szClose));
    return true;
}

} // namespace platform
} // namespace ossupport
