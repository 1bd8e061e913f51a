// Splits its input into lines, as the line reader hands them over, and
// converts the whole sequence both ways, the fast path remembering from the
// first line on: after every line, the output bytes and the run's state must
// be the same. Stops at the first difference.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "FastPathReference.h"
#include "PositionConversionInternal.h"

using namespace m2q;

namespace
{

// The line reader's buffer: a longer line reaches the conversion cut.
constexpr size_t LINE_TEXT_MAX = 4095;

// Writes into memory; the text so far stays readable after each line.
struct MemoryOutput
{
    FILE* pFile;
    char* pText;
    size_t cbText;
};

void OpenMemoryOutput(MemoryOutput* pOut)
{
    pOut->pText = nullptr;
    pOut->cbText = 0;
    pOut->pFile = open_memstream(&pOut->pText, &pOut->cbText);
    if (pOut->pFile == nullptr)
    {
        abort();
    }
}

void CloseMemoryOutput(MemoryOutput* pOut)
{
    fclose(pOut->pFile);
    free(pOut->pText);
}

bool SameState(const ConversionState& reference, const ConversionState& fast)
{
    const double* adReference = &reference.record.lat;
    const double* adFast = &fast.record.lat;
    for (int i = 0; i < POSITION_FIELDS_FULL; ++i)
    {
        if (BitsOf(adReference[i]) != BitsOf(adFast[i]))
        {
            return false;
        }
    }
    return reference.cPositions == fast.cPositions &&
           BitsOf(reference.x_gnss_prev) == BitsOf(fast.x_gnss_prev) &&
           BitsOf(reference.y_gnss_prev) == BitsOf(fast.y_gnss_prev) &&
           BitsOf(reference.acc_dvl) == BitsOf(fast.acc_dvl) &&
           reference.cNoDvlLines == fast.cNoDvlLines &&
           reference.cLastNoDvlNumbers == fast.cLastNoDvlNumbers;
}

void Fail(const char* szWhat, int iLine, const std::string& strLine)
{
    fprintf(stderr, "%s differs after line %d of %zu bytes:", szWhat, iLine, strLine.size());
    for (unsigned char ch : strLine)
    {
        fprintf(stderr, " %02x", ch);
    }
    fprintf(stderr, "\n");
    abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* /*pArgc*/, char*** /*pArgv*/)
{
    // The skip message of every invalid line would flood the run's log.
    if (freopen("/dev/null", "w", stdout) == nullptr)
    {
        abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t cbData)
{
    const char* pchInput = reinterpret_cast<const char*>(pData);
    ConversionState reference;
    ConversionState fast;
    ConversionState inPlace;
    InitConversionState(&reference);
    InitConversionState(&fast);
    InitConversionState(&inPlace);
    static FastConversionState fastMemory;
    static FastConversionState inPlaceMemory;
    InitFastConversionState(&fastMemory);
    InitFastConversionState(&inPlaceMemory);
    MemoryOutput referenceOut;
    MemoryOutput fastOut;
    MemoryOutput inPlaceOut;
    OpenMemoryOutput(&referenceOut);
    OpenMemoryOutput(&fastOut);
    OpenMemoryOutput(&inPlaceOut);

    size_t iStart = 0;
    for (int iLine = 1; iStart < cbData; ++iLine)
    {
        const void* pNewline = memchr(pchInput + iStart, '\n', cbData - iStart);
        size_t iEnd = pNewline != nullptr
                          ? size_t(static_cast<const char*>(pNewline) - pchInput) + 1
                          : cbData;
        // Up to its first zero byte, as a C string, and no longer than the
        // reader's buffer.
        std::string strLine(pchInput + iStart, iEnd - iStart);
        strLine = strLine.substr(0, LINE_TEXT_MAX).c_str();
        iStart = iEnd;

        ConvertPositionLineReference(&reference, strLine.c_str(), referenceOut.pFile);
        ConvertPositionLineFast(&fast, &fastMemory, strLine.c_str(), fastOut.pFile);
        ConvertPositionLineFastInPlace(&inPlace, &inPlaceMemory, strLine.c_str(), inPlaceOut.pFile);
        fflush(referenceOut.pFile);
        fflush(fastOut.pFile);
        fflush(inPlaceOut.pFile);
        for (const MemoryOutput* pOut : {&fastOut, &inPlaceOut})
        {
            if (referenceOut.cbText != pOut->cbText ||
                memcmp(referenceOut.pText, pOut->pText, referenceOut.cbText) != 0)
            {
                Fail(pOut == &fastOut ? "output" : "output read in place", iLine, strLine);
            }
        }
        if (!SameState(reference, fast) || !SameState(reference, inPlace))
        {
            Fail("state", iLine, strLine);
        }
    }
    CloseMemoryOutput(&referenceOut);
    CloseMemoryOutput(&fastOut);
    CloseMemoryOutput(&inPlaceOut);
    return 0;
}
