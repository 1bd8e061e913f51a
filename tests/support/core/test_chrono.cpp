// The chronometer: readings while running and stopped, restarts, the reports
// of failed counter reads and of null pointers.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "OSMisc.h"
#include "PlatformCallScope.h"
#include "platform/Platform.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

using namespace ossupport::platform;

namespace
{

// sleep_for blocks for at least the time asked, so a test can put a lower bound on a reading taken
// after it; an upper bound has to leave room for the scheduler.
void SleepSeconds(double dSeconds)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(dSeconds));
}

// Compares the records field by field, not with memcmp, so that padding bytes, if the struct has
// any, cannot make equal records differ.
bool SameRecord(const Chrono& a, const Chrono& b)
{
    return a.StartCount == b.StartCount && a.StopCount == b.StopCount &&
           a.AccumulatedCount == b.AccumulatedCount && a.Frequency == b.Frequency &&
           a.bStopped == b.bStopped;
}

TEST(Chrono, StartResetsTheRecord)
{
    Chrono chrono;
    // Every byte is made nonzero, so the zeros expected below can only come from StartChrono and
    // not from whatever the stack held.
    memset(&chrono, 0x5A, sizeof(chrono));
    ASSERT_EQ(StartChrono(&chrono), RESULT_SUCCESS);
    EXPECT_GT(chrono.Frequency, 0);
    EXPECT_EQ(chrono.StopCount, 0);
    EXPECT_EQ(chrono.AccumulatedCount, 0);
    EXPECT_EQ(chrono.bStopped, 0);
}

TEST(Chrono, ReadsOfARunningChronoNeverDecreaseAndChangeNothing)
{
    Chrono chrono;
    ASSERT_EQ(StartChrono(&chrono), RESULT_SUCCESS);
    const Chrono started = chrono;
    // Starting at zero, the first pass also checks that no reading is negative.
    double dPrevious = 0.0;
    for (int i = 0; i < 10000; i++)
    {
        // Reset in each pass: a call that reported success without storing a result would leave
        // -1.0 and fail the comparison below.
        double dElapsed = -1.0;
        ASSERT_EQ(GetTimeElapsedChrono(&chrono, &dElapsed), RESULT_SUCCESS);
        ASSERT_GE(dElapsed, dPrevious) << "read " << i;
        dPrevious = dElapsed;
    }
    EXPECT_TRUE(SameRecord(chrono, started));
}

TEST(Chrono, MeasuresASleep)
{
    Chrono chrono;
    ASSERT_EQ(StartChrono(&chrono), RESULT_SUCCESS);
    SleepSeconds(0.2);
    double dElapsed = -1.0;
    ASSERT_EQ(GetTimeElapsedChrono(&chrono, &dElapsed), RESULT_SUCCESS);
    // Generous bounds: a loaded machine may sleep far longer, never much shorter.
    EXPECT_GE(dElapsed, 0.15);
    EXPECT_LE(dElapsed, 2.0);
}

TEST(Chrono, StoppedChronoGivesTheSameValueOnEveryLaterReadAndStop)
{
    Chrono chrono;
    ASSERT_EQ(StartChrono(&chrono), RESULT_SUCCESS);
    SleepSeconds(0.05);
    double dStopped = -1.0;
    ASSERT_EQ(StopChrono(&chrono, &dStopped), RESULT_SUCCESS);
    EXPECT_EQ(chrono.bStopped, 1);
    // Slightly less than the 0.05 seconds slept, since the sleep and the chronometer may use
    // different clocks.
    EXPECT_GE(dStopped, 0.04);
    const Chrono stopped = chrono;

    // Time goes on while the chronometer is stopped. A reading that still followed the counter
    // would now give about 0.1 seconds or more instead of the 0.05 measured at the stop.
    SleepSeconds(0.05);
    for (int i = 0; i < 3; i++)
    {
        double dRead = -1.0;
        double dStopAgain = -1.0;
        ASSERT_EQ(GetTimeElapsedChrono(&chrono, &dRead), RESULT_SUCCESS);
        ASSERT_EQ(StopChrono(&chrono, &dStopAgain), RESULT_SUCCESS);
        // Exact equality of doubles is meant here: later readings of a stopped record must not
        // differ even in the last bit.
        EXPECT_EQ(dRead, dStopped);
        EXPECT_EQ(dStopAgain, dStopped);
    }
    EXPECT_TRUE(SameRecord(chrono, stopped));
}

TEST(Chrono, RestartBeginsAgainFromZero)
{
    Chrono chrono;
    ASSERT_EQ(StartChrono(&chrono), RESULT_SUCCESS);
    SleepSeconds(0.2);
    double dFirstRun = -1.0;
    ASSERT_EQ(StopChrono(&chrono, &dFirstRun), RESULT_SUCCESS);

    // Starts the same record again without clearing it first, so StartChrono itself has to discard
    // the first run.
    ASSERT_EQ(StartChrono(&chrono), RESULT_SUCCESS);
    EXPECT_EQ(chrono.StopCount, 0);
    EXPECT_EQ(chrono.AccumulatedCount, 0);
    EXPECT_EQ(chrono.bStopped, 0);
    double dSecondRun = -1.0;
    ASSERT_EQ(GetTimeElapsedChrono(&chrono, &dSecondRun), RESULT_SUCCESS);
    EXPECT_GE(dSecondRun, 0.0);
    // The first run lasted about 0.2 seconds and this reading follows the restart at once. Had the
    // earlier time been kept, the second value could not be below the first.
    EXPECT_LT(dSecondRun, dFirstRun);
}

// Lower-case hexadecimal with 0x, worked out here digit by digit.
std::string AddressText(const void* p)
{
    uintptr_t uValue = reinterpret_cast<uintptr_t>(p);
    std::string strDigits;
    do
    {
        // The remainder gives the lowest digit, so each new digit goes in front: 47 gives 'f'
        // (15), then '2', hence "0x2f". The body runs once even for zero, so a null pointer
        // becomes "0x0", which the reports of a null record need.
        strDigits.insert(strDigits.begin(), "0123456789abcdef"[uValue % 16]);
        uValue /= 16;
    } while (uValue != 0);
    return "0x" + strDigits;
}

// Error codes of each system, with the text the system gives for them.
#ifdef _WIN32
const unsigned long ERR_FIRST = ERROR_INVALID_FUNCTION;
const unsigned long ERR_SECOND = ERROR_NOT_READY;

std::string SystemErrorText(unsigned long ulCode)
{
    // Zero-filled, so a failed FormatMessageA yields an empty string. The width mask keeps the
    // message's own line breaks out of the text, and ignoring inserts leaves placeholders as they
    // are, since no arguments are passed.
    char szText[512] = {};
    DWORD dwFlags =
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK;
    FormatMessageA(dwFlags, nullptr, static_cast<DWORD>(ulCode), 0, szText, sizeof(szText),
                   nullptr);
    return szText;
}
#else
const unsigned long ERR_FIRST = EINVAL;
// Differs from ERR_FIRST, so a report that carried the wrong error would show in its text.
const unsigned long ERR_SECOND = EIO;

std::string SystemErrorText(unsigned long ulCode)
{
    return std::string(strerror(static_cast<int>(ulCode))) + ". ";
}
#endif

// dup, dup2 and close are POSIX's names, which Windows's runtime knows too.
int DuplicateFd(int fd)
{
    return dup(fd);
}

void MoveFd(int fdFrom, int fdTo)
{
    // dup2 closes whatever fdTo referred to and points it at fdFrom's open file. fdFrom is then
    // surplus and is closed, so callers must not use it afterwards.
    dup2(fdFrom, fdTo);
    close(fdFrom);
}

// Collects what is written to standard error between construction and Take(),
// through a file that text mode reads back with plain line ends.
class StderrCapture
{
  public:
    StderrCapture()
    {
        // Text still buffered from before must go to the old destination, or it would turn up in
        // the captured output.
        fflush(stderr);
        // Each test case runs in a process of its own, side by side with the
        // others in the same folder: the file is named after the process.
        m_strPath = "chrono_tests_stderr_" + std::to_string(PlatformGetProcessId()) + ".txt";
        // "w+" empties a file left by an earlier capture of this process and allows reading back
        // through the same stream.
        m_pFile = fopen(m_strPath.c_str(), "w+");
        m_fdSaved = DuplicateFd(fileno(stderr));
        // MoveFd closes its source, so it gets a duplicate. The descriptor inside m_pFile has to
        // stay open for Take() to read and for the destructor to close.
        int fdFile = DuplicateFd(fileno(m_pFile));
        MoveFd(fdFile, fileno(stderr));
    }
    ~StderrCapture()
    {
        // Does nothing if Take() has already run. Otherwise it detaches standard error first, so
        // that no descriptor still holds the file when it is removed, which Windows would refuse.
        Restore();
        fclose(m_pFile);
        remove(m_strPath.c_str());
    }
    std::string Take()
    {
        Restore();
        std::string strText;
        // The duplicated descriptor shares its file position with m_pFile, so after the capture
        // the position is behind the written text.
        rewind(m_pFile);
        // An int, so that EOF stays distinct from a byte of 0xFF.
        int c;
        while ((c = fgetc(m_pFile)) != EOF)
        {
            strText.push_back(static_cast<char>(c));
        }
        return strText;
    }

  private:
    void Restore()
    {
        if (m_fdSaved >= 0)
        {
            // Has to come before the descriptor is moved back: text still in the stream's buffer
            // would otherwise reach the real standard error and be missing from the capture.
            fflush(stderr);
            MoveFd(m_fdSaved, fileno(stderr));
            // Marks the redirection as undone, which makes a second Restore() harmless; MoveFd has
            // closed the saved descriptor.
            m_fdSaved = -1;
        }
    }
    std::string m_strPath;
    FILE* m_pFile;
    int m_fdSaved;
};

// The error that the failing clock calls leave behind.
unsigned long g_ulClockError = 0;

// Leaves the caller's count unwritten and only sets the last error, which the chronometer must
// turn into its report. The code comes from a global because a plain function pointer carries no
// context.
bool FailClockRead(int64_t*)
{
    PlatformSetLastError(g_ulClockError);
    return false;
}

// A pointer to a member of the call table, so that a test case can name as data which clock call
// is to fail.
typedef bool (*PlatformClockCalls::*ClockCall)(int64_t*);

class ChronoFailure : public ::testing::Test
{
  protected:
    void FailClock(ClockCall pfnCall, unsigned long ulCode)
    {
        g_ulClockError = ulCode;
        m_calls.Set(pfnCall, FailClockRead);
    }
    // Needed at the end of each pass that broke the clock: the next pass begins with a StartChrono
    // that must succeed.
    void MendClock()
    {
        ossupport::platform::PlatformResetCalls();
    }

    // A stopped record, so that a failed call that wrongly resets it shows.
    static Chrono StoppedRecord()
    {
        Chrono chrono;
        double dIgnored;
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot
        // be used in a function that returns one.
        EXPECT_EQ(StartChrono(&chrono), RESULT_SUCCESS);
        EXPECT_EQ(StopChrono(&chrono, &dIgnored), RESULT_SUCCESS);
        return chrono;
    }

    // Checks the one line on standard error: the timestamp taken during the
    // call, the error text and the record's address where the function gives it.
    static void ExpectReport(const std::string& strLine, const char* szFunction,
                             const std::string& strBefore, const std::string& strAfter,
                             const std::string& strText, bool bWithAddress, const Chrono* pChrono)
    {
        std::string strHead = std::string(szFunction) + " error (";
        ASSERT_EQ(strLine.compare(0, strHead.size(), strHead), 0) << strLine;
        // A timestamp has 19 characters: 10 for the date, a blank and 8 for the time. A shorter
        // line ends the check here, before the timestamp is cut out.
        ASSERT_GE(strLine.size(), strHead.size() + 19) << strLine;
        std::string strTimestamp = strLine.substr(strHead.size(), 19);
        // Same-width timestamps sort as the times they tell.
        EXPECT_GE(strTimestamp, strBefore);
        EXPECT_LE(strTimestamp, strAfter);
        std::string strExpected = strHead + strTimestamp + ") : " + strText;
        if (bWithAddress)
        {
            strExpected += "(pChrono=" + AddressText(pChrono) + ")";
        }
        // Comparing the whole output, line end included, also catches a second line or any text
        // behind the report.
        EXPECT_EQ(strLine, strExpected + "\n");
    }

    PlatformCallScope m_calls;
};

TEST_F(ChronoFailure, StartReportsAFailedFrequencyOrCounterRead)
{
    struct Case
    {
        const char* szName;
        ClockCall pfnCall;
        unsigned long ulCode;
    };
    const Case cases[] = {
        {"frequency", &PlatformClockCalls::pfnReadCounterFrequency, ERR_FIRST},
        {"counter", &PlatformClockCalls::pfnReadCounter, ERR_SECOND},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.szName);
        Chrono chrono = StoppedRecord();
        const Chrono before = chrono;
        // The clock breaks only after StoppedRecord() has used it.
        FailClock(c.pfnCall, c.ulCode);
        std::string strBefore = GetTimestamp();
        StderrCapture capture;
        int nResult = StartChrono(&chrono);
        std::string strOutput = capture.Take();
        std::string strAfter = GetTimestamp();
        MendClock();

        EXPECT_EQ(nResult, RESULT_FAILURE);
        ExpectReport(strOutput, "StartChrono", strBefore, strAfter, SystemErrorText(c.ulCode),
                     false, nullptr);
        // Compared one by one instead of with SameRecord because Frequency is left out: the test
        // does not fix what a failed start leaves there.
        EXPECT_EQ(chrono.StartCount, before.StartCount);
        EXPECT_EQ(chrono.StopCount, before.StopCount);
        EXPECT_EQ(chrono.AccumulatedCount, before.AccumulatedCount);
        EXPECT_EQ(chrono.bStopped, 1);
    }
}

TEST_F(ChronoFailure, ReadAndStopReportAFailedCounterReadAndChangeNothing)
{
    struct Case
    {
        const char* szName;
        int (*pfnCall)(Chrono*, double*);
    };
    const Case cases[] = {
        {"GetTimeElapsedChrono", GetTimeElapsedChrono},
        {"StopChrono", StopChrono},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.szName);
        Chrono chrono;
        // The record must be running, since a stopped one answers without reading the counter and
        // the failure would never occur.
        ASSERT_EQ(StartChrono(&chrono), RESULT_SUCCESS);
        const Chrono before = chrono;
        // A value no measurement can give, so any write to the result shows.
        double dDuration = -123.0;
        FailClock(&PlatformClockCalls::pfnReadCounter, ERR_SECOND);
        std::string strBefore = GetTimestamp();
        StderrCapture capture;
        int nResult = c.pfnCall(&chrono, &dDuration);
        std::string strOutput = capture.Take();
        std::string strAfter = GetTimestamp();
        MendClock();

        EXPECT_EQ(nResult, RESULT_FAILURE);
        ExpectReport(strOutput, c.szName, strBefore, strAfter, SystemErrorText(ERR_SECOND), true,
                     &chrono);
        EXPECT_TRUE(SameRecord(chrono, before));
        EXPECT_EQ(dDuration, -123.0);

        // Still running: once the counter works again the chronometer goes on.
        double dElapsed = -1.0;
        ASSERT_EQ(GetTimeElapsedChrono(&chrono, &dElapsed), RESULT_SUCCESS);
        EXPECT_GE(dElapsed, 0.0);
    }
}

TEST_F(ChronoFailure, StoppedChronoDoesNotTouchTheCounter)
{
    Chrono chrono = StoppedRecord();
    double dStopped = -1.0;
    // Stopping a stopped record again returns its fixed value, which serves as the reference
    // before the clock is broken.
    ASSERT_EQ(StopChrono(&chrono, &dStopped), RESULT_SUCCESS);
    // From here on, any attempt to read the counter would return a failure and leave a report in
    // the capture.
    FailClock(&PlatformClockCalls::pfnReadCounter, ERR_SECOND);
    StderrCapture capture;
    double dRead = -1.0;
    double dStopAgain = -1.0;
    EXPECT_EQ(GetTimeElapsedChrono(&chrono, &dRead), RESULT_SUCCESS);
    EXPECT_EQ(StopChrono(&chrono, &dStopAgain), RESULT_SUCCESS);
    EXPECT_EQ(capture.Take(), "");
    EXPECT_EQ(dRead, dStopped);
    EXPECT_EQ(dStopAgain, dStopped);
}

// Every call with a null record or result fails without touching anything
// and says so on standard error; the running record shows that nothing was
// read into it or changed.
TEST_F(ChronoFailure, NullPointersFailWithAReport)
{
    Chrono chrono;
    ASSERT_EQ(StartChrono(&chrono), RESULT_SUCCESS);
    const Chrono before = chrono;
    double dDuration = -123.0;
    struct Case
    {
        const char* szName;
        const char* szFunction;
        int (*pfnCall)(Chrono*, double*);
        Chrono* pChrono;
        double* pDuration;
        // False for StartChrono, whose report carries no address. With a null record the other
        // functions must print "(pChrono=0x0)".
        bool bWithAddress;
    };
    // StartChrono takes the record alone, so a lambda without captures, which converts to a plain
    // function pointer, gives it the common signature and drops the second argument.
    const Case cases[] = {
        {"start, no record", "StartChrono", [](Chrono* p, double*) { return StartChrono(p); },
         nullptr, nullptr, false},
        {"read, no record", "GetTimeElapsedChrono", GetTimeElapsedChrono, nullptr, &dDuration,
         true},
        {"read, no result", "GetTimeElapsedChrono", GetTimeElapsedChrono, &chrono, nullptr, true},
        {"stop, no record", "StopChrono", StopChrono, nullptr, &dDuration, true},
        {"stop, no result", "StopChrono", StopChrono, &chrono, nullptr, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.szName);
        std::string strBefore = GetTimestamp();
        StderrCapture capture;
        int nResult = c.pfnCall(c.pChrono, c.pDuration);
        std::string strOutput = capture.Take();
        std::string strAfter = GetTimestamp();

        EXPECT_EQ(nResult, RESULT_FAILURE);
        // A fixed text, the same on each system, and not the system's text for the last error.
        ExpectReport(strOutput, c.szFunction, strBefore, strAfter, "The parameter is incorrect. ",
                     c.bWithAddress, c.pChrono);
        EXPECT_TRUE(SameRecord(chrono, before));
        EXPECT_EQ(dDuration, -123.0);
    }
}

} // namespace
