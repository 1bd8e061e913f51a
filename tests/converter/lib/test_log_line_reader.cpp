// The whole-line read of the log with a small buffer, where every edge of a
// line that just fits, or just does not, is a few characters away.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "LogLineReader.h"
#include "TestSupport.h"

using namespace m2q;

namespace
{

struct ReaderCase
{
    const char* szName;
    std::string strLog;
    // The data lines returned, in order, as the buffer holds them.
    std::vector<std::string> astrLines;
    // Lines counted in all, comment and end-of-data lines included.
    unsigned long cLines;
    // The notes, each as "line: text".
    std::vector<std::string> astrNotes = {};
};

void KeepNote(void* pContext, unsigned long iLine, const char* szNote)
{
    static_cast<std::vector<std::string>*>(pContext)->push_back(std::to_string(iLine) + ": " +
                                                                szNote);
}

const std::string CUT =
    ": line longer than 7 characters: judged by its first 7, the rest passed over";
const std::string MARK = ": UTF-8 byte-order mark passed over";

std::ostream& operator<<(std::ostream& os, const ReaderCase& c)
{
    return os << c.szName;
}

// The ways of reading: line by line with fgets, and through blocks so small
// that lines, line ends and byte-order marks straddle them.
struct ReadWay
{
    const char* szName;
    size_t cbBlock; // 0: line by line
};

const ReadWay READ_WAYS[] = {{"LineByLine", 0},
                             {"OneByteBlocks", 1},
                             {"ThreeByteBlocks", 3},
                             {"FiveByteBlocks", 5},
                             {"LargeBlock", 4096}};

std::ostream& operator<<(std::ostream& os, const ReadWay& way)
{
    return os << way.szName;
}

class LogLineReaderTest : public testing::TestWithParam<std::tuple<ReaderCase, ReadWay>>
{
};

// Eight bytes: lines of up to seven characters are read whole.
const int CB_LINE = 8;

TEST_P(LogLineReaderTest, ReturnsWholeDataLines)
{
    const ReaderCase& c = std::get<0>(GetParam());
    const ReadWay& way = std::get<1>(GetParam());
    FILE* pFile = StreamOf(c.strLog);
    ASSERT_NE(nullptr, pFile);
    std::vector<std::string> astrNotes;
    QueltNotes sink = {&astrNotes, nullptr, KeepNote};
    LogNotes notes;
    InitLogNotes(&notes, &sink, 0);
    std::vector<char> acBlock(way.cbBlock + 1);
    LogLineReader reader;
    InitLogLineReader(&reader, pFile, &notes, acBlock.data(), way.cbBlock);
    std::vector<std::string> astrLines;
    char szLine[CB_LINE];
    while (ReadLogDataLine(&reader, szLine, CB_LINE) != nullptr)
    {
        astrLines.push_back(szLine);
    }
    EXPECT_EQ(c.astrLines, astrLines);
    EXPECT_EQ(c.cLines, reader.iLine);
    EXPECT_EQ(c.astrNotes, astrNotes);
    EXPECT_FALSE(LogReadFailed(&reader));
    fclose(pFile);
}

const ReaderCase READER_CASES[] = {
    ReaderCase{"ShortLines", "1;2\n% c\n3;4\n", {"1;2\n", "3;4\n"}, 3},
    ReaderCase{"SevenCharactersAndLineEnd", "1234567\n8\n", {"1234567", "8\n"}, 2},
    ReaderCase{"SixCharactersAndLineEnd", "123456\n8\n", {"123456\n", "8\n"}, 2},
    ReaderCase{"SixCharactersAndCrLf", "123456\r\n8\n", {"123456\r", "8\n"}, 2},
    ReaderCase{"SevenCharactersAndCrLf", "1234567\r\n8\n", {"1234567", "8\n"}, 2},
    ReaderCase{"LongLineCutToSeven", "123456789abc\n8\n", {"1234567", "8\n"}, 2, {"1" + CUT}},
    ReaderCase{"LongCommentStaysComment", "%234567;1;2;3\n8\n", {"8\n"}, 2, {"1" + CUT}},
    ReaderCase{"EndOfDataInsideLongLine", "1234567$\n8\n", {"1234567", "8\n"}, 2, {"1" + CUT}},
    ReaderCase{"LastLineFillsBuffer", "1\n1234567", {"1\n", "1234567"}, 2},
    ReaderCase{"LastLongLineWithoutLineEnd", "123456789", {"1234567"}, 1, {"1" + CUT}},
    ReaderCase{"ByteOrderMarkBeforeData",
               "\xEF\xBB\xBF"
               "1;2\n3\n",
               {"1;2\n", "3\n"},
               2,
               {"1" + MARK}},
    ReaderCase{"ByteOrderMarkBeforeComment", "\xEF\xBB\xBF# c\n3\n", {"3\n"}, 2, {"1" + MARK}},
    // The mark is not part of the line: a line that fits without it is read
    // whole, and a mark alone is no line at all.
    ReaderCase{"ByteOrderMarkBeforeLineThatFills",
               "\xEF\xBB\xBF"
               "1234567\n8\n",
               {"1234567", "8\n"},
               2,
               {"1" + MARK}},
    ReaderCase{"ByteOrderMarkAlone", "\xEF\xBB\xBF", {}, 0},
    ReaderCase{"ByteOrderMarkBeforeEmptyLine", "\xEF\xBB\xBF\n1\n", {"\n", "1\n"}, 2, {"1" + MARK}},
    ReaderCase{"PartOfAByteOrderMarkIsText",
               "\xEF\xBB"
               "1\n2\n",
               {"\xEF\xBB"
                "1\n",
                "2\n"},
               2},
    ReaderCase{"ByteOrderMarkOnlyOnFirstLine",
               "1\n\xEF\xBB\xBF"
               "2\n",
               {"1\n", "\xEF\xBB\xBF"
                       "2\n"},
               2},
    ReaderCase{"EndOfDataLineCounted", "1\n$\n2\n", {"1\n"}, 2},
    ReaderCase{"ZeroByteInLine",
               std::string("1\0"
                           "2\n3\n",
                           6),
               {"1", "3\n"},
               2},
    ReaderCase{"LastLineWithoutLineEnd", "1\n2", {"1\n", "2"}, 2},
    ReaderCase{"EmptyLog", "", {}, 0}};

INSTANTIATE_TEST_SUITE_P(
    Lines, LogLineReaderTest,
    testing::Combine(testing::ValuesIn(READER_CASES), testing::ValuesIn(READ_WAYS)),
    [](const testing::TestParamInfo<std::tuple<ReaderCase, ReadWay>>& info)
    { return std::string(std::get<0>(info.param).szName) + "_" + std::get<1>(info.param).szName; });

// Only what the last read wrote is cleared before the next, yet nothing of
// a longer line before, zero bytes inside it included, stays behind the
// shorter one.
class LogLineReaderWayTest : public testing::TestWithParam<ReadWay>
{
};

TEST_P(LogLineReaderWayTest, NothingOfAnEarlierLineStaysBehind)
{
    const std::string strLog =
        std::string("12\0", 3) + "456789abc\nxy\n# a comment longer than that\nab\n";
    FILE* pFile = StreamOf(strLog);
    ASSERT_NE(nullptr, pFile);
    std::vector<char> acBlock(GetParam().cbBlock + 1);
    LogLineReader reader;
    InitLogLineReader(&reader, pFile, nullptr, acBlock.data(), GetParam().cbBlock);
    char szLine[40];
    memset(szLine, 'z', sizeof(szLine));
    const std::string strZeros(sizeof(szLine) - 3, '\0');
    ASSERT_NE(nullptr, ReadLogDataLine(&reader, szLine, (int)sizeof(szLine)));
    EXPECT_EQ(std::string("12\0", 3) + "456789abc\n", std::string(szLine, 13));
    // After a line with a zero byte in it, and after a longer comment.
    for (const char* szShort : {"xy\n", "ab\n"})
    {
        ASSERT_NE(nullptr, ReadLogDataLine(&reader, szLine, (int)sizeof(szLine)));
        EXPECT_STREQ(szShort, szLine);
        EXPECT_EQ(strZeros, std::string(szLine + 3, sizeof(szLine) - 3)) << szShort;
    }
    fclose(pFile);
}

TEST_P(LogLineReaderWayTest, BufferTooSmallReadsNothing)
{
    FILE* pFile = StreamOf("1\n");
    ASSERT_NE(nullptr, pFile);
    std::vector<char> acBlock(GetParam().cbBlock + 1);
    LogLineReader reader;
    InitLogLineReader(&reader, pFile, nullptr, acBlock.data(), GetParam().cbBlock);
    char szLine[1] = {'x'};
    EXPECT_EQ(nullptr, ReadLogDataLine(&reader, szLine, 1));
    EXPECT_EQ(0ul, reader.iLine);
    EXPECT_EQ('1', fgetc(pFile));
    fclose(pFile);
}

// Line by line, the stream is left right after the end-of-data line, for a
// caller that reads on.
TEST(LogLineReader, LineByLineStopsAfterEndOfData)
{
    FILE* pFile = StreamOf("1\n$\nrest\n");
    ASSERT_NE(nullptr, pFile);
    LogLineReader reader;
    InitLogLineReader(&reader, pFile, nullptr, nullptr, 0);
    char szLine[CB_LINE];
    ASSERT_NE(nullptr, ReadLogDataLine(&reader, szLine, CB_LINE));
    EXPECT_EQ(nullptr, ReadLogDataLine(&reader, szLine, CB_LINE));
    EXPECT_EQ('r', fgetc(pFile));
    fclose(pFile);
}

#ifdef __GLIBC__
// A log whose first read fails and whose later reads would give its bytes,
// as a device may.
struct FlakyLog
{
    bool bFailed;
    const char* pchRest;
};

ssize_t ReadFlakyLog(void* pCookie, char* pBuffer, size_t cb)
{
    FlakyLog* pLog = static_cast<FlakyLog*>(pCookie);
    if (!pLog->bFailed)
    {
        pLog->bFailed = true;
        errno = EIO;
        return -1;
    }
    size_t cbRest = strlen(pLog->pchRest);
    size_t cbGiven = cb < cbRest ? cb : cbRest;
    memcpy(pBuffer, pLog->pchRest, cbGiven);
    pLog->pchRest += cbGiven;
    return (ssize_t)cbGiven;
}

// Reading stops at the first failed read, which the mark's look at the
// log's start may meet: the log is not read again from where it stood.
TEST_P(LogLineReaderWayTest, FirstReadFailingEndsTheLog)
{
    FlakyLog log = {false, "1;2\n3;4\n"};
    cookie_io_functions_t functions = {ReadFlakyLog, nullptr, nullptr, nullptr};
    FILE* pFile = fopencookie(&log, "r", functions);
    ASSERT_NE(nullptr, pFile);
    std::vector<char> acBlock(GetParam().cbBlock + 1);
    LogLineReader reader;
    InitLogLineReader(&reader, pFile, nullptr, acBlock.data(), GetParam().cbBlock);
    char szLine[CB_LINE];
    EXPECT_EQ(nullptr, ReadLogDataLine(&reader, szLine, CB_LINE));
    EXPECT_EQ(0ul, reader.iLine);
    EXPECT_TRUE(LogReadFailed(&reader));
    fclose(pFile);
}
#endif

INSTANTIATE_TEST_SUITE_P(Ways, LogLineReaderWayTest, testing::ValuesIn(READ_WAYS),
                         [](const testing::TestParamInfo<ReadWay>& info)
                         { return std::string(info.param.szName); });

} // namespace
