// POSIX stand-ins for the kernel32 calls behind the performance counter and
// the last-error texts.
#ifndef PLATFORM_POSIX_KERNEL32POSIXCORE_H
#define PLATFORM_POSIX_KERNEL32POSIXCORE_H

#include <cstdarg>

#include "Kernel32PosixTypes.h"

#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000
#define FORMAT_MESSAGE_MAX_WIDTH_MASK 0x000000FF

// Counts per second of QueryPerformanceCounter; fixed for the life of the process.
BOOL QueryPerformanceFrequency(LARGE_INTEGER* lpFrequency);
// Ticks of a monotonic clock, unaffected by changes of the wall-clock time.
BOOL QueryPerformanceCounter(LARGE_INTEGER* lpPerformanceCount);

// The calling thread's last error is its errno.
DWORD GetLastError(void);
void SetLastError(DWORD dwErrCode);

// Only FORMAT_MESSAGE_FROM_SYSTEM is understood: the C library's text for
// dwMessageId goes to lpBuffer, closed as kernel32 closes its texts, by a full
// stop and a line break; with a width in FORMAT_MESSAGE_MAX_WIDTH_MASK every
// line break becomes a blank ("No such file or directory. "). Returns the
// characters stored without the terminator, or 0 with the last error set when
// there is no text for the code or it does not fit into nSize bytes; lpBuffer
// is then left alone.
DWORD FormatMessageA(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId,
                     LPSTR lpBuffer, DWORD nSize, va_list* Arguments);

#endif // PLATFORM_POSIX_KERNEL32POSIXCORE_H
