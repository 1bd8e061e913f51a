// The steps of a key wait over a console played by the test through the
// platform's console table: the order of the calls, what ends a wait, and
// the time each pass may still wait. Runs the same on every system.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CaseNames.h"
#include "OSMisc.h"
#include "PlatformCallScope.h"
#include "platform/Platform.h"

using namespace ossupport::platform;

namespace
{

struct ScriptedRead
{
    PlatformReadResult result;
    char cKey;
};

// What the played console does: one entry per read, in turn, and one result
// for every wait. The log gets a letter for each call: O open, K key mode,
// D discard, W wait, R read, S restore, C close.
struct FakeConsole
{
    bool bOpens;
    PlatformWaitResult waitResult;
    std::vector<ScriptedRead> reads;
    size_t iNextRead;
    std::string strLog;
    std::vector<int32_t> amsWaits;
};

FakeConsole g_fake;
int g_iConsoleObject; // only its address is used

PlatformConsole* FakeOpen(void)
{
    g_fake.strLog += 'O';
    return g_fake.bOpens ? reinterpret_cast<PlatformConsole*>(&g_iConsoleObject) : nullptr;
}

void FakeEnterKeyMode(PlatformConsole*)
{
    g_fake.strLog += 'K';
}

void FakeDiscard(PlatformConsole*)
{
    g_fake.strLog += 'D';
}

PlatformWaitResult FakeWait(PlatformConsole*, int32_t msTimeout)
{
    g_fake.strLog += 'W';
    g_fake.amsWaits.push_back(msTimeout);
    return g_fake.waitResult;
}

// A script that runs out fails the read, so that no test can block.
PlatformReadResult FakeRead(PlatformConsole*, char* pcKey)
{
    g_fake.strLog += 'R';
    if (g_fake.iNextRead >= g_fake.reads.size())
    {
        return PLATFORM_READ_FAILED;
    }
    const ScriptedRead& read = g_fake.reads[g_fake.iNextRead++];
    *pcKey = read.cKey;
    return read.result;
}

void FakeRestore(PlatformConsole*)
{
    g_fake.strLog += 'S';
}

void FakeClose(PlatformConsole*)
{
    g_fake.strLog += 'C';
}

const PlatformConsoleCalls fakeCalls = {FakeOpen, FakeEnterKeyMode, FakeDiscard, FakeWait,
                                        FakeRead, FakeRestore,      FakeClose};

struct StepCase
{
    const char* szName;
    char (*pfnCall)(void);
    int32_t msTimeout; // the time-out the call was given; 0 for untimed calls
    bool bOpens;
    PlatformWaitResult waitResult;
    std::vector<ScriptedRead> reads;
    char cExpected;
    const char* szLog;
};

std::string CaseName(const StepCase& c)
{
    return c.szName;
}

void PrintTo(const StepCase& c, std::ostream* pOut)
{
    *pOut << c.szName;
}

const ScriptedRead OTHER = {PLATFORM_READ_OTHER, 0};
const ScriptedRead FAILED = {PLATFORM_READ_FAILED, 0};

ScriptedRead Key(char cKey)
{
    return {PLATFORM_READ_KEY, cKey};
}

char WaitKeyTimeout10s(void)
{
    return WaitKeyTimeout(10000);
}

char WaitKeyTimeoutNone(void)
{
    return WaitKeyTimeout(0);
}

const StepCase aStepCases[] = {
    {"Untimed_OtherEventsDropped",
     WaitKey,
     0,
     true,
     PLATFORM_INPUT_PENDING,
     {OTHER, OTHER, Key('x')},
     'x',
     "OKDRRRSC"},
    {"Untimed_KeyWithoutCharacter",
     WaitKey,
     0,
     true,
     PLATFORM_INPUT_PENDING,
     {Key(0)},
     0,
     "OKDRSC"},
    {"Untimed_FailedReadEndsTheWait",
     WaitKey,
     0,
     true,
     PLATFORM_INPUT_PENDING,
     {FAILED},
     0,
     "OKDRSC"},
    {"Timed_OtherEventsDropped",
     WaitKeyTimeout10s,
     10000,
     true,
     PLATFORM_INPUT_PENDING,
     {OTHER, Key('y')},
     'y',
     "OKDWRWRSC"},
    {"Timed_FailedReadEndsTheWait",
     WaitKeyTimeout10s,
     10000,
     true,
     PLATFORM_INPUT_PENDING,
     {FAILED, Key('y')},
     0,
     "OKDWRSC"},
    {"Timed_FailedWaitEndsTheWait",
     WaitKeyTimeout10s,
     10000,
     true,
     PLATFORM_INPUT_FAILED,
     {Key('y')},
     0,
     "OKDWSC"},
    {"Timed_NoTimeMeansNoWait",
     WaitKeyTimeoutNone,
     0,
     true,
     PLATFORM_INPUT_PENDING,
     {Key('y')},
     0,
     "OKDSC"},
    {"NoConsole_Untimed", WaitKey, 0, false, PLATFORM_INPUT_PENDING, {Key('x')}, 0, "O"},
    {"NoConsole_Timed",
     WaitKeyTimeout10s,
     10000,
     false,
     PLATFORM_INPUT_PENDING,
     {Key('x')},
     0,
     "O"},
};

class KeyWaitSteps : public ::testing::TestWithParam<StepCase>
{
  protected:
    void SetUp() override
    {
        m_calls.SetGroup(fakeCalls);
    }

    PlatformCallScope m_calls;
};

TEST_P(KeyWaitSteps, CallTheConsoleInOrderAndEndAsItAnswers)
{
    const StepCase& c = GetParam();
    g_fake = FakeConsole{c.bOpens, c.waitResult, c.reads, 0, "", {}};

    EXPECT_EQ(c.pfnCall(), c.cExpected);
    EXPECT_EQ(g_fake.strLog, c.szLog);
    for (int32_t msWait : g_fake.amsWaits)
    {
        EXPECT_GT(msWait, 0);
        EXPECT_LE(msWait, c.msTimeout);
    }
}

INSTANTIATE_TEST_SUITE_P(PlayedConsole, KeyWaitSteps, ::testing::ValuesIn(aStepCases),
                         CaseNameGenerator());

// Waits that keep timing out early: each pass waits only what is left of the
// whole time-out, and the call gives up once it is used up.
TEST(KeyWaitStepsTimeout, EveryPassWaitsWhatIsLeftUntilTheTimeIsUp)
{
    char cKey;
    {
        PlatformCallScope calls;
        calls.SetGroup(fakeCalls);
        g_fake = FakeConsole{true, PLATFORM_INPUT_TIMEOUT, {}, 0, "", {}};
        cKey = WaitKeyTimeout(30);
    }

    EXPECT_EQ(cKey, 0);
    ASSERT_FALSE(g_fake.amsWaits.empty());
    EXPECT_LE(g_fake.amsWaits.front(), 30);
    for (size_t i = 1; i < g_fake.amsWaits.size(); i++)
    {
        EXPECT_LE(g_fake.amsWaits[i], g_fake.amsWaits[i - 1]) << "pass " << i;
        EXPECT_GT(g_fake.amsWaits[i], 0) << "pass " << i;
    }
    EXPECT_EQ(g_fake.strLog.front(), 'O');
    EXPECT_EQ(g_fake.strLog.substr(g_fake.strLog.size() - 2), "SC");
    EXPECT_EQ(g_fake.strLog.find('R'), std::string::npos);
}

} // namespace
