// Result messages, timestamp texts and last-error texts.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "OSCore.h"
#include "platform/Platform.h"

#ifdef _WIN32
#include <windows.h>
#endif

using namespace ossupport::platform;

namespace
{

TEST(ResultMessages, EveryCodeHasItsTextAndTheTableEndsEmpty)
{
    struct Case
    {
        int nCode;
        const char* szText;
    };
    const Case cases[] = {
        {RESULT_SUCCESS, "The operation completed successfully. "},
        {RESULT_FAILURE, "The operation failed. "},
        {RESULT_TIMEOUT, "The operation timed out. "},
        {RESULT_INVALID_PARAMETER, "The parameter is incorrect. "},
        {RESULT_INVALID_DATA, "Invalid data. "},
        {RESULT_NAME_TOO_LONG, "Name too long. "},
        {RESULT_OUT_OF_MEMORY, "Out of memory. "},
        {RESULT_NONSIGNALED, "The object is nonsignaled. "},
        {RESULT_TOO_MANY_SEMAPHORES, "Cannot create another system semaphore. "},
        {RESULT_THREAD_KILLED, "The thread was killed. "},
        {RESULT_THREAD_CANCELED, "The thread was canceled. "},
        {RESULT_IO_PENDING, "Overlapped I/O operation is in progress. "},
        {RESULT_PROCESS_KILLED, "The process was killed. "},
        {RESULT_ELEMENT_CHANGED, "Element changed. "},
        {RESULT_ELEMENT_NOT_CHANGED, "Element not changed. "},
        {RESULT_ELEMENT_FOUND, "Element found. "},
        {RESULT_ELEMENT_NOT_FOUND, "Element not found. "},
        {RESULT_NOT_IMPLEMENTED, "Not implemented. "},
    };
    // Counts along with the rows, so a row that is missing, doubled or out of order fails here.
    // The first code must be 0.
    int nExpectedCode = 0;
    for (const Case& c : cases)
    {
        // Codes are consecutive, so each one is its own index.
        EXPECT_EQ(c.nCode, nExpectedCode++);
        ASSERT_NE(ResultMessages[c.nCode], nullptr);
        EXPECT_STREQ(ResultMessages[c.nCode], c.szText) << "code " << c.nCode;
    }
    // The 18 rows above take the indices 0 to 17, so 18 is the entry that ends the table. A new
    // code needs a row above and moves this index.
    ASSERT_NE(ResultMessages[18], nullptr);
    EXPECT_STREQ(ResultMessages[18], "");
}

// 'd' stands for a digit, every other character for itself.
bool MatchesPattern(const char* szText, const char* szPattern)
{
    // With equal lengths, the loop below can index both strings up to the end of the pattern.
    if (strlen(szText) != strlen(szPattern))
    {
        return false;
    }
    for (size_t i = 0; szPattern[i] != '\0'; i++)
    {
        bool bDigit = szText[i] >= '0' && szText[i] <= '9';
        if (szPattern[i] == 'd' ? !bDigit : szText[i] != szPattern[i])
        {
            return false;
        }
    }
    return true;
}

// Copies just the field, so that stoi stops at its width; leading zeros are read as decimal, "08"
// as 8. stoi throws on text without digits, so callers check the pattern first.
int ReadField(const char* szText, size_t iStart, size_t cch)
{
    return std::stoi(std::string(szText + iStart, cch));
}

// Both formats put year, month, day, hour, minute and second at these offsets.
time_t ParseLocalTime(const char* szText, const size_t aiOffsets[6])
{
    struct tm tmLocal = {};
    // struct tm counts years from 1900 and months from 0: "2024-03" becomes 124 and 2.
    tmLocal.tm_year = ReadField(szText, aiOffsets[0], 4) - 1900;
    tmLocal.tm_mon = ReadField(szText, aiOffsets[1], 2) - 1;
    tmLocal.tm_mday = ReadField(szText, aiOffsets[2], 2);
    tmLocal.tm_hour = ReadField(szText, aiOffsets[3], 2);
    tmLocal.tm_min = ReadField(szText, aiOffsets[4], 2);
    tmLocal.tm_sec = ReadField(szText, aiOffsets[5], 2);
    // A negative value lets mktime find out whether daylight saving time applies. Zero would put
    // the result an hour off while it is in force.
    tmLocal.tm_isdst = -1;
    return mktime(&tmLocal);
}

struct TimestampCase
{
    const char* szName;
    char* (*pfnTimestamp)(void);
    // The counterpart of pfnTimestamp, whose buffer must stay untouched when pfnTimestamp is
    // called.
    char* (*pfnOther)(void);
    const char* szPattern;
    size_t aiOffsets[6];
};

// The offsets follow from the patterns. Both agree up to the minute at 14; there a single ':' puts
// the seconds at 17, while the three letters of "min" put them at 19. The letters between the
// digits contain no 'd', which MatchesPattern would take for a digit.
const TimestampCase TIMESTAMP_CASES[] = {
    {"GetTimestamp",
     GetTimestamp,
     GetTimestampForFileName,
     "dddd-dd-dd dd:dd:dd",
     {0, 5, 8, 11, 14, 17}},
    {"GetTimestampForFileName",
     GetTimestampForFileName,
     GetTimestamp,
     "dddd-dd-dd_ddhddmindds",
     {0, 5, 8, 11, 14, 19}},
};

TEST(Timestamps, HaveTheirFormatAndTellTheCurrentLocalTime)
{
    for (const TimestampCase& c : TIMESTAMP_CASES)
    {
        SCOPED_TRACE(c.szName);
        // The two readings of the clock enclose the call. The bounds below add two seconds on each
        // side for differences in rounding to whole seconds.
        time_t tBefore = time(nullptr);
        const char* szText = c.pfnTimestamp();
        time_t tAfter = time(nullptr);
        ASSERT_NE(szText, nullptr);
        // Must stop the test on a mismatch, since ParseLocalTime would throw on fields that are
        // not numbers.
        ASSERT_TRUE(MatchesPattern(szText, c.szPattern)) << "got \"" << szText << "\"";
        time_t tParsed = ParseLocalTime(szText, c.aiOffsets);
        EXPECT_GE(tParsed, tBefore - 2) << szText;
        EXPECT_LE(tParsed, tAfter + 2) << szText;
    }
}

TEST(Timestamps, EachFunctionRewritesItsOwnBufferOnly)
{
    for (const TimestampCase& c : TIMESTAMP_CASES)
    {
        SCOPED_TRACE(c.szName);
        char* szFirst = c.pfnTimestamp();
        char* szOther = c.pfnOther();
        ASSERT_NE(szFirst, szOther);

        // Spoil both texts: the next call must write its own buffer anew,
        // every byte of it, and leave the other one alone.
        memset(szFirst, 'X', 63);
        // Together with the 63 bytes before it, this fills 64 bytes, so each buffer must be at
        // least that large.
        szFirst[63] = '\0';
        memcpy(szOther, "other text", sizeof("other text"));

        char* szSecond = c.pfnTimestamp();
        EXPECT_EQ(szSecond, szFirst);
        EXPECT_TRUE(MatchesPattern(szSecond, c.szPattern)) << "got \"" << szSecond << "\"";
        // Begins at the terminator: with the 19 characters of GetTimestamp, bytes 19 to 63 must be
        // zero. A function that wrote only its text and one terminator would leave 'X' from byte
        // 20 on.
        for (size_t i = strlen(szSecond); i < 64; i++)
        {
            EXPECT_EQ(szSecond[i], '\0') << "byte " << i;
        }
        EXPECT_STREQ(szOther, "other text");
    }
}

// Error codes chosen so that the cases below hold on each system.
#ifdef _WIN32
const unsigned long ERR_KNOWN = ERROR_FILE_NOT_FOUND;
const unsigned long ERR_LONG_TEXT = ERROR_MR_MID_NOT_FOUND;
// A code for which the system is expected to have no message, so that the fallback text is used.
const unsigned long ERR_NO_TEXT = 0xFFFF;

// kernel32's own text, asked for the way the library asks.
std::string SystemErrorText(unsigned long ulCode)
{
    char szText[1024] = {};
    DWORD dwFlags =
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK;
    if (FormatMessageA(dwFlags, nullptr, static_cast<DWORD>(ulCode), 0, szText, sizeof(szText),
                       nullptr) == 0)
    {
        // Empty on failure, which the test's check of strKnown then catches.
        return "";
    }
    return szText;
}
#else
const unsigned long ERR_KNOWN = ENOENT;
const unsigned long ERR_LONG_TEXT = EAFNOSUPPORT;
// strerror may make up a text even for an unknown number, so the expected result for this code is
// written out in the table and not taken from SystemErrorText.
const unsigned long ERR_NO_TEXT = 99999;

// The C library's text, closed with a full stop and a blank.
std::string SystemErrorText(unsigned long ulCode)
{
    return std::string(strerror(static_cast<int>(ulCode))) + ". ";
}
#endif

// Calls GetLastErrorMsg right after setting the last error, into a buffer
// prefilled with a byte the function never writes.
std::vector<char> CallWithLastError(unsigned long ulCode, int cbBuf, size_t cbAlloc,
                                    char** pszResult)
{
    // cbAlloc is separate from cbBuf so that the real storage can be larger than the size the
    // function is told, and writes past that size can be seen.
    std::vector<char> buf(cbAlloc, 'Z');
    // Set after the allocation, which might change the last error, and directly before the call
    // that reads it.
    PlatformSetLastError(ulCode);
    *pszResult = GetLastErrorMsg(buf.data(), cbBuf);
    // The result may point into this vector. Returning the local by name moves it or builds it in
    // place, so its storage, and with it the pointer, stays valid for the caller.
    return buf;
}

TEST(GetLastErrorMsg, SizesBelow32GiveNullAndLeaveTheBufferAlone)
{
    // 31 is the largest size refused. The negative ones would pass for huge sizes if they were
    // converted to unsigned before the check.
    for (int cbBuf : {31, 1, 0, -1, INT_MIN})
    {
        SCOPED_TRACE(cbBuf);
        char* szResult = nullptr;
        std::vector<char> buf = CallWithLastError(ERR_KNOWN, cbBuf, 64, &szResult);
        EXPECT_EQ(szResult, nullptr);
        EXPECT_EQ(std::string(buf.begin(), buf.end()), std::string(64, 'Z'));
    }
}

TEST(GetLastErrorMsg, GivesTheSystemTextOrTheFallbackWithZerosBehind)
{
    const std::string strKnown = SystemErrorText(ERR_KNOWN);
    const std::string strLong = SystemErrorText(ERR_LONG_TEXT);
    ASSERT_FALSE(strKnown.empty());
    // At most 31 characters, so the text and its terminator fit the smallest accepted size of 32.
    ASSERT_LT(strKnown.size(), 32u);
    // Long enough that a buffer one byte too small is still a valid size.
    ASSERT_GE(strLong.size(), 32u);

    // Counts the characters without the terminator. A text of 42 characters thus fits a buffer of
    // 43 bytes and is one byte too long for 42.
    const int cbLong = static_cast<int>(strLong.size());
    struct Case
    {
        const char* szName;
        unsigned long ulCode;
        int cbBuf;
        std::string strExpected;
    };
    // A text that does not fit is replaced as a whole, never cut short. The fallback has 22
    // characters, so it fits every accepted size.
    const Case cases[] = {
        {"known code, smallest size", ERR_KNOWN, 32, strKnown},
        {"known code, large buffer", ERR_KNOWN, 256, strKnown},
        {"long text, exactly fits", ERR_LONG_TEXT, cbLong + 1, strLong},
        {"long text, one byte short", ERR_LONG_TEXT, cbLong, "FormatMessage failed. "},
        {"long text, smallest size", ERR_LONG_TEXT, 32, "FormatMessage failed. "},
        {"code without text", ERR_NO_TEXT, 256, "FormatMessage failed. "},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.szName);
        char* szResult = nullptr;
        // One guard byte behind the buffer, which must survive.
        std::vector<char> buf = CallWithLastError(c.ulCode, c.cbBuf, c.cbBuf + 1, &szResult);
        ASSERT_EQ(szResult, buf.data());
        EXPECT_EQ(std::string(szResult), c.strExpected);
        EXPECT_EQ(std::string(szResult).find_first_of("\r\n"), std::string::npos);
        // Everything behind the text up to the stated size must be zero, not just the one
        // terminator; leftover 'Z' bytes would show here.
        for (size_t i = strlen(szResult); i < static_cast<size_t>(c.cbBuf); i++)
        {
            ASSERT_EQ(buf[i], '\0') << "byte " << i;
        }
        EXPECT_EQ(buf[c.cbBuf], 'Z');
    }
}

} // namespace
