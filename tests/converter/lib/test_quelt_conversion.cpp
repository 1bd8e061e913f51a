// The conversion library's public calls: a line into the caller's buffer
// with the caller's state, and a whole stream with its summary and notes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "CaseNames.h"
#include "QueltConversion.h"
#include "TestSupport.h"

namespace
{

// Eleven numbers, the last two being the DVL's readings 0.3 and 0.1, which come out again in
// columns 19 and 21 of OUT_1.
const char LINE_1[] = "48.1;-4.5;10.0;20.0;0.0;0.2;1;2;1.5;0.3;0.1\n";
// Nine numbers, so no DVL readings, and the same x and y (10 and 20) as LINE_1. Converted after
// LINE_1 it therefore exercises both a stale position and a lost DVL.
const char LINE_2[] = "60;1;10;20;0.5;0.4;-1.25;3.5;0.25\n";
const std::string OUT_1 =
    "0.000;0.050;48.10000000;0.00002248;-4.50000000;0.00003367;10.000;2.500;20.000;2.500;1.571;"
    "0.100;1.0000;0.0000;2.0000;0.0000;1.500;0.100;0.3000;0.0200;0.1000;0.0200\n";
// Holds only when LINE_2 is the second line written after LINE_1: the time is 0.050, x and y are
// stale and get 40030173.592 as their uncertainty, and the DVL columns repeat LINE_1's 0.3000 and
// 0.1000. The heading column is pi/2 less the fifth number: 1.5708 - 0.5 gives 1.071.
const std::string OUT_2 =
    "0.050;0.050;60.00000000;360.00000000;1.00000000;720.00000000;10.000;40030173.592;20.000;"
    "40030173.592;1.071;0.200;-1.2500;0.0000;3.5000;0.0000;0.250;0.100;0.3000;40030173.5920;"
    "0.1000;40030173.5920\n";

// Shared by the tests that don't make their own converter, and it keeps its state from one test to
// the next, so each of them must call InitQueltConverter first.
QueltConverter s_converter;
char s_acOut[QUELT_LINE_TEXT_MAX];

// A positive result is the length of the text in s_acOut. Zero (skipped) or a negative code comes
// back in brackets, such as "(0)", so that a failed comparison shows the code and can't be
// confused with converted text.
std::string Convert(const char* szLine, QueltConverter* pConverter = &s_converter)
{
    int cch = ConvertQueltLine(pConverter, szLine, s_acOut, (int)sizeof(s_acOut));
    return cch > 0 ? std::string(s_acOut, (size_t)cch) : "(" + std::to_string(cch) + ")";
}

// A skipped line leaves no trace: the time column and the GNSS comparison
// go on from the last written line.
TEST(QueltLine, SkippedLineLeavesNoTrace)
{
    InitQueltConverter(&s_converter);
    EXPECT_EQ(OUT_1, Convert(LINE_1));
    EXPECT_EQ("(0)", Convert("48,1;-4,5\n"));
    // Had the skipped line counted, the time here would be 0.100 instead of 0.050.
    EXPECT_EQ(OUT_2, Convert(LINE_2));
}

// Without the second InitQueltConverter the repeated line would be written at 0.050, with its
// position stale.
TEST(QueltLine, FreshStateStartsAgain)
{
    InitQueltConverter(&s_converter);
    EXPECT_EQ(OUT_1, Convert(LINE_1));
    InitQueltConverter(&s_converter);
    EXPECT_EQ(OUT_1, Convert(LINE_1));
}

// Each row of the tables below is named by its szName.
template <typename Row> std::string CaseName(const Row& c)
{
    return c.szName;
}

// Every refused call returns its code before touching anything, and a
// converter that InitQueltConverter never saw is refused, whatever its bytes.
enum ConverterShape
{
    CONVERTER_READY,
    CONVERTER_ZERO_FILLED,
    CONVERTER_GARBAGE,
    CONVERTER_NULL
};

// One refused call per row, with a single thing wrong in it. BufferTooSmall passes one byte less
// than QUELT_LINE_TEXT_MAX: the size is checked against that maximum, not against the text this
// line would need.
struct RefusedLineCase
{
    const char* szName;
    ConverterShape shape;
    bool bNullLine;
    bool bNullBuffer;
    int cbOut;
    int iExpected;
};

const RefusedLineCase REFUSED_LINE_CASES[] = {
    {"NullConverter", CONVERTER_NULL, false, false, QUELT_LINE_TEXT_MAX, QUELT_ERROR_NULL_ARGUMENT},
    {"NullLine", CONVERTER_READY, true, false, QUELT_LINE_TEXT_MAX, QUELT_ERROR_NULL_ARGUMENT},
    {"NullBuffer", CONVERTER_READY, false, true, QUELT_LINE_TEXT_MAX, QUELT_ERROR_NULL_ARGUMENT},
    {"BufferTooSmall", CONVERTER_READY, false, false, QUELT_LINE_TEXT_MAX - 1,
     QUELT_ERROR_BUFFER_TOO_SMALL},
    {"ZeroFilledConverter", CONVERTER_ZERO_FILLED, false, false, QUELT_LINE_TEXT_MAX,
     QUELT_ERROR_NOT_INITIALISED},
    {"GarbageConverter", CONVERTER_GARBAGE, false, false, QUELT_LINE_TEXT_MAX,
     QUELT_ERROR_NOT_INITIALISED},
};

// GoogleTest finds PrintTo by argument-dependent lookup. Without it a failing row would be printed
// as the raw bytes of the struct.
void PrintTo(const RefusedLineCase& c, std::ostream* pOut)
{
    *pOut << CaseName(c);
}

class QueltLineRefused : public ::testing::TestWithParam<RefusedLineCase>
{
};

TEST_P(QueltLineRefused, ReturnsItsCodeAndWritesNothing)
{
    const RefusedLineCase& c = GetParam();
    // Static, so it outlives each row; the switch gives it a new shape every time, except for the
    // null row, which doesn't use it.
    static QueltConverter s_shaped;
    switch (c.shape)
    {
    case CONVERTER_READY:
        ASSERT_EQ(0, InitQueltConverter(&s_shaped));
        break;
    case CONVERTER_ZERO_FILLED:
        memset(&s_shaped, 0, sizeof(s_shaped));
        break;
    case CONVERTER_GARBAGE:
        memset(&s_shaped, 0xA5, sizeof(s_shaped));
        break;
    case CONVERTER_NULL:
        break;
    }
    // A known fill makes a write to the start of the buffer visible below.
    memset(s_acOut, '#', sizeof(s_acOut));
    QueltSkipReason why;
    // Filled with nonzero bytes so that the zero count and empty text expected below can only come
    // from the call: even a refused ConvertQueltLineEx clears the reason.
    memset(&why, 0x5A, sizeof(why));
    QueltConverter* pConverter = c.shape == CONVERTER_NULL ? nullptr : &s_shaped;
    const char* szLine = c.bNullLine ? nullptr : LINE_1;
    char* pOut = c.bNullBuffer ? nullptr : s_acOut;
    EXPECT_EQ(c.iExpected, ConvertQueltLine(pConverter, szLine, pOut, c.cbOut));
    EXPECT_EQ(c.iExpected, ConvertQueltLineEx(pConverter, szLine, pOut, c.cbOut, &why));
    EXPECT_EQ('#', s_acOut[0]);
    EXPECT_EQ(0, why.cNumbersRead);
    EXPECT_STREQ("", why.szWhy);
    if (c.shape == CONVERTER_READY)
    {
        // Nothing was converted: the next line is still the first.
        EXPECT_EQ(OUT_1, Convert(LINE_1, &s_shaped));
    }
}

INSTANTIATE_TEST_SUITE_P(Calls, QueltLineRefused, ::testing::ValuesIn(REFUSED_LINE_CASES),
                         CaseNameGenerator());

TEST(QueltLine, InitRefusesNull)
{
    EXPECT_EQ(QUELT_ERROR_NULL_ARGUMENT, InitQueltConverter(nullptr));
}

// The line call tells why it skipped a line as the tool's note does.
struct SkipCase
{
    const char* szName;
    const char* szLine;
    int cNumbersRead;
    // Counted from 1. In "48,1;-4,5" the number 48 takes columns 1 and 2, so reading stops at the
    // comma in column 3; in "1;2;3" the line end itself is column 6.
    long iStopColumn;
    const char* szWhy;
};

const SkipCase SKIP_CASES[] = {
    {"HeaderOfNames", "lat;lon;x;y\n", 0, 1,
     "0 of 9 numbers read, stopped at column 1 ('l'): a header of names?"},
    {"DecimalComma", "48,1;-4,5\n", 1, 3,
     "1 of 9 numbers read, stopped at column 3 (','): a decimal comma?"},
    {"ShortLine", "1;2;3\n", 3, 6,
     "3 of 9 numbers read, stopped at column 6 (line end): the line ends too soon"},
    {"TextMidway", "1;2;3;4;five;6;7;8;9\n", 4, 9,
     "4 of 9 numbers read, stopped at column 9 ('f'): not a number"},
};

void PrintTo(const SkipCase& c, std::ostream* pOut)
{
    *pOut << CaseName(c);
}

class QueltLineSkipped : public ::testing::TestWithParam<SkipCase>
{
};

TEST_P(QueltLineSkipped, TellsWhereReadingStopped)
{
    const SkipCase& c = GetParam();
    QueltConverter* pConverter = &s_converter;
    InitQueltConverter(pConverter);
    QueltSkipReason why;
    // A skipped line returns 0, not a negative code: those are kept for refused calls.
    EXPECT_EQ(0, ConvertQueltLineEx(pConverter, c.szLine, s_acOut, (int)sizeof(s_acOut), &why));
    EXPECT_EQ(c.cNumbersRead, why.cNumbersRead);
    // Nine is the least a line needs; the two DVL readings after them may be absent.
    EXPECT_EQ(9, why.cNumbersWanted);
    EXPECT_EQ(c.iStopColumn, why.iStopColumn);
    EXPECT_STREQ(c.szWhy, why.szWhy);
    // A line converted after it tells nothing.
    EXPECT_EQ((int)OUT_1.size(),
              ConvertQueltLineEx(pConverter, LINE_1, s_acOut, (int)sizeof(s_acOut), &why));
    // The same struct still held the skip's reason, so these values show that a successful call
    // clears it.
    EXPECT_EQ(0, why.cNumbersRead);
    EXPECT_EQ(0L, why.iStopColumn);
    EXPECT_STREQ("", why.szWhy);
}

INSTANTIATE_TEST_SUITE_P(Lines, QueltLineSkipped, ::testing::ValuesIn(SKIP_CASES),
                         CaseNameGenerator());

TEST(QueltLine, VersionIsTheHeaders)
{
    // First the built library against the header it was compiled with, then the header's string
    // against its three numbers, so a version change has to touch them all.
    EXPECT_STREQ(QUELT_CONVERSION_VERSION_STRING, QueltConversionVersion());
    EXPECT_EQ(std::to_string(QUELT_CONVERSION_VERSION_MAJOR) + "." +
                  std::to_string(QUELT_CONVERSION_VERSION_MINOR) + "." +
                  std::to_string(QUELT_CONVERSION_VERSION_PATCH),
              QueltConversionVersion());
}

// Declared ahead because the thread test below uses it before its definition.
std::string ReadBack(FILE* pFile);

// Independent converters on independent threads: each thread's output is
// what one converter alone writes. The tsan preset runs this under
// ThreadSanitizer.
TEST(QueltThreads, IndependentConvertersAgree)
{
    const char* const aszLines[] = {LINE_1, "lat;lon\n", LINE_2, LINE_1, LINE_2};
    auto ConvertAll = [&aszLines](std::string* pstrOut)
    {
        QueltConverter converter;
        // One buffer per thread. A plain static would be shared by every thread running this
        // lambda, and so would s_acOut.
        static thread_local char t_acOut[QUELT_LINE_TEXT_MAX];
        InitQueltConverter(&converter);
        // The converter is not reset between rounds, so its state runs on: four of the five lines
        // convert, giving 800 written lines whose time goes from 0.000 to 39.950. A state
        // disturbed by another thread would show in the text.
        for (int iRound = 0; iRound < 200; iRound++)
        {
            for (const char* szLine : aszLines)
            {
                int cch = ConvertQueltLine(&converter, szLine, t_acOut, (int)sizeof(t_acOut));
                if (cch > 0)
                {
                    pstrOut->append(t_acOut, (size_t)cch);
                }
            }
        }
        FILE* pIn = StreamOf(std::string(LINE_1) + LINE_2);
        FILE* pOut = OpenTempStream();
        QueltStreamSummary summary;
        if (pIn != nullptr && pOut != nullptr &&
            ConvertQueltStream(pIn, pOut, nullptr, &summary) == 0)
        {
            pstrOut->append(ReadBack(pOut));
        }
        if (pIn != nullptr)
        {
            fclose(pIn);
        }
        if (pOut != nullptr)
        {
            fclose(pOut);
        }
    };
    std::string strAlone;
    ConvertAll(&strAlone);
    // Guards the comparison below, which empty results would pass.
    ASSERT_FALSE(strAlone.empty());
    const int THREADS = 4;
    // Sized before the threads start and never resized, so each thread's pointer stays valid and
    // no two threads write the same string.
    std::string astrOut[THREADS];
    std::vector<std::thread> threads;
    for (int i = 0; i < THREADS; i++)
    {
        threads.emplace_back(ConvertAll, &astrOut[i]);
    }
    for (std::thread& thread : threads)
    {
        // Joining must come before the comparison, which reads what the threads wrote; destroying
        // a thread that is still joinable would also end the program.
        thread.join();
    }
    for (int i = 0; i < THREADS; i++)
    {
        EXPECT_EQ(strAlone, astrOut[i]) << "thread " << i;
    }
}

// Collects both kinds of note in one list, so a test can check their order relative to each other
// as well as their text.
struct Notes
{
    std::vector<std::string> astrNotes;
};

// pContext is the pointer placed first in the QueltNotes struct, so the cast must match what the
// test put there.
void KeepSkipped(void* pContext, unsigned long iLine, const char*, const char* szWhy)
{
    static_cast<Notes*>(pContext)->astrNotes.push_back(std::to_string(iLine) +
                                                       " skipped: " + szWhy);
}

void KeepNote(void* pContext, unsigned long iLine, const char* szNote)
{
    static_cast<Notes*>(pContext)->astrNotes.push_back(std::to_string(iLine) + ": " + szNote);
}

std::string ReadBack(FILE* pFile)
{
    // Needed between writing and reading the same stream; it also flushes what was written.
    // Reading leaves the stream at its end.
    rewind(pFile);
    std::string strBytes;
    char buf[4096];
    size_t cb;
    while ((cb = fread(buf, 1, sizeof(buf), pFile)) > 0)
    {
        strBytes.append(buf, cb);
    }
    return strBytes;
}

TEST(QueltStream, ConvertsAsTheToolWithSummaryAndNotes)
{
    // Seven lines: a comment behind a byte-order mark, LINE_1, a header, 5000 characters, LINE_2,
    // the end-of-data line and a LINE_1 that must not be converted.
    FILE* pIn = StreamOf(std::string("\xEF\xBB\xBF") + "% head\n" + LINE_1 + "lat;lon\n" +
                         std::string(5000, 'x') + "\n" + LINE_2 + "$\n" + LINE_1);
    FILE* pOut = OpenTempStream();
    ASSERT_NE(nullptr, pIn);
    ASSERT_NE(nullptr, pOut);
    Notes notes;
    QueltNotes sink = {&notes, KeepSkipped, KeepNote};
    QueltStreamSummary summary;
    EXPECT_EQ(0, ConvertQueltStream(pIn, pOut, &sink, &summary));
    // The output stream is binary here: "\n" alone, whatever the system.
    EXPECT_EQ(OUT_1 + OUT_2, ReadBack(pOut));
    EXPECT_EQ(6ul, summary.cLinesRead);
    EXPECT_EQ(2ul, summary.cPositionsWritten);
    EXPECT_EQ(2ul, summary.cLinesSkipped);
    EXPECT_EQ(0, summary.bReadFailed);
    EXPECT_EQ(0, summary.bWriteFailed);
    std::vector<std::string> astrExpected = {
        "1: UTF-8 byte-order mark passed over",
        "3 skipped: 0 of 9 numbers read, stopped at column 1 ('l'): a header of names?",
        "4: line longer than 4095 characters: judged by its first 4095, the rest passed over",
        "4 skipped: 0 of 9 numbers read, stopped at column 1 ('x'): a header of names?",
        "5: no DVL readings: the DVL is taken as lost from this line to the end, its uncertainty "
        "(columns 20 and 22) 40030173.5920"};
    EXPECT_EQ(astrExpected, notes.astrNotes);
    fclose(pIn);
    fclose(pOut);
}

TEST(QueltStream, WriteFailureReported)
{
    ScratchDir dir;
    // The file has to exist, since opening with "r" does not create it.
    ASSERT_TRUE(WriteFileBytes(dir.File("out.csv"), ""));
    FILE* pIn = StreamOf(LINE_1);
    // Writes to a stream opened only for reading fail.
    FILE* pOut = fopen(dir.File("out.csv").c_str(), "r");
    ASSERT_NE(nullptr, pIn);
    ASSERT_NE(nullptr, pOut);
    QueltStreamSummary summary;
    EXPECT_EQ(1, ConvertQueltStream(pIn, pOut, nullptr, &summary));
    EXPECT_EQ(1, summary.bWriteFailed);
    // The position is counted although its text could not be written, so only the result and
    // bWriteFailed tell of the loss.
    EXPECT_EQ(1ul, summary.cPositionsWritten);
    fclose(pIn);
    fclose(pOut);
}

// Null streams or summary are refused before anything is read or written.
TEST(QueltStream, NullArgumentsRefused)
{
    FILE* pIn = StreamOf(LINE_1);
    FILE* pOut = OpenTempStream();
    ASSERT_NE(nullptr, pIn);
    ASSERT_NE(nullptr, pOut);
    QueltStreamSummary summary;
    EXPECT_EQ(QUELT_ERROR_NULL_ARGUMENT, ConvertQueltStream(nullptr, pOut, nullptr, &summary));
    // The summary was never set here, so the zero comes from the refused call, which clears it.
    EXPECT_EQ(0ul, summary.cLinesRead);
    EXPECT_EQ(QUELT_ERROR_NULL_ARGUMENT, ConvertQueltStream(pIn, nullptr, nullptr, &summary));
    EXPECT_EQ(QUELT_ERROR_NULL_ARGUMENT, ConvertQueltStream(pIn, pOut, nullptr, nullptr));
    // The input was left where it was: the whole log converts now.
    EXPECT_EQ(0, ConvertQueltStream(pIn, pOut, nullptr, &summary));
    // The output holds this one conversion alone, so the refused calls wrote nothing to it.
    EXPECT_EQ(OUT_1, ReadBack(pOut));
    fclose(pIn);
    fclose(pOut);
}

} // namespace
