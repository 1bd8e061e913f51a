// Step 4 of the fast scan: a NaN or an infinity, as glibc's scanf reads
// them.
#include "FastScanSteps.h"

#include <limits>

namespace m2q
{

namespace fastscan
{

namespace
{

// Compares character by character and stops at the first difference, so it
// never reads past the terminating zero of the line.
bool StartsWithNoCase(const char* p, const char* szLowerWord)
{
    for (; *szLowerWord != '\0'; ++p, ++szLowerWord)
    {
        if (ToLowerAscii(*p) != *szLowerWord)
        {
            return false;
        }
    }
    return true;
}

} // namespace

// "nan" stops after its three letters (a following "(...)" is not read);
// "inf" may go on to "infinity", but once its fourth letter is an 'i' the
// whole word must follow.
TokenResult ScanNanOrInfinity(const char* p, const char** ppEnd, double* pValue)
{
    if (StartsWithNoCase(p, "nan"))
    {
        *pValue = std::numeric_limits<double>::quiet_NaN();
        *ppEnd = p + 3;
        return TOKEN_NUMBER;
    }
    if (!StartsWithNoCase(p, "inf"))
    {
        return TOKEN_MISMATCH;
    }
    p += 3;
    if (ToLowerAscii(*p) == 'i')
    {
        if (!StartsWithNoCase(p, "inity"))
        {
            return TOKEN_MISMATCH;
        }
        p += 5;
    }
    *pValue = std::numeric_limits<double>::infinity();
    *ppEnd = p;
    return TOKEN_NUMBER;
}

} // namespace fastscan

} // namespace m2q
