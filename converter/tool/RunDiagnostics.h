// Notes for the user on standard error, in the form compilers use,
// "morlek2queltdataloader: file:line: message", so that editors and scripts
// can take them apart. Standard output keeps its fixed messages.
#ifndef RUNDIAGNOSTICS_H
#define RUNDIAGNOSTICS_H

#include <cstddef>

#include "ErrorText.h"

namespace m2q
{

#if defined(__GNUC__)
#define M2Q_PRINTF_LIKE(iFormat, iFirst) __attribute__((format(printf, iFormat, iFirst)))
#else
#define M2Q_PRINTF_LIKE(iFormat, iFirst)
#endif

// What every note starts with.
extern const char PROGRAM_NAME[];

// A note about line iLine of szPath, counting from 1.
void ReportAtLine(const char* szPath, unsigned long iLine, const char* szFormat, ...)
    M2Q_PRINTF_LIKE(3, 4);
// A note about szPath as a whole.
void ReportAtFile(const char* szPath, const char* szFormat, ...) M2Q_PRINTF_LIKE(2, 3);

} // namespace m2q

#endif // RUNDIAGNOSTICS_H
