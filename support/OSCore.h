// Core services of the support library: result codes with their messages,
// timestamp texts, the last operating-system error as text, and print helpers
// that flush at once.
#ifndef OSCORE_H
#define OSCORE_H

#include <cstdarg>

#include "OSExport.h"

// A result code is its index in ResultMessages.
enum
{
    RESULT_SUCCESS = 0,
    RESULT_FAILURE = 1,
    RESULT_TIMEOUT = 2,
    RESULT_INVALID_PARAMETER = 3,
    RESULT_INVALID_DATA = 4,
    RESULT_NAME_TOO_LONG = 5,
    RESULT_OUT_OF_MEMORY = 6,
    RESULT_NONSIGNALED = 7,
    RESULT_TOO_MANY_SEMAPHORES = 8,
    RESULT_THREAD_KILLED = 9,
    RESULT_THREAD_CANCELED = 10,
    RESULT_IO_PENDING = 11,
    RESULT_PROCESS_KILLED = 12,
    RESULT_ELEMENT_CHANGED = 13,
    RESULT_ELEMENT_NOT_CHANGED = 14,
    RESULT_ELEMENT_FOUND = 15,
    RESULT_ELEMENT_NOT_FOUND = 16,
    RESULT_NOT_IMPLEMENTED = 17
};

// The 18 messages, then one empty entry.
extern OSSUPPORT_API const char* const ResultMessages[19];

// Current local time as "%Y-%m-%d %H:%M:%S", in a static buffer that the next call rewrites.
OSSUPPORT_API char* GetTimestamp(void);
// Current local time as "%Y-%m-%d_%Hh%Mmin%Ss", in a static buffer of its own.
OSSUPPORT_API char* GetTimestampForFileName(void);

// Text of the calling thread's last operating-system error; null when cbBuf < 32.
OSSUPPORT_API char* GetLastErrorMsg(char* szBuf, int cbBuf);

OSSUPPORT_API void PrintAndFlush(const char* szFormat, ...);
OSSUPPORT_API void PrintErrorAndFlush(const char* szFormat, ...);

#endif // OSCORE_H
