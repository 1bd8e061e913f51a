// Miscellaneous services of the support library: a high-resolution
// chronometer, console key waiting, the console a program runs in and
// pointer-array allocation.
#ifndef OSMISC_H
#define OSMISC_H

#include <cstdint>
#include <cstdio>

#include "OSCore.h"
#include "OSExport.h"

// Caller-owned chronometer record; counts are ticks of the performance counter.
struct Chrono
{
    int64_t StartCount;
    int64_t StopCount;
    int64_t AccumulatedCount;
    int64_t Frequency;
    int32_t bStopped;
};
typedef struct Chrono CHRONO;

// Each returns RESULT_SUCCESS, or RESULT_FAILURE after one line on standard
// error: a failed counter read, or a null pointer given, which changes nothing.
OSSUPPORT_API int StartChrono(Chrono* pChrono);
OSSUPPORT_API int GetTimeElapsedChrono(Chrono* pChrono, double* pDuration);
OSSUPPORT_API int StopChrono(Chrono* pChrono, double* pDuration);

OSSUPPORT_API char WaitKeyWithPromptTimeout(int32_t msTimeout);
OSSUPPORT_API char WaitKeyTimeout(int32_t msTimeout);
OSSUPPORT_API char WaitKeyWithPrompt(void);
OSSUPPORT_API char WaitKey(void);
OSSUPPORT_API void PauseWithPrompt(void);

// Whether standard input is a terminal (a console on Windows), where a user
// types lines, rather than a file or a pipe that another program feeds.
OSSUPPORT_API bool IsStandardInputTerminal(void);
// A stream of its own reading standard input's bytes as they are, with no
// line-end translation; closing it leaves standard input open. Null on
// failure, the last error set.
OSSUPPORT_API FILE* OpenStandardInputCopy(void);
// While a program runs, its console shows what it writes as UTF-8, the
// encoding of its file names on every system; the restore gives the console
// back its own setting and is also made when the process is stopped from the
// console. Nothing to do on POSIX, where the terminal decides.
OSSUPPORT_API void UseUtf8ConsoleOutput(void);
OSSUPPORT_API void RestoreConsoleOutput(void);

// Two- and three-level arrays of zero-filled elements, built from pointer
// arrays: p2[i][j], p3[i][j][k]. Every row and innermost block is a block of its
// own; 3-D rows are built depth first. On any failed allocation everything taken
// so far is released and the result is null. The release functions take the
// counts the array was allocated with, accept null, and skip null entries.
// A negative count or element size gives null at once, nothing allocated, and
// so does an array whose blocks, each with the allocator's own 32 bytes, add
// up to more than PTRDIFF_MAX or than the system could ever provide (its
// memory with swap or page file).
// A count or element size of 0 is no failure: each block it asks for is a real
// block with no usable element, so the result is not null and is released as
// usual (an outer array of 0 entries included).
OSSUPPORT_API void** AllocPointerArray2D(int cDim1, int cDim2, int cbElement);
OSSUPPORT_API void*** AllocPointerArray3D(int cDim1, int cDim2, int cDim3, int cbElement);
OSSUPPORT_API void FreePointerArray2D(void** pArray, int cDim1);
OSSUPPORT_API void FreePointerArray3D(void*** pArray, int cDim1, int cDim2);

#endif // OSMISC_H
