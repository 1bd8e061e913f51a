#include "LineDiagnosis.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "FastLineScan.h"
#include "PositionConversion.h"

namespace m2q
{

namespace
{

const char BLANKS[] = " \t\r\n\v\f";

// Reads numbers as the conversion does, with its own scan, so that every
// system tells the same of a line: each one directly followed by ';'.
// Returns how many were read; *ppStop is where reading stopped: after the
// last number read, or after its ';' where the next could not be read.
int ReadLayoutNumbers(const char* szLine, const char** ppStop)
{
    double adValues[POSITION_FIELDS_NO_DVL];
    ScannedNumber aNumbers[POSITION_FIELDS_NO_DVL];
    int cNumbers =
        ScanSemicolonNumbersWithTexts(szLine, adValues, aNumbers, POSITION_FIELDS_NO_DVL);
    if (cNumbers <= 0)
    {
        *ppStop = szLine;
        return 0;
    }
    const char* pch = aNumbers[cNumbers - 1].pEnd;
    if (cNumbers < POSITION_FIELDS_NO_DVL && *pch == ';')
    {
        pch++;
    }
    *ppStop = pch;
    return cNumbers;
}

// The likeliest cause of a stop at pchStop after cNumbers numbers.
const char* GuessCause(const char* szLine, const char* pchStop, int cNumbers)
{
    const char* pchNext = pchStop + strspn(pchStop, BLANKS);
    if (*pchNext == '\0')
    {
        return cNumbers == 0 ? "an empty line" : "the line ends too soon";
    }
    if (*pchStop == ',')
    {
        return strchr(szLine, ';') == nullptr ? "',' between the numbers instead of ';'?"
                                              : "a decimal comma?";
    }
    if (pchNext != pchStop && *pchNext == ';')
    {
        return "a blank between a number and its ';'";
    }
    if (cNumbers == 0 && isalpha((unsigned char)*pchNext))
    {
        return "a header of names?";
    }
    return "not a number";
}

} // namespace

void DiagnoseInvalidLine(const char* szLine, InvalidLineFacts* pFacts)
{
    const char* pchStop;
    pFacts->cNumbersRead = ReadLayoutNumbers(szLine, &pchStop);
    pFacts->cNumbersWanted = POSITION_FIELDS_NO_DVL;
    pFacts->iStopColumn = (long)(pchStop - szLine) + 1;
}

void DescribeInvalidLine(const char* szLine, char* szWhy, size_t cbWhy)
{
    const char* pchStop;
    int cNumbers = ReadLayoutNumbers(szLine, &pchStop);
    const char* szCause = GuessCause(szLine, pchStop, cNumbers);
    long iColumn = (long)(pchStop - szLine) + 1;
    unsigned char ch = (unsigned char)*pchStop;
    if (ch == '\0' || ch == '\n' || ch == '\r')
    {
        snprintf(szWhy, cbWhy, "%d of %d numbers read, stopped at column %ld (line end): %s",
                 cNumbers, POSITION_FIELDS_NO_DVL, iColumn, szCause);
    }
    else if (isprint(ch))
    {
        snprintf(szWhy, cbWhy, "%d of %d numbers read, stopped at column %ld ('%c'): %s", cNumbers,
                 POSITION_FIELDS_NO_DVL, iColumn, (char)ch, szCause);
    }
    else
    {
        snprintf(szWhy, cbWhy, "%d of %d numbers read, stopped at column %ld (byte 0x%02X): %s",
                 cNumbers, POSITION_FIELDS_NO_DVL, iColumn, ch, szCause);
    }
}

} // namespace m2q
