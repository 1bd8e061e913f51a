// Feeds arbitrary bytes as a log line to every version of the whole-line
// classification this build has, the line followed by exactly the 64
// readable bytes the classification may load (AddressSanitizer finds a
// load past them), and stops at the first fault: versions that disagree; a
// plain line where the fast scan does not read eleven plain numbers at the
// same places; or a line refused although the scan reads it as eleven
// plain numbers laid out exactly as a plain line, unless it is too long or
// has a field too long for the classification.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "FastLineScan.h"
#include "PlainLineClassifier.h"

using namespace m2q;

namespace
{

void Fail(const char* szWhat, const uint8_t* pData, size_t cbData, size_t cbAvailable)
{
    fprintf(stderr, "%s, %zu bytes available, for input of %zu bytes:", szWhat, cbAvailable,
            cbData);
    for (size_t i = 0; i < cbData; ++i)
    {
        fprintf(stderr, " %02x", pData[i]);
    }
    fprintf(stderr, "\n");
    abort();
}

bool IsTerminator(char ch)
{
    return ch == '\n' || ch == '\0';
}

#ifdef M2Q_HAVE_AVX2_CLASSIFIER
bool SameFields(const PlainLine& a, const PlainLine& b)
{
    if (a.iTerminator != b.iTerminator || a.chTerminator != b.chTerminator)
    {
        return false;
    }
    for (int i = 0; i < PLAIN_LINE_FIELDS; ++i)
    {
        if (a.aiBegin[i] != b.aiBegin[i] || a.aiPoint[i] != b.aiPoint[i] ||
            a.aiEnd[i] != b.aiEnd[i])
        {
            return false;
        }
    }
    return true;
}
#endif

// Whether the scan's numbers lie exactly as a plain line's fields do: the
// first at the start, each plain, each but the last followed by ';' and
// the next right after it, the last by '\n', "\r\n", a zero or "\r" and a
// zero. The line's text ends at its terminator and a zero after it.
bool ScanReadsPlainLayout(const std::string& strLine, const ScannedNumber* aNumbers, int cStored)
{
    if (cStored != PLAIN_LINE_FIELDS)
    {
        return false;
    }
    const char* szLine = strLine.c_str();
    const char* pExpected = szLine;
    for (int i = 0; i < PLAIN_LINE_FIELDS; ++i)
    {
        if (aNumbers[i].pBegin != pExpected || aNumbers[i].cIntegerDigits <= 0 ||
            aNumbers[i].cFractionDigits <= 0)
        {
            return false;
        }
        const char* pEnd = aNumbers[i].pEnd;
        if (i < PLAIN_LINE_FIELDS - 1)
        {
            if (*pEnd != ';')
            {
                return false;
            }
            pExpected = pEnd + 1;
        }
        else if (!(IsTerminator(pEnd[0]) || (pEnd[0] == '\r' && IsTerminator(pEnd[1]))))
        {
            return false;
        }
    }
    return true;
}

void CheckLine(const uint8_t* pData, size_t cbData, size_t cbAvailable)
{
    // Where the classification must stop loading: the first terminator, the
    // available bytes' end or its limit, whichever comes first; the buffer
    // ends 64 bytes after it. Bytes past the input are 'x', never a
    // terminator.
    size_t iStop = std::min(cbAvailable, size_t(PLAIN_LINE_MAX));
    for (size_t i = 0; i < std::min(iStop, cbData); ++i)
    {
        if (IsTerminator(char(pData[i])))
        {
            iStop = i;
            break;
        }
    }
    std::vector<char> buffer(iStop + SCAN_LINE_SLACK, 'x');
    memcpy(buffer.data(), pData, std::min(cbData, buffer.size()));
    const char* pLine = buffer.data();

    PlainLine plain;
    bool bPlain = ClassifyPlainLine(pLine, cbAvailable, &plain);
#ifdef M2Q_HAVE_AVX2_CLASSIFIER
    if (ChoosePlainLineClassifier() == &ClassifyPlainLineAvx2)
    {
        PlainLine plainAvx2;
        bool bPlainAvx2 = ClassifyPlainLineAvx2(pLine, cbAvailable, &plainAvx2);
        if (bPlainAvx2 != bPlain || (bPlain && !SameFields(plain, plainAvx2)))
        {
            Fail("the AVX2 version differs", pData, cbData, cbAvailable);
        }
    }
#endif

    // The line as the scan reads it: up to the first terminator before the
    // available bytes' end, then a zero. Without one, no line is plain.
    size_t cbCounted = std::min(cbAvailable, buffer.size());
    size_t iTerminator = 0;
    while (iTerminator < cbCounted && !IsTerminator(pLine[iTerminator]))
    {
        ++iTerminator;
    }
    if (iTerminator == cbCounted)
    {
        if (bPlain)
        {
            Fail("plain without a terminator", pData, cbData, cbAvailable);
        }
        return;
    }
    std::string strLine(pLine, iTerminator + 1);
    double adValues[PLAIN_LINE_FIELDS];
    ScannedNumber aNumbers[PLAIN_LINE_FIELDS];
    int cStored =
        ScanSemicolonNumbersWithTexts(strLine.c_str(), adValues, aNumbers, PLAIN_LINE_FIELDS);
    bool bLayout = ScanReadsPlainLayout(strLine, aNumbers, cStored);
    if (bPlain)
    {
        if (!bLayout || plain.iTerminator != iTerminator ||
            plain.chTerminator != pLine[iTerminator])
        {
            Fail("plain, but not as the scan reads it", pData, cbData, cbAvailable);
        }
        for (int i = 0; i < PLAIN_LINE_FIELDS; ++i)
        {
            int iBegin = plain.aiBegin[i];
            int iPoint = plain.aiPoint[i];
            int iEnd = plain.aiEnd[i];
            int cSign = strLine[size_t(iBegin)] == '-' ? 1 : 0;
            if (aNumbers[i].pBegin != strLine.c_str() + iBegin ||
                aNumbers[i].pEnd != strLine.c_str() + iEnd ||
                aNumbers[i].cIntegerDigits != iPoint - iBegin - cSign ||
                aNumbers[i].cFractionDigits != iEnd - iPoint - 1)
            {
                Fail("a field stands elsewhere than the scan reads it", pData, cbData, cbAvailable);
            }
        }
        return;
    }
    if (!bLayout)
    {
        return;
    }
    // Refused though laid out as a plain line: only for its length or a
    // field's.
    bool bTooLong = iTerminator >= size_t(PLAIN_LINE_MAX);
    for (int i = 0; i < PLAIN_LINE_FIELDS; ++i)
    {
        bTooLong |= aNumbers[i].pEnd - aNumbers[i].pBegin > PLAIN_FIELD_MAX;
    }
    if (!bTooLong)
    {
        Fail("refused, but the scan reads a plain line", pData, cbData, cbAvailable);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t cbData)
{
    // Many more bytes available than the line; exactly the input's; and the
    // input's with the last byte left out, which a terminator there then
    // does not end.
    CheckLine(pData, cbData, size_t(1) << 20);
    CheckLine(pData, cbData, cbData);
    if (cbData > 0)
    {
        CheckLine(pData, cbData, cbData - 1);
    }
    return 0;
}
