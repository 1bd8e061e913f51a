// The whole-line classification on every version this build has: a table of
// lines that are and are not the common line, every byte value at every
// place of the common line and plain lines of every length around the
// limit. Each line stands at the very end of readable memory, 64 bytes
// after where the classification must stop, so that a load past them
// faults. Offsets are checked against the line split by hand and against
// where the fast scan finds its numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "FastLineScan.h"
#include "PlainLineClassifier.h"

using namespace m2q;

namespace
{

struct Version
{
    const char* szName;
    PlainLineClassifier pfnClassify;
    bool bNeedsAvx2;
};

const Version VERSIONS[] = {
#if defined(M2Q_PORTABLE_KERNELS)
    {"Portable", ClassifyPlainLine, false},
#else
    {"Default", ClassifyPlainLine, false},
#endif
#ifdef M2Q_HAVE_AVX2_CLASSIFIER
    {"Avx2", ClassifyPlainLineAvx2, true},
#endif
};

bool ProcessorRunsAvx2()
{
#ifdef M2Q_HAVE_AVX2_CLASSIFIER
    return ChoosePlainLineClassifier() == &ClassifyPlainLineAvx2;
#else
    return false;
#endif
}

// Chosen before main, as a conversion set up by a global would.
const PlainLineClassifier CHOSEN_BEFORE_MAIN = ChoosePlainLineClassifier();

// Stands for "all the text's bytes, and many more after it".
const size_t ALL_OF_IT = size_t(1) << 20;

// Two pages, the second unreadable; the text is placed so that the first
// page ends SCAN_LINE_SLACK bytes after the place where the classification
// must stop loading (the first terminator, cbAvailable or PLAIN_LINE_MAX,
// whichever comes first); the bytes between are filled with 'x'.
class GuardedLine
{
  public:
    GuardedLine(const std::string& strText, size_t cbAvailable)
    {
#ifdef _WIN32
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        m_cbPage = info.dwPageSize;
        m_pPages = static_cast<char*>(
            VirtualAlloc(nullptr, 2 * m_cbPage, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
        DWORD dwOld;
        VirtualProtect(m_pPages + m_cbPage, m_cbPage, PAGE_NOACCESS, &dwOld);
#else
        m_cbPage = size_t(sysconf(_SC_PAGESIZE));
        void* pPages =
            mmap(nullptr, 2 * m_cbPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        m_pPages = pPages == MAP_FAILED ? nullptr : static_cast<char*>(pPages);
        if (m_pPages != nullptr)
        {
            mprotect(m_pPages + m_cbPage, m_cbPage, PROT_NONE);
        }
#endif
        if (m_pPages == nullptr)
        {
            return;
        }
        size_t iStop = std::min(cbAvailable, size_t(PLAIN_LINE_MAX));
        size_t iTerminator = strText.find_first_of(std::string("\n\0", 2));
        if (iTerminator != std::string::npos)
        {
            iStop = std::min(iStop, iTerminator);
        }
        // What lies further never counts, so the text may be cut there.
        size_t cbReadable = iStop + SCAN_LINE_SLACK;
        m_pLine = m_pPages + m_cbPage - cbReadable;
        memset(m_pLine, 'x', cbReadable);
        memcpy(m_pLine, strText.data(), std::min(strText.size(), cbReadable));
    }
    ~GuardedLine()
    {
        if (m_pPages != nullptr)
        {
#ifdef _WIN32
            VirtualFree(m_pPages, 0, MEM_RELEASE);
#else
            munmap(m_pPages, 2 * m_cbPage);
#endif
        }
    }
    GuardedLine(const GuardedLine&) = delete;
    GuardedLine& operator=(const GuardedLine&) = delete;
    const char* Line() const
    {
        return m_pLine;
    }

  private:
    char* m_pPages = nullptr;
    char* m_pLine = nullptr;
    size_t m_cbPage = 0;
};

bool ClassifyGuarded(const Version& version, const std::string& strText, size_t cbAvailable,
                     PlainLine* pPlain)
{
    GuardedLine guarded(strText, cbAvailable);
    EXPECT_NE(nullptr, guarded.Line());
    return guarded.Line() != nullptr && version.pfnClassify(guarded.Line(), cbAvailable, pPlain);
}

// The line taken apart a character at a time, the way its description
// reads: what the classification must say, and where the fields stand.
bool SplitPlainLineByHand(const std::string& strText, size_t cbAvailable, PlainLine* pPlain)
{
    size_t cbLimit = std::min(std::min(cbAvailable, size_t(PLAIN_LINE_MAX)), strText.size());
    size_t iTerminator = 0;
    while (iTerminator < cbLimit && strText[iTerminator] != '\n' && strText[iTerminator] != '\0')
    {
        ++iTerminator;
    }
    if (iTerminator == cbLimit)
    {
        return false;
    }
    size_t iBodyEnd = iTerminator;
    if (iBodyEnd > 0 && strText[iBodyEnd - 1] == '\r')
    {
        --iBodyEnd;
    }
    pPlain->iTerminator = uint8_t(iTerminator);
    pPlain->chTerminator = strText[iTerminator];
    size_t iBegin = 0;
    for (int iField = 0; iField < PLAIN_LINE_FIELDS; ++iField)
    {
        size_t iEnd = strText.find(';', iBegin);
        if (iEnd == std::string::npos || iEnd > iBodyEnd)
        {
            iEnd = iBodyEnd;
        }
        if ((iField < PLAIN_LINE_FIELDS - 1) == (iEnd == iBodyEnd))
        {
            return false; // too few or too many fields
        }
        std::string strField = strText.substr(iBegin, iEnd - iBegin);
        size_t i = strField.size() > 0 && strField[0] == '-' ? 1 : 0;
        size_t iDigits = i;
        while (i < strField.size() && strField[i] >= '0' && strField[i] <= '9')
        {
            ++i;
        }
        size_t cInteger = i - iDigits;
        if (cInteger == 0 || (cInteger > 1 && strField[iDigits] == '0') || i == strField.size() ||
            strField[i] != '.')
        {
            return false;
        }
        size_t iPoint = i++;
        while (i < strField.size() && strField[i] >= '0' && strField[i] <= '9')
        {
            ++i;
        }
        if (i == iPoint + 1 || i != strField.size() || strField.size() > size_t(PLAIN_FIELD_MAX))
        {
            return false;
        }
        pPlain->aiBegin[iField] = uint8_t(iBegin);
        pPlain->aiPoint[iField] = uint8_t(iBegin + iPoint);
        pPlain->aiEnd[iField] = uint8_t(iEnd);
        iBegin = iEnd + 1;
    }
    return true;
}

void ExpectSameFields(const PlainLine& expected, const PlainLine& actual)
{
    EXPECT_EQ(expected.iTerminator, actual.iTerminator);
    EXPECT_EQ(expected.chTerminator, actual.chTerminator);
    for (int i = 0; i < PLAIN_LINE_FIELDS; ++i)
    {
        EXPECT_EQ(expected.aiBegin[i], actual.aiBegin[i]) << "field " << i;
        EXPECT_EQ(expected.aiPoint[i], actual.aiPoint[i]) << "field " << i;
        EXPECT_EQ(expected.aiEnd[i], actual.aiEnd[i]) << "field " << i;
    }
}

// The fast scan reads the same eleven numbers where the fields stand, with
// the digit counts their offsets give.
void ExpectScanAgrees(const std::string& strText, const PlainLine& plain)
{
    std::string strLine = strText.substr(0, size_t(plain.iTerminator) + 1);
    double adValues[PLAIN_LINE_FIELDS + 1];
    ScannedNumber aNumbers[PLAIN_LINE_FIELDS + 1];
    ASSERT_EQ(PLAIN_LINE_FIELDS, ScanSemicolonNumbersWithTexts(strLine.c_str(), adValues, aNumbers,
                                                               PLAIN_LINE_FIELDS + 1));
    for (int i = 0; i < PLAIN_LINE_FIELDS; ++i)
    {
        int iBegin = plain.aiBegin[i];
        int iPoint = plain.aiPoint[i];
        int iEnd = plain.aiEnd[i];
        int cSign = strLine[size_t(iBegin)] == '-' ? 1 : 0;
        EXPECT_EQ(iBegin, aNumbers[i].pBegin - strLine.c_str()) << "field " << i;
        EXPECT_EQ(iEnd, aNumbers[i].pEnd - strLine.c_str()) << "field " << i;
        EXPECT_EQ(iPoint - iBegin - cSign, aNumbers[i].cIntegerDigits) << "field " << i;
        EXPECT_EQ(iEnd - iPoint - 1, aNumbers[i].cFractionDigits) << "field " << i;
    }
}

const char COMMON[] =
    "48.35820000;-4.55530000;0.000;0.000;0.6032;0.0474;0.594;0.596;1.225;1.2043;-0.0251";

std::string CommonWithField(int iField, const std::string& strField)
{
    std::string strLine;
    std::string strCommon = COMMON;
    size_t iBegin = 0;
    for (int i = 0; i < PLAIN_LINE_FIELDS; ++i)
    {
        size_t iEnd = std::min(strCommon.find(';', iBegin), strCommon.size());
        strLine += (i == iField ? strField : strCommon.substr(iBegin, iEnd - iBegin));
        strLine += i < PLAIN_LINE_FIELDS - 1 ? ";" : "";
        iBegin = iEnd + 1;
    }
    return strLine;
}

// A plain line of eleven fields whose body is cbBody bytes (43 to 186),
// the fields as even in length as they can be.
std::string PlainLineOfLength(size_t cbBody)
{
    size_t cbFields = cbBody - (PLAIN_LINE_FIELDS - 1);
    std::string strLine;
    for (int i = 0; i < PLAIN_LINE_FIELDS; ++i)
    {
        size_t cb = cbFields / PLAIN_LINE_FIELDS + (size_t(i) < cbFields % PLAIN_LINE_FIELDS);
        std::string strField = (i % 2 && cb >= 4 ? "-1." : "2.") + std::string(cb, '7');
        strLine += strField.substr(0, cb) + (i < PLAIN_LINE_FIELDS - 1 ? ";" : "");
    }
    return strLine;
}

std::string Repeat(const std::string& strText, int cTimes)
{
    std::string strRepeated;
    for (int i = 0; i < cTimes; ++i)
    {
        strRepeated += strText;
    }
    return strRepeated;
}

struct ClassifyCase
{
    const char* szName;
    std::string strText;
    bool bPlain;
    size_t cbAvailable;
};

std::vector<ClassifyCase> MakeCases()
{
    const std::string LINE = COMMON;
    const std::string LF = "\n";
    const std::string NUL(1, '\0');
    const size_t cbLine = LINE.size();
    return {
        {"CommonLine", LINE + LF, true, ALL_OF_IT},
        {"CarriageReturnNewline", LINE + "\r\n", true, ALL_OF_IT},
        {"ZeroTerminated", LINE + NUL + ";1.5\n", true, ALL_OF_IT},
        {"CarriageReturnZero", LINE + "\r" + NUL, true, ALL_OF_IT},
        {"NegativeZero", CommonWithField(0, "-0.0") + LF, true, ALL_OF_IT},
        {"ZeroPointFive", CommonWithField(10, "0.5") + LF, true, ALL_OF_IT},
        {"SixteenCharacterField", CommonWithField(3, "-1234567890.1234") + LF, true, ALL_OF_IT},
        {"NewlineLastAvailableByte", LINE + LF, true, cbLine + 1},
        {"Length127", PlainLineOfLength(126) + LF, true, ALL_OF_IT},
        {"Length128", PlainLineOfLength(127) + LF, true, ALL_OF_IT},
        {"Length128WithCarriageReturn", PlainLineOfLength(126) + "\r\n", true, ALL_OF_IT},
        {"Length129", PlainLineOfLength(128) + LF, false, ALL_OF_IT},
        {"PlusSign", CommonWithField(0, "+48.3582") + LF, false, ALL_OF_IT},
        {"LeadingSpace", " " + LINE + LF, false, ALL_OF_IT},
        {"SpaceBeforeSeparator", CommonWithField(4, "0.6032 ") + LF, false, ALL_OF_IT},
        {"SpaceBeforeNewline", LINE + " \n", false, ALL_OF_IT},
        {"LeadingZeros", CommonWithField(2, "007.5") + LF, false, ALL_OF_IT},
        {"DoubleZero", CommonWithField(2, "00.5") + LF, false, ALL_OF_IT},
        {"NegativeDoubleZero", CommonWithField(1, "-00.5") + LF, false, ALL_OF_IT},
        {"NegativeLeadingZero", CommonWithField(1, "-05.5") + LF, false, ALL_OF_IT},
        {"LeadingZeroFirstField", CommonWithField(0, "05.5") + LF, false, ALL_OF_IT},
        {"NoIntegerDigits", CommonWithField(5, ".5") + LF, false, ALL_OF_IT},
        {"NoIntegerDigitsFirstField", CommonWithField(0, ".5") + LF, false, ALL_OF_IT},
        {"NegativeNoIntegerDigits", CommonWithField(5, "-.5") + LF, false, ALL_OF_IT},
        {"NoPoint", CommonWithField(6, "5") + LF, false, ALL_OF_IT},
        {"NoPointLastField", CommonWithField(10, "5") + LF, false, ALL_OF_IT},
        {"NoDecimals", CommonWithField(6, "5.") + LF, false, ALL_OF_IT},
        {"NoDecimalsLastField", CommonWithField(10, "5.") + "\r\n", false, ALL_OF_IT},
        {"Exponent", CommonWithField(7, "1.5e3") + LF, false, ALL_OF_IT},
        {"TwoPointsTogether", CommonWithField(8, "1..5") + LF, false, ALL_OF_IT},
        {"TwoPoints", CommonWithField(8, "1.5.2") + LF, false, ALL_OF_IT},
        {"TwoPointsLastField", CommonWithField(10, "1.5.2") + LF, false, ALL_OF_IT},
        // Eleven points and eleven field ends, but no point in the first
        // 64 bytes: the first word lists none of them.
        {"ElevenPointsAllInTheLastField", Repeat("1234567;", 10) + "1" + Repeat(".1", 11) + LF,
         false, ALL_OF_IT},
        {"MinusAlone", CommonWithField(9, "-") + LF, false, ALL_OF_IT},
        {"TwoMinuses", CommonWithField(9, "--1.5") + LF, false, ALL_OF_IT},
        {"MinusInside", CommonWithField(9, "1-1.5") + LF, false, ALL_OF_IT},
        {"EmptyField", CommonWithField(3, "") + LF, false, ALL_OF_IT},
        {"EmptyLine", LF, false, ALL_OF_IT},
        {"TenFields", LINE.substr(0, LINE.rfind(';')) + LF, false, ALL_OF_IT},
        {"TwelveFields", LINE + ";1.5\n", false, ALL_OF_IT},
        {"TrailingSeparator", LINE + ";\n", false, ALL_OF_IT},
        {"TrailingText", LINE + "x\n", false, ALL_OF_IT},
        {"CarriageReturnNotBeforeNewline", LINE + "\rx\n", false, ALL_OF_IT},
        {"CarriageReturnInsideLine", CommonWithField(4, "0.6032\r") + LF, false, ALL_OF_IT},
        {"TwoCarriageReturns", LINE + "\r\r\n", false, ALL_OF_IT},
        {"ZeroInsideField", CommonWithField(4, "0.6" + NUL + "032") + LF, false, ALL_OF_IT},
        {"SeventeenCharacterField", CommonWithField(3, "-12345678901.1234") + LF, false, ALL_OF_IT},
        {"SeventeenCharacterLastField", CommonWithField(10, "12345678901.12345") + LF, false,
         ALL_OF_IT},
        {"NoTerminator", LINE, false, ALL_OF_IT},
        // The newline lies in memory, but from cbAvailable on nothing counts.
        {"NewlineAtAvailableEnd", LINE + LF, false, cbLine},
        {"NewlineAfterAvailableEnd", LINE + LF, false, cbLine - 3},
        {"NothingAvailable", LINE + LF, false, 0},
    };
}

const std::vector<ClassifyCase> CASES = MakeCases();

class ClassifyTableTest : public testing::TestWithParam<std::tuple<Version, ClassifyCase>>
{
  protected:
    void SetUp() override
    {
        if (std::get<0>(GetParam()).bNeedsAvx2 && !ProcessorRunsAvx2())
        {
            GTEST_SKIP() << "this processor has no AVX2";
        }
    }
};

TEST_P(ClassifyTableTest, TellsThePlainLineAndWhereItsFieldsStand)
{
    const Version& version = std::get<0>(GetParam());
    const ClassifyCase& c = std::get<1>(GetParam());
    PlainLine byHand;
    ASSERT_EQ(c.bPlain, SplitPlainLineByHand(c.strText, c.cbAvailable, &byHand))
        << "the row disagrees with the line split by hand";
    PlainLine plain;
    ASSERT_EQ(c.bPlain, ClassifyGuarded(version, c.strText, c.cbAvailable, &plain));
    if (c.bPlain)
    {
        ExpectSameFields(byHand, plain);
        ExpectScanAgrees(c.strText, plain);
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, ClassifyTableTest,
                         testing::Combine(testing::ValuesIn(VERSIONS), testing::ValuesIn(CASES)),
                         [](const testing::TestParamInfo<std::tuple<Version, ClassifyCase>>& info) {
                             return std::string(std::get<0>(info.param).szName) + "_" +
                                    std::get<1>(info.param).szName;
                         });

class ClassifyVersionTest : public testing::TestWithParam<Version>
{
  protected:
    void SetUp() override
    {
        if (GetParam().bNeedsAvx2 && !ProcessorRunsAvx2())
        {
            GTEST_SKIP() << "this processor has no AVX2";
        }
    }

    void ExpectAsByHand(const std::string& strText, size_t cbAvailable, const char* szWhat)
    {
        PlainLine byHand;
        PlainLine plain;
        bool bPlain = SplitPlainLineByHand(strText, cbAvailable, &byHand);
        ASSERT_EQ(bPlain, ClassifyGuarded(GetParam(), strText, cbAvailable, &plain)) << szWhat;
        if (bPlain)
        {
            ExpectSameFields(byHand, plain);
        }
    }
};

// Every byte value at every place of the common line, its terminator's
// place and the byte after it included: block edges, each class of byte
// and each check meet every field.
TEST_P(ClassifyVersionTest, EveryByteAtEveryPlaceOfTheCommonLine)
{
    const std::string strLine = std::string(COMMON) + "\r\n";
    for (size_t iPlace = 0; iPlace <= strLine.size(); ++iPlace)
    {
        for (int ch = 0; ch < 256; ++ch)
        {
            std::string strText = strLine;
            if (iPlace < strText.size())
            {
                strText[iPlace] = char(ch);
            }
            else
            {
                strText[iPlace - 1] = char(ch);
                strText += "\n";
            }
            ExpectAsByHand(
                strText, ALL_OF_IT,
                ("byte " + std::to_string(ch) + " at " + std::to_string(iPlace)).c_str());
        }
    }
}

// Plain lines of every length, their fields' separators and points
// crossing every block edge, with each terminator, and with cbAvailable
// just after, at and before the terminator.
TEST_P(ClassifyVersionTest, PlainLinesOfEveryLengthAroundTheLimit)
{
    const char* const ENDINGS[] = {"\n", "\r\n", "\r"};
    for (size_t cbBody = 43; cbBody <= 186; ++cbBody)
    {
        for (const char* szEnding : ENDINGS)
        {
            std::string strText = PlainLineOfLength(cbBody) + szEnding;
            if (strText.back() == '\r')
            {
                strText += std::string(1, '\0');
            }
            for (size_t cbAvailable : {ALL_OF_IT, strText.size(), strText.size() - 1})
            {
                ExpectAsByHand(strText, cbAvailable,
                               ("body of " + std::to_string(cbBody) + ", " +
                                std::to_string(cbAvailable) + " available")
                                   .c_str());
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, ClassifyVersionTest, testing::ValuesIn(VERSIONS),
                         [](const testing::TestParamInfo<Version>& info)
                         { return std::string(info.param.szName); });

TEST(ChoosePlainLineClassifierTest, TakesAvx2ExactlyWhereTheProcessorHasIt)
{
#if defined(M2Q_FAST_NO_AVX2)
    // Built without the choice, to measure it.
    PlainLineClassifier pfnExpected = ClassifyPlainLine;
#elif defined(M2Q_HAVE_AVX2_CLASSIFIER) && defined(__GNUC__)
    __builtin_cpu_init();
    // The AVX2 version counts bits with BMI1's and POPCNT's instructions.
    PlainLineClassifier pfnExpected = __builtin_cpu_supports("avx2") &&
                                              __builtin_cpu_supports("bmi") &&
                                              __builtin_cpu_supports("popcnt")
                                          ? ClassifyPlainLineAvx2
                                          : ClassifyPlainLine;
#else
    PlainLineClassifier pfnExpected =
        ProcessorRunsAvx2() ? ChoosePlainLineClassifier() : ClassifyPlainLine;
#endif
    EXPECT_EQ(pfnExpected, ChoosePlainLineClassifier());
    EXPECT_EQ(pfnExpected, CHOSEN_BEFORE_MAIN);
}

} // namespace
