// Splits its input into lines, as the line reader hands them over, and
// converts the whole sequence both ways, the fast path remembering from the
// first line on: after every line, the output bytes and the run's state must
// be the same. Stops at the first difference.
// An input that begins with '~' is a recipe of lines of plain decimals
// instead (MakeRecipeLines), each near a limit of the lean road: digit
// counts, signs, exponents, field and line lengths, line ends.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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

namespace
{

// Reads the recipe's bytes one at a time, zeros once they run out.
struct RecipeReader
{
    const uint8_t* p;
    size_t cb;
    uint8_t Next()
    {
        if (cb == 0)
        {
            return 0;
        }
        cb--;
        return *p++;
    }
};

// One field: a control byte (bit 0: a '-'; bits 1-3: 0-4 plain, 5 a
// leading zero, 6 an exponent after it, 7 no point), the integer digits'
// count (0 to 16), the decimals' (0 to 17), then a byte per digit.
void AppendRecipeField(RecipeReader* pRecipe, std::string* pstrLine)
{
    uint8_t control = pRecipe->Next();
    int cInteger = pRecipe->Next() % 17;
    int cFraction = pRecipe->Next() % 18;
    int shape = (control >> 1) & 7;
    if ((control & 1) != 0)
    {
        *pstrLine += '-';
    }
    if (shape == 5)
    {
        *pstrLine += '0';
    }
    for (int i = 0; i < cInteger; ++i)
    {
        *pstrLine += char('0' + pRecipe->Next() % 10);
    }
    if (shape != 7)
    {
        *pstrLine += '.';
    }
    for (int i = 0; i < cFraction; ++i)
    {
        *pstrLine += char('0' + pRecipe->Next() % 10);
    }
    if (shape == 6)
    {
        *pstrLine += "e1";
    }
}

// A line: a byte for its count of fields (9 to 12) and its end, then its
// fields; a byte of 0xff repeats the line before it with one field changed.
std::vector<std::string> MakeRecipeLines(RecipeReader recipe)
{
    static const char* const ASZ_ENDS[] = {"\n", "\r\n", "", "\r\r\n", ";\n", " \n", "\n", "\n"};
    std::vector<std::string> astrLines;
    while (recipe.cb > 0)
    {
        uint8_t layout = recipe.Next();
        int cFields = 9 + layout % 4;
        std::string strLine;
        for (int i = 0; i < cFields; ++i)
        {
            if (i > 0)
            {
                strLine += ';';
            }
            AppendRecipeField(&recipe, &strLine);
        }
        strLine += ASZ_ENDS[(layout >> 2) & 7];
        astrLines.push_back(strLine);
        // The same GNSS prefix again, for the texts kept with it.
        if ((layout & 0x20) != 0)
        {
            astrLines.push_back(strLine);
        }
    }
    return astrLines;
}

// The lines of the input as the line reader hands them over: up to the
// first zero byte, and no longer than the reader's buffer.
std::vector<std::string> SplitInputLines(const char* pchInput, size_t cbData)
{
    std::vector<std::string> astrLines;
    size_t iStart = 0;
    while (iStart < cbData)
    {
        const void* pNewline = memchr(pchInput + iStart, '\n', cbData - iStart);
        size_t iEnd = pNewline != nullptr
                          ? size_t(static_cast<const char*>(pNewline) - pchInput) + 1
                          : cbData;
        std::string strLine(pchInput + iStart, iEnd - iStart);
        astrLines.push_back(strLine.substr(0, LINE_TEXT_MAX).c_str());
        iStart = iEnd;
    }
    return astrLines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t cbData)
{
    std::vector<std::string> astrLines =
        cbData > 0 && pData[0] == '~'
            ? MakeRecipeLines(RecipeReader{pData + 1, cbData - 1})
            : SplitInputLines(reinterpret_cast<const char*>(pData), cbData);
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

    int iLine = 0;
    for (const std::string& strLine : astrLines)
    {
        ++iLine;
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
        // The lean road keeps some fields as characters until needed.
        ConversionState inPlaceSettled = inPlace;
        TakePendingValues(&inPlaceMemory, &inPlaceSettled.record);
        if (!SameState(reference, fast) || !SameState(reference, inPlaceSettled))
        {
            Fail("state", iLine, strLine);
        }
    }
    CloseMemoryOutput(&referenceOut);
    CloseMemoryOutput(&fastOut);
    CloseMemoryOutput(&inPlaceOut);
    return 0;
}
