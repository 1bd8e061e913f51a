// Miscellaneous services of the support library: a high-resolution
// chronometer, console key waiting and pointer-array allocation.
#ifndef OSMISC_H
#define OSMISC_H

#include <cstdint>

#include "OSCore.h"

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

int StartChrono(Chrono* pChrono);
int GetTimeElapsedChrono(Chrono* pChrono, double* pDuration);
int StopChrono(Chrono* pChrono, double* pDuration);

char WaitKeyWithPromptTimeout(int32_t msTimeout);
char WaitKeyTimeout(int32_t msTimeout);
char WaitKeyWithPrompt(void);
char WaitKey(void);
void PauseWithPrompt(void);

void** AllocPointerArray2D(int cDim1, int cDim2, int cbElement);
void*** AllocPointerArray3D(int cDim1, int cDim2, int cDim3, int cbElement);
void FreePointerArray2D(void** pArray, int cDim1);
void FreePointerArray3D(void*** pArray, int cDim1, int cDim2);

#endif // OSMISC_H
