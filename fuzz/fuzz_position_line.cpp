// Feeds arbitrary bytes to the fast and the reference path and stops at
// the first difference: as a log line to both scans, as doubles to both
// fixed-point writers, and the numbers of the line, where their own
// characters stand in for their text, to printf; the doubles and the
// radians of the numbers to the fast path's cosine, against the runtime's,
// and to the table's cosine, against the exact one.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ExactCosine.h"
#include "FastFixedFormatInternal.h"
#include "FastLineScan.h"
#include "FastPathReference.h"
#include "TableCosine.h"

using namespace m2q;

namespace
{

constexpr double UNTOUCHED = -7.25;

void Fail(const char* szWhat, const std::string& strInput)
{
    fprintf(stderr, "%s differs for input of %zu bytes:", szWhat, strInput.size());
    for (unsigned char ch : strInput)
    {
        fprintf(stderr, " %02x", ch);
    }
    fprintf(stderr, "\n");
    abort();
}

void CompareScans(const std::string& strLine, int cNumbers)
{
    double adFast[11];
    double adReference[11];
    for (int i = 0; i < 11; ++i)
    {
        adFast[i] = UNTOUCHED;
        adReference[i] = UNTOUCHED;
    }
    int cFast = ScanSemicolonNumbers(strLine.c_str(), adFast, cNumbers);
    int cReference = ScanWithSscanf(strLine.c_str(), adReference, cNumbers);
    if (cFast != cReference || memcmp(adFast, adReference, sizeof(adFast)) != 0)
    {
        Fail(cNumbers == 11 ? "scan of 11 numbers" : "scan of 9 numbers", strLine);
    }
}

void CompareTexts(double value, int cDecimals, const std::string& strInput)
{
    char acText[FIXED_TEXT_MAX + 8];
    char* pEnd = FormatFixed(acText, value, cDecimals);
    if (std::string(acText, size_t(pEnd - acText)) != FormatWithPrintf(value, cDecimals))
    {
        Fail("fixed-point text", strInput);
    }
}

// A number's text taken from the characters it was read from must be what
// printf writes of the value read.
void CompareTakenTexts(const std::string& strInput)
{
    double adValues[11];
    ScannedNumber aNumbers[11];
    int cStored = ScanSemicolonNumbersWithTexts(strInput.c_str(), adValues, aNumbers, 11);
    for (int i = 0; i < cStored; ++i)
    {
        for (int cDecimals : {3, 4, 8})
        {
            char acText[32 + FIXED_TEXT_SLACK];
            char* pEnd = WriteTextOfDecimal(acText, aNumbers[i].pBegin, aNumbers[i].cIntegerDigits,
                                            aNumbers[i].cFractionDigits, cDecimals);
            if (pEnd != nullptr &&
                std::string(acText, pEnd) != FormatWithPrintf(adValues[i], cDecimals))
            {
                Fail("text taken from the line", strInput);
            }
        }
    }
}

// The cosine must be glibc's wherever glibc rounds correctly. glibc does
// not always (about one argument in 700 is one unit off), so a difference
// of one unit passes when the slow road, an independent computation at 256
// bits, proves the fast one right.
void CompareCosines(double x, const std::string& strInput)
{
    double dFast = ComputeCosine(x);
    double dTable = ComputeCosineByTable(x);
    if (BitsOf(dTable) != BitsOf(dFast))
    {
        fprintf(stderr, "cos(%a): table %a, exact %a\n", x, dTable, dFast);
        Fail("table cosine", strInput);
    }
    double dSystem = cos(x);
    if (BitsOf(dFast) == BitsOf(dSystem))
    {
        return;
    }
    double dSlow;
    int iRoad = ComputeCosineSlowly(x, &dSlow);
    uint64_t cUnits = BitsOf(dFast) > BitsOf(dSystem) ? BitsOf(dFast) - BitsOf(dSystem)
                                                      : BitsOf(dSystem) - BitsOf(dFast);
    if (iRoad == COSINE_ROAD_UNDECIDED || BitsOf(dSlow) != BitsOf(dFast) || cUnits != 1)
    {
        fprintf(stderr, "cos(%a): fast %a, slow %a (road %d), runtime %a\n", x, dFast, dSlow, iRoad,
                dSystem);
        Fail("cosine", strInput);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t cbData)
{
    // The line reader hands over text up to its terminating zero.
    std::string strInput(reinterpret_cast<const char*>(pData), cbData);
    CompareScans(strInput, 11);
    CompareScans(strInput, 9);
    CompareTakenTexts(strInput);

    double adValues[11];
    int cStored = ScanSemicolonNumbers(strInput.c_str(), adValues, 11);
    for (int i = 0; i < cStored; ++i)
    {
        for (int cDecimals : {3, 4, 8})
        {
            CompareTexts(adValues[i], cDecimals, strInput);
        }
        CompareCosines(0.017453292519943295 * adValues[i], strInput);
    }
    for (size_t i = 0; i + sizeof(double) <= cbData; i += sizeof(double))
    {
        double value;
        memcpy(&value, pData + i, sizeof(value));
        CompareTexts(value, int(pData[i] % (FIXED_DECIMALS_MAX + 1)), strInput);
        CompareCosines(value, strInput);
        CompareCosines(0.017453292519943295 * value, strInput);
    }
    return 0;
}
