// The chronometer: readings while running and stopped, restarts, and the
// reports of failed counter reads.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "OSMisc.h"

#ifndef _WIN32
#include <unistd.h>

#include "platform/posix/Kernel32PosixTesting.h"
#endif

namespace
{

// Runs real chronometers through start, read and stop, and checks the durations as well as the
// record, by comparing it with a copy taken before the calls. On POSIX, the failure tests arm a
// switch that makes the frequency or counter read fail with a chosen error number. They send
// standard error to a temporary file around the call, disarm the switch and compare the report
// with a line built here. The switch is shared by the whole process, so it has to be cleared
// before anything else uses a chronometer. On Windows a single skipped test stands in for them.
void SleepSeconds(double dSeconds)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(dSeconds));
}

// Compares field by field, as memcmp would also compare any padding, which a copy need not
// preserve.
bool SameRecord(const Chrono& a, const Chrono& b)
{
    return a.StartCount == b.StartCount && a.StopCount == b.StopCount &&
           a.AccumulatedCount == b.AccumulatedCount && a.Frequency == b.Frequency &&
           a.bStopped == b.bStopped;
}

TEST(Chrono, StartResetsTheRecord)
{
    Chrono chrono;
    // Fills every field with a nonzero pattern, so the zeros found below can only come from
    // StartChrono.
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
    double dPrevious = 0.0;
    for (int i = 0; i < 10000; i++)
    {
        // A call that reports success without storing a duration leaves -1, which fails the
        // comparison with dPrevious even on the first read.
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

// The durations are compared exactly, without a tolerance: a stopped record no longer changes, so
// the same calculation on the same counts must give the same double.
TEST(Chrono, StoppedChronoGivesTheSameValueOnEveryLaterReadAndStop)
{
    Chrono chrono;
    ASSERT_EQ(StartChrono(&chrono), RESULT_SUCCESS);
    SleepSeconds(0.05);
    double dStopped = -1.0;
    ASSERT_EQ(StopChrono(&chrono, &dStopped), RESULT_SUCCESS);
    EXPECT_EQ(chrono.bStopped, 1);
    EXPECT_GE(dStopped, 0.04);
    const Chrono stopped = chrono;

    // Time passes after the stop, so a chronometer that went on counting would now read about 0.1
    // instead of 0.05.
    SleepSeconds(0.05);
    for (int i = 0; i < 3; i++)
    {
        double dRead = -1.0;
        double dStopAgain = -1.0;
        ASSERT_EQ(GetTimeElapsedChrono(&chrono, &dRead), RESULT_SUCCESS);
        ASSERT_EQ(StopChrono(&chrono, &dStopAgain), RESULT_SUCCESS);
        EXPECT_EQ(dRead, dStopped);
        EXPECT_EQ(dStopAgain, dStopped);
    }
    EXPECT_TRUE(SameRecord(chrono, stopped));
}

// The first run lasts about 0.2 seconds and the second is read at once. If the restart kept the
// earlier time, the second reading could not be below the first.
TEST(Chrono, RestartBeginsAgainFromZero)
{
    Chrono chrono;
    ASSERT_EQ(StartChrono(&chrono), RESULT_SUCCESS);
    SleepSeconds(0.2);
    double dFirstRun = -1.0;
    ASSERT_EQ(StopChrono(&chrono, &dFirstRun), RESULT_SUCCESS);

    ASSERT_EQ(StartChrono(&chrono), RESULT_SUCCESS);
    EXPECT_EQ(chrono.StopCount, 0);
    EXPECT_EQ(chrono.AccumulatedCount, 0);
    EXPECT_EQ(chrono.bStopped, 0);
    double dSecondRun = -1.0;
    ASSERT_EQ(GetTimeElapsedChrono(&chrono, &dSecondRun), RESULT_SUCCESS);
    EXPECT_GE(dSecondRun, 0.0);
    EXPECT_LT(dSecondRun, dFirstRun);
}

#ifndef _WIN32

// Lower-case hexadecimal with 0x, worked out here digit by digit.
std::string AddressText(const void* p)
{
    uintptr_t uValue = reinterpret_cast<uintptr_t>(p);
    std::string strDigits;
    // The loop body runs at least once, so a null pointer gives "0x0". Digits come out lowest
    // first and go in at the front: 47 gives 'f', then '2', hence "0x2f".
    do
    {
        strDigits.insert(strDigits.begin(), "0123456789abcdef"[uValue % 16]);
        uValue /= 16;
    } while (uValue != 0);
    return "0x" + strDigits;
}

// Collects what is written to standard error between construction and Take().
class StderrCapture
{
  public:
    StderrCapture()
    {
        // Text still buffered from before belongs to the old standard error and must leave before
        // the descriptor is switched.
        fflush(stderr);
        m_pFile = tmpfile();
        m_fdSaved = dup(STDERR_FILENO);
        // Redirects the descriptor itself, so output that bypasses the stderr stream is caught
        // too.
        dup2(fileno(m_pFile), STDERR_FILENO);
    }
    // Puts standard error back even when a test leaves early without calling Take().
    ~StderrCapture()
    {
        Restore();
        fclose(m_pFile);
    }
    // Ends the capture before reading, so whatever is written afterwards reaches the real standard
    // error again.
    std::string Take()
    {
        Restore();
        std::string strText;
        // The redirected descriptor shares its file position with this stream, which therefore
        // stands at the end of the captured text.
        rewind(m_pFile);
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
        // Take() and the destructor both come here; -1 marks the descriptor as already restored,
        // so the second call does nothing.
        if (m_fdSaved >= 0)
        {
            // Must come before the switch back, or text still buffered would miss the temporary
            // file.
            fflush(stderr);
            dup2(m_fdSaved, STDERR_FILENO);
            close(m_fdSaved);
            m_fdSaved = -1;
        }
    }
    FILE* m_pFile;
    int m_fdSaved;
};

class ChronoFailure : public ::testing::Test
{
  protected:
    // Clears both switches even when a failed ASSERT skipped the clearing in the test, so the next
    // test starts with working counters.
    void TearDown() override
    {
        Kernel32PosixFailFrequency(0);
        Kernel32PosixFailCounter(0);
    }

    // A stopped record, so that a failed call that wrongly resets it shows.
    static Chrono StoppedRecord()
    {
        Chrono chrono;
        double dIgnored;
        // EXPECT rather than ASSERT, as ASSERT returns without a value and cannot be used in a
        // function that returns one.
        EXPECT_EQ(StartChrono(&chrono), RESULT_SUCCESS);
        EXPECT_EQ(StopChrono(&chrono, &dIgnored), RESULT_SUCCESS);
        return chrono;
    }

    // Checks the one line on standard error: the timestamp taken during the
    // call, the error text and the record's address where the function gives it.
    static void ExpectReport(const std::string& strLine, const char* szFunction,
                             const std::string& strBefore, const std::string& strAfter, int nErrno,
                             const Chrono* pChrono)
    {
        std::string strHead = std::string(szFunction) + " error (";
        ASSERT_EQ(strLine.compare(0, strHead.size(), strHead), 0) << strLine;
        // Makes sure that 19 characters follow the head, so substr gives a full timestamp.
        ASSERT_GE(strLine.size(), strHead.size() + 19) << strLine;
        std::string strTimestamp = strLine.substr(strHead.size(), 19);
        // Same-width timestamps sort as the times they tell.
        EXPECT_GE(strTimestamp, strBefore);
        EXPECT_LE(strTimestamp, strAfter);
        std::string strExpected = strHead + strTimestamp + ") : " + strerror(nErrno) + ". ";
        if (pChrono != nullptr)
        {
            strExpected += "(pChrono=" + AddressText(pChrono) + ")";
        }
        // Comparing the whole text also rejects a second line or anything else written during the
        // call.
        EXPECT_EQ(strLine, strExpected + "\n");
    }
};

TEST_F(ChronoFailure, StartReportsAFailedFrequencyOrCounterRead)
{
    struct Case
    {
        const char* szName;
        // The switch that makes this case's read fail with the error number given; 0 turns it off.
        void (*pfnFail)(int);
        int nErrno;
    };
    const Case cases[] = {
        {"frequency", Kernel32PosixFailFrequency, EINVAL},
        {"counter", Kernel32PosixFailCounter, EIO},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.szName);
        // Made before the switch is armed, as starting and stopping need a working counter.
        Chrono chrono = StoppedRecord();
        const Chrono before = chrono;
        c.pfnFail(c.nErrno);
        // The two timestamps enclose the call, so the one in the report must lie between them,
        // ends included.
        std::string strBefore = GetTimestamp();
        StderrCapture capture;
        int nResult = StartChrono(&chrono);
        std::string strOutput = capture.Take();
        std::string strAfter = GetTimestamp();
        c.pfnFail(0);

        EXPECT_EQ(nResult, RESULT_FAILURE);
        ExpectReport(strOutput, "StartChrono", strBefore, strAfter, c.nErrno, nullptr);
        EXPECT_EQ(chrono.StartCount, before.StartCount);
        EXPECT_EQ(chrono.StopCount, before.StopCount);
        EXPECT_EQ(chrono.AccumulatedCount, before.AccumulatedCount);
        // The record came in stopped; 0 here would mean that the failed start had begun a new run.
        EXPECT_EQ(chrono.bStopped, 1);
    }
}

TEST_F(ChronoFailure, ReadAndStopReportAFailedCounterReadAndChangeNothing)
{
    struct Case
    {
        // Also the name that the report must begin with.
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
        // The record has to be running: a stopped one is answered without reading the counter, and
        // nothing would fail.
        ASSERT_EQ(StartChrono(&chrono), RESULT_SUCCESS);
        const Chrono before = chrono;
        // A value no measurement gives, to show that a failed call leaves the caller's duration
        // alone.
        double dDuration = -123.0;
        Kernel32PosixFailCounter(EIO);
        std::string strBefore = GetTimestamp();
        StderrCapture capture;
        int nResult = c.pfnCall(&chrono, &dDuration);
        std::string strOutput = capture.Take();
        std::string strAfter = GetTimestamp();
        Kernel32PosixFailCounter(0);

        EXPECT_EQ(nResult, RESULT_FAILURE);
        ExpectReport(strOutput, c.szName, strBefore, strAfter, EIO, &chrono);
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
    // StoppedRecord() drops its duration, so a repeated stop fetches it while the counter still
    // works.
    ASSERT_EQ(StopChrono(&chrono, &dStopped), RESULT_SUCCESS);
    // From here on any counter read would fail and be reported, so success and an empty capture
    // show that none took place.
    Kernel32PosixFailCounter(EIO);
    StderrCapture capture;
    double dRead = -1.0;
    double dStopAgain = -1.0;
    EXPECT_EQ(GetTimeElapsedChrono(&chrono, &dRead), RESULT_SUCCESS);
    EXPECT_EQ(StopChrono(&chrono, &dStopAgain), RESULT_SUCCESS);
    EXPECT_EQ(capture.Take(), "");
    EXPECT_EQ(dRead, dStopped);
    EXPECT_EQ(dStopAgain, dStopped);
}

#else

// Keeps the gap visible in the results on Windows, where the tests above are not built.
TEST(ChronoFailure, NeedsTheCounterFailureSwitch)
{
    GTEST_SKIP() << "kernel32's counter cannot be made to fail; the failure reports are "
                    "checked on POSIX, where the platform layer has a test-only failure switch";
}

#endif

} // namespace
