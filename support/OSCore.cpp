// Result codes and messages, timestamps, last-error texts and print helpers.

// localtime is used as it is, not reentrant, on every system.
#define _CRT_SECURE_NO_WARNINGS 1

#include "OSCore.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/Platform.h"

using namespace ossupport::platform;

const char* const ResultMessages[19] = {
    "The operation completed successfully. ",
    "The operation failed. ",
    "The operation timed out. ",
    "The parameter is incorrect. ",
    "Invalid data. ",
    "Name too long. ",
    "Out of memory. ",
    "The object is nonsignaled. ",
    "Cannot create another system semaphore. ",
    "The thread was killed. ",
    "The thread was canceled. ",
    "Overlapped I/O operation is in progress. ",
    "The process was killed. ",
    "Element changed. ",
    "Element not changed. ",
    "Element found. ",
    "Element not found. ",
    "Not implemented. ",
    "",
};

namespace
{

const int CB_TIMESTAMP = 64;
// Below this no fallback text would be sure to fit.
const int CB_LAST_ERROR_MSG_MIN = 32;

// An unformable time leaves the buffer empty rather than holding an older text.
char* FormatLocalTime(char* szBuf, const char* szFormat)
{
    memset(szBuf, 0, CB_TIMESTAMP);
    time_t tNow = time(nullptr);
    struct tm* pLocal = localtime(&tNow);
    if (pLocal == nullptr)
    {
        return szBuf;
    }
    if (strftime(szBuf, CB_TIMESTAMP, szFormat, pLocal) == 0)
    {
        memset(szBuf, 0, CB_TIMESTAMP);
    }
    return szBuf;
}

// szText is a literal shorter than CB_LAST_ERROR_MSG_MIN; szBuf is already zeroed.
void CopyFallbackText(char* szBuf, const char* szText)
{
    memcpy(szBuf, szText, strlen(szText));
}

// Write and flush failures are not reported: there is nowhere left to report them.
void VPrintAndFlush(FILE* pStream, const char* szFormat, va_list args)
{
    vfprintf(pStream, szFormat, args);
    fflush(pStream);
}

} // namespace

char* GetTimestamp(void)
{
    static char szTimestamp[CB_TIMESTAMP];
    return FormatLocalTime(szTimestamp, "%Y-%m-%d %H:%M:%S");
}

char* GetTimestampForFileName(void)
{
    static char szTimestamp[CB_TIMESTAMP];
    return FormatLocalTime(szTimestamp, "%Y-%m-%d_%Hh%Mmin%Ss");
}

char* GetLastErrorMsg(char* szBuf, int cbBuf)
{
    if (cbBuf < CB_LAST_ERROR_MSG_MIN)
    {
        return nullptr;
    }
    // Read before anything else runs: the allocation below may change it.
    unsigned long ulLastError = PlatformGetLastError();
    size_t cb = static_cast<size_t>(cbBuf);
    char* szTemp = static_cast<char*>(calloc(cb, 1));
    memset(szBuf, 0, cb);
    if (szTemp == nullptr)
    {
        CopyFallbackText(szBuf, "calloc failed. ");
        return szBuf;
    }
    if (!PlatformFormatError(ulLastError, szTemp, cb))
    {
        CopyFallbackText(szBuf, "FormatMessage failed. ");
    }
    else
    {
        memcpy(szBuf, szTemp, cb);
    }
    szBuf[cb - 1] = '\0';
    free(szTemp);
    return szBuf;
}

void PrintAndFlush(const char* szFormat, ...)
{
    va_list args;
    va_start(args, szFormat);
    VPrintAndFlush(stdout, szFormat, args);
    va_end(args);
}

void PrintErrorAndFlush(const char* szFormat, ...)
{
    va_list args;
    va_start(args, szFormat);
    VPrintAndFlush(stderr, szFormat, args);
    va_end(args);
}
