// Exercises one function of each part of the installed library and prints
// what it got, so that the calling script can check the output.
#include <chrono>
#include <cstdio>
#include <thread>

#include "OSCore.h"
#include "OSMisc.h"
#include "TextFileHelpers.h"

static int CheckPointerArray(void)
{
    const int cRows = 3;
    const int cCols = 5;
    int** ppValues = (int**)AllocPointerArray2D(cRows, cCols, (int)sizeof(int));
    if (ppValues == nullptr)
    {
        printf("AllocPointerArray2D failed\n");
        return 1;
    }
    int cNonZero = 0;
    for (int i = 0; i < cRows; i++)
    {
        for (int j = 0; j < cCols; j++)
        {
            cNonZero += ppValues[i][j] != 0;
            ppValues[i][j] = 10 * i + j;
        }
    }
    int nSum = 0;
    for (int i = 0; i < cRows; i++)
    {
        for (int j = 0; j < cCols; j++)
        {
            nSum += ppValues[i][j];
        }
    }
    FreePointerArray2D((void**)ppValues, cRows);
    // 3 rows of 0..4 plus 0, 10 and 20 for each of their 5 elements.
    printf("array: %d non-zero at start, sum %d\n", cNonZero, nSum);
    return 0;
}

static int CheckChrono(void)
{
    Chrono chrono;
    double duration = -1.0;
    if (StartChrono(&chrono) != RESULT_SUCCESS)
    {
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (StopChrono(&chrono, &duration) != RESULT_SUCCESS)
    {
        return 1;
    }
    printf("chrono: %.6f s\n", duration);
    return 0;
}

int main(void)
{
    if (CheckPointerArray() != 0 || CheckChrono() != 0)
    {
        return 1;
    }
    char szPath[] = "logs/run.1.csv";
    CutFileExtension(szPath);
    printf("path: %s\n", szPath);
    printf("timestamp: %s\n", GetTimestamp());
    PrintAndFlush("message: %s\n", ResultMessages[RESULT_SUCCESS]);
    return 0;
}
