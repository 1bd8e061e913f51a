#include "Kernel32Posix.h"
#include "Kernel32PosixTesting.h"

#include <cerrno>
#include <cstring>
#include <ctime>

namespace
{

const int64_t NS_PER_SECOND = 1000000000;

// Test-only failure switches; 0 means the call works.
int nFailFrequencyErrno = 0;
int nFailCounterErrno = 0;

// strerror_r is either the XSI form, which returns an int and fills szBuf, or
// the GNU form, which returns the text, not necessarily in szBuf.
[[maybe_unused]] const char* PickErrorText(int nResult, const char* szBuf)
{
    return nResult == 0 ? szBuf : nullptr;
}

[[maybe_unused]] const char* PickErrorText(const char* szResult, const char*)
{
    return szResult;
}

// The system's own text for nErrno, or null when it has none. Codes without a
// text of their own come back as "Unknown error ..." from the C library.
const char* GetSystemErrorText(int nErrno, char* szBuf, size_t cbBuf)
{
    const char* szText = PickErrorText(strerror_r(nErrno, szBuf, cbBuf), szBuf);
    const char szUnknown[] = "Unknown error";
    if (szText == nullptr || szText[0] == '\0' ||
        strncmp(szText, szUnknown, sizeof(szUnknown) - 1) == 0)
    {
        return nullptr;
    }
    return szText;
}

} // namespace

void Kernel32PosixFailFrequency(int nErrno)
{
    nFailFrequencyErrno = nErrno;
}

void Kernel32PosixFailCounter(int nErrno)
{
    nFailCounterErrno = nErrno;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* lpFrequency)
{
    if (nFailFrequencyErrno != 0)
    {
        errno = nFailFrequencyErrno;
        return FALSE;
    }
    // The counter counts nanoseconds.
    lpFrequency->QuadPart = NS_PER_SECOND;
    return TRUE;
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* lpPerformanceCount)
{
    if (nFailCounterErrno != 0)
    {
        errno = nFailCounterErrno;
        return FALSE;
    }
    struct timespec ts;
    if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0)
    {
        return FALSE;
    }
    lpPerformanceCount->QuadPart = static_cast<int64_t>(ts.tv_sec) * NS_PER_SECOND + ts.tv_nsec;
    return TRUE;
}

DWORD GetLastError(void)
{
    return static_cast<DWORD>(errno);
}

void SetLastError(DWORD dwErrCode)
{
    errno = static_cast<int>(dwErrCode);
}

DWORD FormatMessageA(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId,
                     LPSTR lpBuffer, DWORD nSize, va_list* Arguments)
{
    // The text is chosen by the system's locale; source, language and
    // inserts play no part in it.
    (void)lpSource;
    (void)dwLanguageId;
    (void)Arguments;

    if ((dwFlags & FORMAT_MESSAGE_FROM_SYSTEM) == 0 || lpBuffer == nullptr)
    {
        errno = EINVAL;
        return 0;
    }
    char szSystem[256];
    const char* szText =
        GetSystemErrorText(static_cast<int>(dwMessageId), szSystem, sizeof(szSystem));
    if (szText == nullptr)
    {
        errno = EINVAL;
        return 0;
    }

    // Shaped like kernel32's texts: a sentence closed by a full stop and a
    // line break, which a width limit turns into a blank like every other
    // line break of the text.
    bool bOneLine = (dwFlags & FORMAT_MESSAGE_MAX_WIDTH_MASK) != 0;
    size_t cchText = strlen(szText);
    size_t cchTotal = cchText + 2;
    if (cchTotal + 1 > nSize)
    {
        errno = ERANGE;
        return 0;
    }
    for (size_t i = 0; i < cchText; i++)
    {
        char c = szText[i];
        bool bBreak = c == '\n' || c == '\r';
        lpBuffer[i] = (bBreak && bOneLine) ? ' ' : c;
    }
    lpBuffer[cchText] = '.';
    lpBuffer[cchText + 1] = bOneLine ? ' ' : '\n';
    lpBuffer[cchTotal] = '\0';
    return static_cast<DWORD>(cchTotal);
}
