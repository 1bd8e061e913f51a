#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "CaseNames.h"
#include "FastLineScan.h"
#include "FastPathReference.h"
#include "PositionConversionInternal.h"
#include "TestSupport.h"

using namespace m2q;

namespace
{

// Some runtimes print a NaN with the sign bit set as "nan"; the fast path
// writes "-nan" everywhere. Reference text is brought to that form.
std::string WithNanSigns(const std::string& strReference, const std::string& strFast)
{
    if (strReference == strFast || strFast.find("-nan") == std::string::npos)
    {
        return strReference;
    }
    std::string strOut;
    size_t iFast = 0;
    for (size_t i = 0; i < strReference.size(); ++i)
    {
        if (strReference.compare(i, 3, "nan") == 0 && strFast.compare(iFast, 4, "-nan") == 0 &&
            (i == 0 || strReference[i - 1] != '-'))
        {
            strOut += '-';
            iFast++;
        }
        strOut += strReference[i];
        iFast++;
    }
    return strOut;
}

// Writes with either path into a binary file of its own, so that line ends
// read back as written.
class OutputFile
{
  public:
    explicit OutputFile(const std::string& strPath) : m_strPath(strPath)
    {
        m_pFile = fopen(strPath.c_str(), "wb");
    }
    ~OutputFile()
    {
        if (m_pFile != nullptr)
        {
            fclose(m_pFile);
        }
    }
    FILE* Stream()
    {
        return m_pFile;
    }
    std::string Bytes()
    {
        fflush(m_pFile);
        std::string strBytes;
        EXPECT_TRUE(ReadFileBytes(m_strPath, &strBytes));
        return strBytes;
    }

  private:
    std::string m_strPath;
    FILE* m_pFile;
};

std::vector<std::string> SplitLines(const std::string& strText)
{
    std::vector<std::string> astrLines;
    size_t iStart = 0;
    while (iStart < strText.size())
    {
        size_t iEnd = strText.find('\n', iStart);
        iEnd = iEnd == std::string::npos ? strText.size() : iEnd + 1;
        astrLines.push_back(strText.substr(iStart, iEnd - iStart));
        iStart = iEnd;
    }
    return astrLines;
}

void ExpectSameText(const std::string& strReference, const std::string& strFast)
{
    std::vector<std::string> astrReference = SplitLines(strReference);
    std::vector<std::string> astrFast = SplitLines(strFast);
    ASSERT_EQ(astrReference.size(), astrFast.size());
    for (size_t i = 0; i < astrReference.size(); ++i)
    {
        ASSERT_EQ(WithNanSigns(astrReference[i], astrFast[i]), astrFast[i]) << "line " << i + 1;
    }
}

void ExpectSameState(const ConversionState& reference, const ConversionState& fast)
{
    const double* adReference = &reference.record.lat;
    const double* adFast = &fast.record.lat;
    for (int i = 0; i < POSITION_FIELDS_FULL; ++i)
    {
        ASSERT_EQ(BitsOf(adReference[i]), BitsOf(adFast[i])) << "field " << i;
    }
    ASSERT_EQ(reference.cPositions, fast.cPositions);
    ASSERT_EQ(BitsOf(reference.x_gnss_prev), BitsOf(fast.x_gnss_prev));
    ASSERT_EQ(BitsOf(reference.y_gnss_prev), BitsOf(fast.y_gnss_prev));
    ASSERT_EQ(BitsOf(reference.acc_dvl), BitsOf(fast.acc_dvl));
    // Both tell the same lines of 9 and of 10 numbers.
    ASSERT_EQ(reference.cNoDvlLines, fast.cNoDvlLines);
    ASSERT_EQ(reference.cLastNoDvlNumbers, fast.cLastNoDvlNumbers);
}

// A line as the robot writes it, now and then without one or both DVL
// readings, with a stale position or with a value of the tricky kind.
std::string MakeLogLine(std::mt19937_64* pRng, int iLine)
{
    if ((*pRng)() % 10 == 0)
    {
        return MakeTrickyLine(pRng);
    }
    char acLine[512];
    double t = iLine / 4 * 0.05;
    int cWritten = snprintf(acLine, sizeof(acLine), "%.8f;%.8f;%.3f;%.3f;%.4f;%.4f;%.3f;%.3f;%.3f",
                            48.3582 + t * 1e-6, -4.5553 - t * 1e-6, t * 0.7, -t * 0.3,
                            0.6 + double((*pRng)() % 100) * 1e-4, 0.045, 0.6, 0.6, 1.2);
    // Mostly both DVL readings; now and then none, or the forward one alone.
    uint64_t uDvl = (*pRng)() % 10;
    if (uDvl >= 2)
    {
        snprintf(acLine + cWritten, sizeof(acLine) - size_t(cWritten), ";%.4f;%.4f",
                 1.2 + double((*pRng)() % 100) * 1e-4, double((*pRng)() % 100) * 1e-3 - 0.05);
    }
    else if (uDvl == 1)
    {
        snprintf(acLine + cWritten, sizeof(acLine) - size_t(cWritten), ";%.4f",
                 1.2 + double((*pRng)() % 100) * 1e-4);
    }
    return std::string(acLine) + "\n";
}

// Converts every line from a fresh run state, on the fast path with the
// memory at pFast as it stands (each line alone, or read in place from a
// buffer with slack as the log reader's), or on the reference path when
// pFast is null; keeps the state after each line and returns what the path
// printed.
std::string ConvertAll(FastConversionState* pFast, const std::vector<std::string>& astrLines,
                       FILE* pFileOut, std::vector<ConversionState>* pStates, bool bInPlace = false)
{
    ConversionState state;
    InitConversionState(&state);
    testing::internal::CaptureStdout();
    for (const std::string& strLine : astrLines)
    {
        if (pFast != nullptr && bInPlace)
        {
            ConvertPositionLineFastInPlace(&state, pFast, strLine.c_str(), pFileOut);
        }
        else if (pFast != nullptr)
        {
            ConvertPositionLineFast(&state, pFast, strLine.c_str(), pFileOut);
        }
        else
        {
            ConvertPositionLineReference(&state, strLine.c_str(), pFileOut);
        }
        pStates->push_back(state);
        if (pFast != nullptr)
        {
            // The lean road keeps some fields as characters until needed.
            TakePendingValues(pFast, &pStates->back().record);
        }
    }
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

// The fast path, with its memory at pFast as it stands, prints, writes and
// keeps after every line what the reference does, on lines alone and read in
// place (from a copy of the memory, which then goes the same way).
void ExpectSameAsTheReference(FastConversionState* pFast, const std::vector<std::string>& astrLines)
{
    ScratchDir dir;
    OutputFile referenceOut(dir.File("reference.csv"));
    std::vector<ConversionState> aReference;
    std::string strReferencePrinted =
        ConvertAll(nullptr, astrLines, referenceOut.Stream(), &aReference);
    std::unique_ptr<FastConversionState> pInPlaceMemory(new FastConversionState(*pFast));
    for (bool bInPlace : {false, true})
    {
        OutputFile fastOut(dir.File(bInPlace ? "in_place.csv" : "fast.csv"));
        std::vector<ConversionState> aFast;
        FastConversionState* pMemory = bInPlace ? pInPlaceMemory.get() : pFast;
        EXPECT_EQ(strReferencePrinted,
                  ConvertAll(pMemory, astrLines, fastOut.Stream(), &aFast, bInPlace))
            << (bInPlace ? "read in place" : "lines alone");
        for (size_t i = 0; i < astrLines.size(); ++i)
        {
            ExpectSameState(aReference[i], aFast[i]);
            ASSERT_FALSE(testing::Test::HasFatalFailure())
                << "after line " << i + 1 << (bInPlace ? " read in place: " : ": ") << astrLines[i];
        }
        EXPECT_EQ(referenceOut.Bytes(), fastOut.Bytes())
            << (bInPlace ? "read in place" : "lines alone");
    }
}

TEST(FastConversionTest, SameOutputStateAndMessagesAsTheReference)
{
    if (!ReferenceRoundsDecimalsCorrectly())
    {
        GTEST_SKIP() << "this runtime's sscanf rounds some decimals one unit off, so its state "
                        "and output may differ; the fast path's are compared on glibc";
    }
    std::mt19937_64 rng(0xc0de2026);
    std::vector<std::string> astrLines;
    for (int iLine = 0; iLine < 200000; ++iLine)
    {
        std::string strLine = MakeLogLine(&rng, iLine);
        if (!ReferenceDiffersFromGlibcOn(strLine))
        {
            astrLines.push_back(strLine);
        }
    }

    ScratchDir dir;
    OutputFile referenceOut(dir.File("reference.csv"));
    ASSERT_NE(nullptr, referenceOut.Stream());
    std::vector<ConversionState> aReference;
    std::string strReferenceMessages =
        ConvertAll(nullptr, astrLines, referenceOut.Stream(), &aReference);
    // Lines alone take the scan's road; read in place, most take the lean one.
    for (bool bInPlace : {false, true})
    {
        OutputFile fastOut(dir.File(bInPlace ? "in_place.csv" : "fast.csv"));
        ASSERT_NE(nullptr, fastOut.Stream());
        std::vector<ConversionState> aFast;
        static FastConversionState fast;
        InitFastConversionState(&fast);
        std::string strFastMessages =
            ConvertAll(&fast, astrLines, fastOut.Stream(), &aFast, bInPlace);

        // Compared whole, the two texts would make a report too large to read.
        size_t iDiffer = std::mismatch(strReferenceMessages.begin(), strReferenceMessages.end(),
                                       strFastMessages.begin(), strFastMessages.end())
                             .first -
                         strReferenceMessages.begin();
        EXPECT_TRUE(strReferenceMessages == strFastMessages)
            << "messages differ from byte " << iDiffer << " on"
            << (bInPlace ? ", read in place" : "");
        for (size_t i = 0; i < astrLines.size(); ++i)
        {
            ExpectSameState(aReference[i], aFast[i]);
            if (HasFatalFailure())
            {
                ADD_FAILURE() << "after line " << i + 1 << (bInPlace ? " read in place: " : ": ")
                              << astrLines[i];
                return;
            }
        }
        EXPECT_GT(aFast.back().cPositions, 150000u);
        ExpectSameText(referenceOut.Bytes(), fastOut.Bytes());
    }
}

// Lines that begin like the one before, with every kind of end, and lines
// that change the record without being written in between.
TEST(FastConversionTest, RepeatedBeginningsAsTheReference)
{
    const std::vector<std::string> astrLines = {
        "48.1;-4.2;1.5;2.5;0.6;0.04;0.6;0.6;1.2;1.21;0.03\n",
        "48.1;-4.2;1.5;2.5;0.7;0.05;0.6;0.6;1.2;1.22;0.04\n",
        "48.1;-4.2;1.5;2.5;0.7;0.05;0.6;0.6;1.2\n",
        "48.1;-4.2;1.5;7.5;x\n", // stores another y_gnss, keeps the prefix
        "48.1;-4.2;1.5;2.5;\n",
        "48.1;-4.2;1.5;2.5;  \t\n",
        "48.1;-4.2;1.5;2.5;x\n",
        "48.1;-4.2;1.5;2.5;0.7;0.05;0.6;0.6;1.2;1.23\n",
        "48.1;-4.2;1.5;2.5 ;0.7;0.05;0.6;0.6;1.2;1.22;0.04\n",
        "47.9;-4.3;9.5;9.5;0.7;0.05\n",
        "48.1;-4.2;1.5;2.5;0.8;0.05;0.6;0.6;1.2;1.24;0.05\n",
        "48.1;-4.2;1.5;2.50;0.8;0.05;0.6;0.6;1.2;1.24;0.05\n",
        "48.1;-4.2;1.5;2.5;0.8;0.05;0.6;0.6;1.2;1.25;0.06\n",
        "48.1;-4.2;1.5;2.5",
        "48.1;-4.2;1.5;2.5;0.9;0.05;0.6;0.6;1.2;1.26;0.07\n"};
    static FastConversionState fast;
    InitFastConversionState(&fast);
    ExpectSameAsTheReference(&fast, astrLines);
}

// The tool keeps one memory for the whole program: what it remembers of one
// log must not change the conversion of the next, which starts with a fresh
// run state (its record all zeros, so a DVL-less first line prints zeros).
TEST(FastConversionTest, MemoryOfAnEarlierLogChangesNothing)
{
    const std::vector<std::string> astrFirstLog = {
        "48.1;-4.2;1.5;2.5;0.6;0.04;0.6;0.6;1.2;0.5;0.25\n",
        "48.1;-4.2;1.5;2.5;0.7;0.05;0.6;0.6;1.2;-0.0;0.0\n",
        "60.0;1.0;10.0;20.0;0.5;0.4;-1.25;3.5;0.25;0.3;0.1\n"};
    const std::vector<std::string> astrNextLog = {
        "48.1;-4.2;1.5;2.5;0.6;0.04;0.6;0.6;1.2\n",
        "48.1;-4.2;1.5;2.5;0.7;0.05;0.6;0.6;1.2;0.5;0.25\n",
        "0.0;0.0;0.0;0.0;0.0;0.0;0.0;0.0;0.0;0.0;0.0\n",
        "60.0;1.0;10.0;20.0;0.5;0.4;-1.25;3.5;0.25;0.3;0.1\n"};
    ScratchDir dir;
    OutputFile firstOut(dir.File("first.csv"));
    std::vector<ConversionState> aFirst;
    static FastConversionState fast;
    InitFastConversionState(&fast);
    ConvertAll(&fast, astrFirstLog, firstOut.Stream(), &aFirst);
    ExpectSameAsTheReference(&fast, astrNextLog);
}

// Sequences of lines for the texts the fast path keeps: those made from a
// prefix for a new and a stale position, and the DVL's uncertainty.
struct LineSequenceCase
{
    const char* szName;
    std::vector<std::string> astrLines;
};

std::string CaseName(const LineSequenceCase& c)
{
    return c.szName;
}

void PrintTo(const LineSequenceCase& c, std::ostream* pOut)
{
    *pOut << CaseName(c);
}

const LineSequenceCase LINE_SEQUENCE_CASES[] = {
    {"NewThenStalePositions",
     {"48.1;-4.2;1.5;2.5;0.6;0.04;0.6;0.6;1.2;1.21;0.03\n",
      "48.1;-4.2;1.5;2.5;0.7;0.05;0.6;0.6;1.2;1.22;0.04\n",
      "48.1;-4.2;1.5;2.5;0.7;0.05;0.6;0.6;1.2;1.22;0.04\n",
      "48.2;-4.2;1.5;2.5;0.7;0.05;0.6;0.6;1.2;1.22;0.04\n", // same x and y: stale
      "48.1;-4.2;1.5;2.5;0.7;0.05;0.6;0.6;1.2;1.22;0.04\n",
      "48.1;-4.2;1.6;2.5;0.7;0.05;0.6;0.6;1.2;1.22;0.04\n",
      "48.1;-4.2;1.6;2.5;0.7;0.05;0.6;0.6;1.2;1.22;0.04\n"}},
    // An invalid line keeps its prefix but writes nothing: the next line
    // with that prefix is new or stale by the last written position.
    {"PrefixKeptByAnInvalidLine",
     {"48.1;-4.2;1.5;2.5;0.6;0.04;0.6;0.6;1.2;1.21;0.03\n", "48.1;-4.2;9.5;2.5;0.6;0.04\n",
      "48.1;-4.2;9.5;2.5;0.6;0.04;0.6;0.6;1.2;1.21;0.03\n",
      "48.1;-4.2;9.5;2.5;0.6;0.04;0.6;0.6;1.2;1.21;0.03\n", "48.1;-4.2;1.5;2.5;0.6\n",
      "48.1;-4.2;9.5;2.5;0.6;0.04;0.6;0.6;1.2;1.21;0.03\n"}},
    // A NaN differs from itself: every line of that position is new, with
    // the prefix held.
    {"NanPositionNewOnEveryLine",
     {"48.1;-4.2;nan;2.5;0.6;0.04;0.6;0.6;1.2;1.21;0.03\n",
      "48.1;-4.2;nan;2.5;0.6;0.04;0.6;0.6;1.2;1.21;0.03\n",
      "48.1;-4.2;nan;2.5;0.7;0.05;0.6;0.6;1.2;1.22;0.04\n",
      "48.1;-4.2;1.5;2.5;0.7;0.05;0.6;0.6;1.2;1.22;0.04\n",
      "48.1;-4.2;1.5;2.5;0.7;0.05;0.6;0.6;1.2;1.22;0.04\n"}},
    // Lines that differ from the kept prefix in its last byte, or just past
    // it, on both roads; a prefix of the longest kept text, 64 bytes, and
    // one a byte longer, which is not kept.
    {"PrefixComparedToItsLastByte",
     {"48.12345678;-4.12345678;123.456;-78.901;0.6;0.04;0.6;0.6;1.2;1.21;0.03\n",
      "48.12345678;-4.12345678;123.456;-78.902;0.6;0.04;0.6;0.6;1.2;1.21;0.03\n",
      "48.12345678;-4.12345678;123.456;-78.902;0.7;0.04;0.6;0.6;1.2;1.21;0.03\n",
      "48.12345678;-4.12345678;123.456;-78.901;+0.7;0.04;0.6;0.6;1.2;1.21;0.03\n",
      "48.12345678;-4.12345678;123.456;-78.902;+0.7;0.04;0.6;0.6;1.2;1.21;0.03\n",
      "48.12345678;-4.12345678;123.456;-78.902;0.7;0.04;0.6;0.6;1.2;1.21;0.03\n",
      "1234567.12345678;-123456.12345678;123456789012.125;12345678.125;0.6;0.04;0.6;0.6;1.2;"
      "1.21;0.03\n",
      "1234567.12345678;-123456.12345678;123456789012.125;12345678.126;0.6;0.04;0.6;0.6;1.2;"
      "1.21;0.03\n",
      "1234567.12345678;-123456.12345678;123456789012.125;12345678.126;+0.6;0.04;0.6;0.6;1.2;"
      "1.21;0.03\n",
      "1234567.12345678;-123456.12345678;123456789012.125;12345678.125;+0.6;0.04;0.6;0.6;1.2;"
      "1.21;0.03\n",
      "1234567.12345678;-123456.12345678;123456789012.125;123456789.125;0.6;0.04;0.6;0.6;1.2;"
      "1.21;0.03\n",
      "1234567.12345678;-123456.12345678;123456789012.125;123456789.126;0.6;0.04;0.6;0.6;1.2;"
      "1.21;0.03\n"}},
    // Where x_gnss and y_gnss are zero, as before the first line, the first
    // line's latitude and longitude alone make its position new.
    {"FirstLineNewByItsLatitudeAndLongitude",
     {"48.1;-4.2;0.0;0.0;0.6;0.04;0.6;0.6;1.2;1.21;0.03\n",
      "48.1;-4.2;0.0;0.0;0.6;0.04;0.6;0.6;1.2;1.21;0.03\n"}},
    {"FirstLineStaleWithANegativeZeroLongitude",
     {"48.1;-0.0;0.0;0.0;0.6;0.04;0.6;0.6;1.2;1.21;0.03\n",
      "48.1;-0.0;0.0;0.0;0.6;0.04;0.6;0.6;1.2;1.21;0.03\n"}},
    {"FirstLineWithoutPosition",
     {"0.0;0.0;0.0;0.0;0.6;0.04;0.6;0.6;1.2;1.21;0.03\n",
      "0.0;0.0;0.0;0.0;0.6;0.04;0.6;0.6;1.2;1.21;0.03\n",
      "0.0;-4.2;0.0;0.0;0.6;0.04;0.6;0.6;1.2;1.21;0.03\n"}},
    // Too long to keep: every line scans its prefix anew.
    {"PrefixLongerThanKept",
     {"48.358200000000000000000000000001;-4.5553000000000000000000000001;1.5;2.5;0.6;0.04;0.6;"
      "0.6;1.2\n",
      "48.358200000000000000000000000001;-4.5553000000000000000000000001;1.5;2.5;0.6;0.04;0.6;"
      "0.6;1.2\n",
      "48.1;-4.2;1.5;2.5;0.6;0.04;0.6;0.6;1.2;1.21;0.03\n"}},
    // Numbers not written the plain way, and texts too long for the kept
    // columns: formatted from their values.
    {"PrefixOfOtherShapes",
     {"4.81e1;-4.2;+1.5;2.50000;0.6;0.04;0.6;0.6;1.2;1.21;0.03\n",
      "4.81e1;-4.2;+1.5;2.50000;0.6;0.04;0.6;0.6;1.2;1.21;0.03\n",
      "-0.0;-0.000;1e300;-inf;0.6;0.04;0.6;0.6;1.2;1.21;0.03\n",
      "-0.0;-0.000;1e300;-inf;0.6;0.04;0.6;0.6;1.2;1.21;0.03\n",
      "nan;-4.2;1.5;2.5;0.6;0.04;0.6;0.6;1.2;1.21;0.03\n",
      "nan;-4.2;1.5;2.5;0.6;0.04;0.6;0.6;1.2;1.21;0.03\n",
      "48;-4.2;1.5;2.5;0.6;0.04;0.6;0.6;1.2;1.21;0.03\n",
      "48;-4.2;1.5;2.5;0.6;0.04;0.6;0.6;1.2;1.21;0.03\n"}},
    // The DVL's readings of an earlier line, its uncertainty once lost, and
    // a line of ten numbers that reads one of the two.
    {"DvlLostAndTenNumbers",
     {"48.1;-4.2;1.5;2.5;0.6;0.04;0.6;0.6;1.2;1.21;-0.03\n",
      "48.1;-4.2;1.5;2.5;0.6;0.04;0.6;0.6;1.2\n", "48.1;-4.2;1.5;2.5;0.6;0.04;0.6;0.6;1.2;1.5\n",
      "48.1;-4.2;1.5;2.5;0.6;0.04;0.6;0.6;1.2;1.5;0.25\n",
      "48.1;-4.2;1.5;2.5;0.6;0.04;0.6;0.6;1.2;123456789012.5;1e22\n"}},
    // The lean road's limits: each field's decimals against its column's,
    // 15 digits once they are filled (a sign counted as one), 16 characters
    // a field; a line past any of them takes the scan's road, the next one
    // the lean road again.
    {"LeanRoadDigitLimits",
     {"1234567.12345678;-123456.12345678;123456789012.125;-12345678901.125;1.2;0.04;"
      "12345678901.1234;-1234567890.1234;123456789012.125;12345678901.1234;-1234567890.1234\n",
      "-1234567.12345678;-4.2;1.5;2.5;0.6;0.04;0.6;0.6;1.2;1.21;0.03\n",
      "48.1;-4.2;1234567890123.125;2.5;0.6;0.04;0.6;0.6;1.2;1.21;0.03\n",
      "48.1;-4.2;1.5;2.5;12345678901.2345;-1234567890.2345;0.6;0.6;1.2;1.21;0.03\n",
      "48.1;-4.2;1.5;2.5;123456789012.2345;0.04;0.6;0.6;1.2;1.21;0.03\n",
      "48.1;-4.2;1.5;2.5;0.6;0.04;0.6;0.6;1.2;1.21;123456789012.0123\n",
      "48.1;-4.2;1.5;2.5;0.6;0.04;0.6;0.6;1.2;1.21;12345678901.01234\n",
      "48.1;-4.2;1.5;2.5;0.6;0.04;0.6;0.6;1.2345;1.21;0.03\n",
      // One integer digit too many for each kind of column, where the double
      // nearest the text prints other digits than the text and its zeros.
      "48.1;-4.2;8999999999999.3;2.5;0.6;0.04;0.6;0.6;1.2;1.21;0.03\n",
      "99999999.1;-4.2;1.5;2.5;0.6;0.04;0.6;0.6;1.2;1.21;0.03\n",
      "48.1;-4.2;1.5;2.5;0.6;0.04;999999999999.06;0.6;1.2;1.21;0.03\n",
      "48.1;-4.2;1.5;2.5;0.6;0.04;0.6;0.6;1.2;1.21;0.03\n"}},
    // The fields kept as characters are the DVL's readings that a line of
    // 9 or 10 numbers prints again, and the values a state holds.
    {"KeptCharactersReadByLaterLines",
     {"48.1;-4.2;1.5;2.5;0.6;0.04;-0.75;12.5;1.2;-1.2125;987654.0625\n",
      "48.1;-4.2;1.5;2.5;0.6;0.04;0.6;0.6;1.2\n",
      "48.1;-4.2;1.5;2.5;0.6;0.04;0.6;0.6;1.2;-0.0;-0.0\n",
      "48.1;-4.2;1.5;2.5;0.6;0.04;0.6;0.6;1.2;1.5\n",
      "48.1;-4.2;1.5;2.5;0.6;0.04;0.6;0.6;1.2;1234567.8125;-0.0625\n",
      "48.1;-4.2;1.5;2.5;0.6;0.04;0.6;0.6;bad\n", "48.1;-4.2;1.5;2.5;0.6;0.04;0.6;0.6;1.2\n"}},
    // Signs and zeros, line ends, and a prefix that the lean road and the
    // scan's road keep for each other.
    {"LeanRoadSignsEndsAndSharedPrefix",
     {"-0.0;-0.000;-0.0;0.0;-0.0;-0.0;-0.0;-0.0;-0.0;-0.0;-0.0\n",
      "-0.0;-0.000;-0.0;0.0;-0.0;-0.0;-0.0;-0.0;-0.0;-0.0;-0.0\r\n",
      "48.1;-4.2;1.5;2.5;0.6;0.04;0.6;0.6;1.2;1.21;0.03",
      "48.1;-4.2;1.5;2.5;+0.6;0.04;0.6;0.6;1.2;1.21;0.03\n",
      "48.1;-4.2;1.5;2.5;0.6;0.04;0.6;0.6;1.2;1.21;0.03\r\n",
      "48.1;-4.2;1.5;2.5;0.6;0.04;0.6;0.6;1.2;1.21;0.03\r\r\n",
      "48.1;-4.2;1.5;2.6;0.6;0.04;0.6;0.6;1.2;1.21;0.03;\n",
      "48.1;-4.2;1.5;2.6;0.6;0.04;0.6;0.6;1.2;1.21;0.03\n",
      "48.1;-4.2;1.5;2.6;0.6;0.04;0.6;0.6;1.2;1.21;0.03 \n",
      "48.1;-4.2;1.5;2.5;0.6;0.04;0.6;0.6;1.2;1.21;0.03\n",
      "48.1;-4.2;1.5;2.5;0.6;0.04;0.6;0.6;1.2;1.21;0.03\n"}},
    // Plain decimals of every length the copy handles, and fields with more
    // decimals than their columns print.
    {"FieldsOfEveryLength",
     {"1.5;-12.25;0.5;-0.5;0.6;0.04;0.6;-0.6;1.2;1.21;0.03\n",
      "48.12345678;-104.12345678;1234567.125;-123456789012.1;0.6;0.04;12345678901.1;"
      "-1234567890.0;123456789012.1;-12345678901.1;12345678901.1234\n",
      "48.123456789;-4.2;1.5;2.5;0.6;0.04;0.60005;0.6;1.2345;1.21;0.03\n"}},
};

class LineSequenceTest : public testing::TestWithParam<LineSequenceCase>
{
};

TEST_P(LineSequenceTest, SameAsTheReference)
{
    static FastConversionState fast;
    InitFastConversionState(&fast);
    ExpectSameAsTheReference(&fast, GetParam().astrLines);
}

INSTANTIATE_TEST_SUITE_P(KeptTexts, LineSequenceTest, testing::ValuesIn(LINE_SEQUENCE_CASES),
                         CaseNameGenerator());

// The heading's two columns, from the values the lean road reads from its
// fields' digits: near every rounding tie, around zero, large and long,
// with the digits of a field in one word (up to 7) and in two.
TEST(FastConversionTest, HeadingColumnsAsTheReference)
{
    const char* const aszHeadings[] = {
        "0.0",      "-0.0",     "1.5702",    "1.5703",      "1.5708",       "1.5713",    "-1.5708",
        "0.0001",   "0.0002",   "0.0003",    "0.0008",      "0.0009",       "-0.0001",   "-0.0002",
        "-0.0003",  "-0.0008",  "-0.0009",   "3.1416",      "-3.1416",      "2.5",       "12.25",
        "0.12345",  "1.57",     "1.571",     "999999.9999", "-999999.9999", "1234567.5", "123456.7",
        "-12.3456", "0.123456", "-1.234567", "1.57079"};
    const char* const aszAccuracies[] = {
        "0.0010",      "0.0030",     "-0.0050",   "0.0004",   "-0.0004", "0.0",
        "-0.0",        "0.0474",     "0.045",     "0.04",     "0.1",     "0.00015",
        "999999.9990", "1234567.01", "-654321.3", "0.123456", "12.0030"};
    std::vector<std::string> astrLines;
    for (const char* szHeading : aszHeadings)
    {
        for (const char* szAccuracy : aszAccuracies)
        {
            astrLines.push_back(std::string("48.1;-4.2;1.5;2.5;") + szHeading + ";" + szAccuracy +
                                ";0.6;0.6;1.2;1.21;0.03\n");
        }
    }
    static FastConversionState fast;
    InitFastConversionState(&fast);
    ExpectSameAsTheReference(&fast, astrLines);
}

// The time column from its integer count, up to where the count wraps; read
// in place, from the whole seconds kept on the lean road.
TEST(FastConversionTest, TimeAsTheReferenceUpToTheLastCount)
{
    const std::string strLine = "48.1;-4.2;1.5;2.5;0.6;0.04;0.6;0.6;1.2;1.21;0.03\n";
    for (uint32_t cPositions : {0u, 19u, 20u, 21u, 123457u, 2147483647u, 4294967279u, 4294967293u})
        for (bool bInPlace : {false, true})
        {
            ScratchDir dir;
            OutputFile referenceOut(dir.File("reference.csv"));
            OutputFile fastOut(dir.File("fast.csv"));
            ConversionState reference;
            ConversionState fastState;
            InitConversionState(&reference);
            InitConversionState(&fastState);
            reference.cPositions = cPositions;
            fastState.cPositions = cPositions;
            static FastConversionState fast;
            InitFastConversionState(&fast);
            for (int i = 0; i < 4; ++i)
            {
                ConvertPositionLineReference(&reference, strLine.c_str(), referenceOut.Stream());
                if (bInPlace)
                {
                    ConvertPositionLineFastInPlace(&fastState, &fast, strLine.c_str(),
                                                   fastOut.Stream());
                }
                else
                {
                    ConvertPositionLineFast(&fastState, &fast, strLine.c_str(), fastOut.Stream());
                }
            }
            EXPECT_EQ(referenceOut.Bytes(), fastOut.Bytes())
                << "from " << cPositions << (bInPlace ? ", read in place" : "");
        }
}

TEST(FastConversionTest, ColumnsOfEveryKindAsTheReferenceWriter)
{
    ScratchDir dir;
    OutputFile referenceOut(dir.File("reference.csv"));
    ASSERT_NE(nullptr, referenceOut.Stream());
    std::string strFast;
    std::mt19937_64 rng(0xc01d2026);
    for (int iLine = 0; iLine < 50000; ++iLine)
    {
        double adColumns[POSITION_COLUMNS];
        for (double& column : adColumns)
        {
            column = MakeTrickyDouble(&rng, 3 + int(rng() % 6));
        }
        WritePositionColumns(referenceOut.Stream(), adColumns);
        char acLine[POSITION_LINE_TEXT_MAX];
        strFast.append(acLine, FormatPositionColumns(acLine, adColumns));
    }
    ExpectSameText(referenceOut.Bytes(), strFast);
}

} // namespace

// A run of lean lines, as the tool's read block holds them, converted one
// after the other: it stops at the first line it leaves to the other roads,
// at the end of the bytes held and where the output has no room left, and
// what it took is the reference's conversion of those lines, with the
// output's line ends.
enum RunRoom
{
    ROOM_PLENTY,
    ROOM_FOR_ONE_LINE,
    ROOM_NONE
};

struct PlainLinesRunCase
{
    const char* szName;
    // Converted one at a time on the fast path before the run.
    std::vector<std::string> astrBefore;
    std::vector<std::string> astrRun;
    RunRoom room;
    const char* szLineEnd;
    size_t cTaken;
};

std::string CaseName(const PlainLinesRunCase& c)
{
    return c.szName;
}

void PrintTo(const PlainLinesRunCase& c, std::ostream* pOut)
{
    *pOut << CaseName(c);
}

const std::string RUN_LINE_A = "48.1;-4.2;1.5;2.5;0.6;0.04;0.6;0.6;1.2;1.21;0.03\n";
const std::string RUN_LINE_B = "48.2;-4.3;1.5;2.75;-0.5;0.04;0.6;0.6;1.2;-1.25;0.125\n";
const std::string RUN_LINE_STALE = "48.2;-4.3;1.5;2.75;0.5;0.05;0.7;0.6;1.5;-1.25;0.5\n";

const PlainLinesRunCase PLAIN_LINES_RUN_CASES[] = {
    {"WholeHeldBytes",
     {},
     {RUN_LINE_A, RUN_LINE_B, RUN_LINE_STALE, RUN_LINE_A},
     ROOM_PLENTY,
     "\n",
     4},
    {"UpToALineOfOtherShapes",
     {},
     {RUN_LINE_A, RUN_LINE_B, "48.1;-4.2;+1.5;2.5;0.6;0.04;0.6;0.6;1.2;1.21;0.03\n", RUN_LINE_A},
     ROOM_PLENTY,
     "\n",
     2},
    // Plain, but with more digits than the lean road takes.
    {"UpToALineTooLongForTheLeanRoad",
     {},
     {RUN_LINE_A, "48.1;-4.2;1234567890123.125;2.5;0.6;0.04;0.6;0.6;1.2;1.21;0.03\n", RUN_LINE_B},
     ROOM_PLENTY,
     "\n",
     1},
    {"UpToALastLineWithoutItsEnd",
     {},
     {RUN_LINE_A, RUN_LINE_B, "48.1;-4.2;1.5;2.5;0.6;0.04;0.6;0.6;1.2;1.21;0.5"},
     ROOM_PLENTY,
     "\n",
     2},
    {"CarriageReturnsInTheLog",
     {},
     {"48.1;-4.2;1.5;2.5;0.6;0.04;0.6;0.6;1.2;1.21;0.03\r\n", RUN_LINE_B,
      "48.2;-4.3;1.5;2.75;0.5;0.05;0.7;0.6;1.5;-1.25;0.5\r\n"},
     ROOM_PLENTY,
     "\n",
     3},
    {"TwoCharacterLineEnds", {}, {RUN_LINE_A, RUN_LINE_B, RUN_LINE_STALE}, ROOM_PLENTY, "\r\n", 3},
    {"RoomForOneLine", {}, {RUN_LINE_A, RUN_LINE_B, RUN_LINE_STALE}, ROOM_FOR_ONE_LINE, "\r\n", 1},
    {"NoRoom", {}, {RUN_LINE_A, RUN_LINE_B}, ROOM_NONE, "\n", 0},
    // The lines before leave their prefix and their stale position behind.
    {"AfterLinesOfBothRoads",
     {RUN_LINE_B, "4.82e1;-4.3;1.5;2.75;0.5;0.05;0.7;0.6;1.5;-1.25;0.5\n", RUN_LINE_STALE},
     {RUN_LINE_STALE, RUN_LINE_B, RUN_LINE_A},
     ROOM_PLENTY,
     "\n",
     3},
};

class PlainLinesRunTest : public testing::TestWithParam<PlainLinesRunCase>
{
};

TEST_P(PlainLinesRunTest, TakesWhatItShouldAsTheReference)
{
#if defined(M2Q_FAST_NO_LEAN_ROAD)
    GTEST_SKIP() << "built without the lean road, which takes no line";
#endif
    const PlainLinesRunCase& c = GetParam();
    static FastConversionState fast;
    InitFastConversionState(&fast);
    ConversionState state;
    InitConversionState(&state);
    for (const std::string& strLine : c.astrBefore)
    {
        char acLine[POSITION_LINE_TEXT_MAX];
        ASSERT_GT(ConvertPositionLineFastText(&state, &fast, strLine.c_str(), acLine), 0);
    }
    // The run's bytes, with the slack the reader keeps after them, whose
    // stale digits and line ends must not count.
    std::string strHeld;
    for (const std::string& strLine : c.astrRun)
    {
        strHeld += strLine;
    }
    std::string strBuffer = strHeld;
    for (int i = 0; i < SCAN_LINE_SLACK; ++i)
    {
        strBuffer += i % 9 == 0 ? '\n' : '7';
    }
    static char acOut[8 * (POSITION_LINE_TEXT_MAX + 1)];
    PlainLinesOutput output = {acOut + 1, acOut + sizeof(acOut) - (POSITION_LINE_TEXT_MAX + 1),
                               c.szLineEnd};
    if (c.room != ROOM_PLENTY)
    {
        output.pOutLast = c.room == ROOM_FOR_ONE_LINE ? acOut + 1 : acOut;
    }
    unsigned long cLines = 99;
    size_t cbTaken = ConvertPlainPositionLines(&state, &fast, strBuffer.data(), strHeld.size(),
                                               &output, &cLines);

    std::vector<std::string> astrTaken = c.astrBefore;
    size_t cbExpected = 0;
    for (size_t i = 0; i < c.cTaken; ++i)
    {
        astrTaken.push_back(c.astrRun[i]);
        cbExpected += c.astrRun[i].size();
    }
    EXPECT_EQ(cbExpected, cbTaken);
    EXPECT_EQ(c.cTaken, size_t(cLines));
    ScratchDir dir;
    OutputFile beforeOut(dir.File("before.csv"));
    OutputFile referenceOut(dir.File("reference.csv"));
    std::vector<ConversionState> aBefore;
    std::vector<ConversionState> aReference;
    ConvertAll(nullptr, c.astrBefore, beforeOut.Stream(), &aBefore);
    ConvertAll(nullptr, astrTaken, referenceOut.Stream(), &aReference);
    std::string strExpected = referenceOut.Bytes().substr(beforeOut.Bytes().size());
    if (std::string(c.szLineEnd) == "\r\n")
    {
        for (size_t i = strExpected.find('\n'); i != std::string::npos;
             i = strExpected.find('\n', i + 2))
        {
            strExpected.insert(i, "\r");
        }
    }
    EXPECT_EQ(strExpected, std::string(acOut + 1, output.pOut));
    if (!aReference.empty())
    {
        TakePendingValues(&fast, &state.record);
        ExpectSameState(aReference.back(), state);
    }
}

INSTANTIATE_TEST_SUITE_P(BlockRuns, PlainLinesRunTest, testing::ValuesIn(PLAIN_LINES_RUN_CASES),
                         CaseNameGenerator());
