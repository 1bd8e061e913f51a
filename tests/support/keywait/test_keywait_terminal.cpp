// Key waits driven through a pseudo-terminal: the test types, a child process
// waits, and the child's report says what each call returned.
#include <gtest/gtest.h>

#ifdef _WIN32

// A skipped test puts the reason in the Windows report, where the program would otherwise hold no
// tests.
TEST(KeyWaitOnTerminal, NeedsPseudoTerminals)
{
    GTEST_SKIP() << "pseudo-terminals are POSIX only; a Windows console cannot be "
                    "typed into from a test here";
}

#else

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "OSMisc.h"
#include "PtyChild.h"

namespace
{

// Compared with the child's whole output, so the trailing space matters.
const std::string sPrompt = "Press any key to continue . . . ";

// Opens a new pseudo-terminal just to read the settings it starts with, and closes it again. If a
// step fails, the result is all zeros.
struct termios DefaultSettings(void)
{
    struct termios tios;
    memset(&tios, 0, sizeof(tios));
    // O_NOCTTY keeps the test process from taking this terminal as its controlling one.
    int fdMaster = posix_openpt(O_RDWR | O_NOCTTY);
    char szSlave[128];
    // The slave side can be opened only after grantpt and unlockpt, so the chain stops at the
    // first failure.
    if (fdMaster != -1 && grantpt(fdMaster) == 0 && unlockpt(fdMaster) == 0 &&
        ptsname_r(fdMaster, szSlave, sizeof(szSlave)) == 0)
    {
        int fdSlave = open(szSlave, O_RDWR | O_NOCTTY);
        if (fdSlave != -1)
        {
            tcgetattr(fdSlave, &tios);
            close(fdSlave);
        }
    }
    if (fdMaster != -1)
    {
        close(fdMaster);
    }
    return tios;
}

// Line input without echo, odd erase and timing characters, no flow control:
// settings that only a complete restore gives back, not one built from the
// mode bits or from usual defaults.
struct termios UnusualSettings(void)
{
    struct termios tios = DefaultSettings();
    tios.c_lflag |= ICANON | ISIG;
    tios.c_lflag &= ~(ECHO | ECHOE | ECHOK);
    tios.c_iflag &= ~(IXON | IXOFF);
    tios.c_cc[VERASE] = 0x08;
    // VMIN and VTIME have no effect on reads while ICANON is set, so these values matter only as
    // something to be restored.
    tios.c_cc[VMIN] = 3;
    tios.c_cc[VTIME] = 7;
    return tios;
}

// Key-by-key input as a full-screen program leaves it, so that bytes left
// unread after a call can be counted.
struct termios KeyByKeySettings(void)
{
    struct termios tios = DefaultSettings();
    tios.c_lflag |= ISIG;
    // With ICANON on, an unfinished line would not be counted as readable input.
    tios.c_lflag &= ~(ICANON | ECHO);
    // One byte is enough to complete a read, and no timer runs.
    tios.c_cc[VMIN] = 1;
    tios.c_cc[VTIME] = 0;
    return tios;
}

// Gives the void function the signature the call tables need. The 0 is fixed here and says nothing
// about the key typed.
char CallPauseWithPrompt(void)
{
    PauseWithPrompt();
    return 0;
}

struct ChildOutcome
{
    // Also true when no action during the wait was asked for; it then says only that the child
    // started.
    bool bWaiting;
    bool bReported;
    ChildReport report;
    // The raw wait status, to be taken apart with the W... macros, or -1 if the child never
    // started.
    int nStatus;
    std::string sOutput;
};

// Starts the child; once its wait runs (when pfnDuringWait is given) does that
// to it; then types as planned until the child reports.
ChildOutcome RunChild(const ChildPlan& plan, const struct termios* pTios, const TypingPlan& typing,
                      void (*pfnDuringWait)(PtyChild*) = nullptr)
{
    // Failures are recorded in the outcome instead of asserted, because a fatal assertion cannot
    // be used in a function that returns a value. This way ClosePtyChild is reached on every path.
    ChildOutcome outcome;
    PtyChild child;
    bool bStarted = StartPtyChild(&plan, pTios, &child);
    // WaitForKeyInput is skipped when there is nothing to do during the wait, so such a child may
    // already be done with its calls.
    outcome.bWaiting = bStarted && (pfnDuringWait == nullptr || WaitForKeyInput(&child));
    if (outcome.bWaiting && pfnDuringWait != nullptr)
    {
        pfnDuringWait(&child);
    }
    outcome.bReported = bStarted && TypeUntilReport(&child, &typing, &outcome.report);
    // The child is finished before its output is taken, and both come before the close.
    outcome.nStatus = bStarted ? FinishPtyChild(&child) : -1;
    outcome.sOutput = bStarted ? TakeOutput(&child) : std::string();
    ClosePtyChild(&child);
    return outcome;
}

// A failed ASSERT here leaves only this helper; the calling test goes on to its own checks. The
// order puts the earliest cause first: no key input, then no report, then a bad exit.
void ExpectCleanExit(const ChildOutcome& outcome)
{
    ASSERT_TRUE(outcome.bWaiting) << "the child never switched the terminal to key input";
    ASSERT_TRUE(outcome.bReported) << "the child sent no report";
    EXPECT_TRUE(outcome.report.bSetupDone);
    EXPECT_TRUE(WIFEXITED(outcome.nStatus) && WEXITSTATUS(outcome.nStatus) == 0)
        << "wait status " << outcome.nStatus;
}

// --- a key typed during the wait ends it, for every function ----------------

struct WaitCase
{
    const char* szName;
    char (*pfnCall)(void);
    bool bPrompts;
    char cExpected;
};

void PrintTo(const WaitCase& aCase, std::ostream* pOut)
{
    *pOut << aCase.szName;
}

// The timed calls get ten seconds and must return 'k', so a wait that ran out and gave 0 fails.
// PauseWithPrompt returns no key, hence its 0.
const WaitCase aWaitCases[] = {
    {"WaitKeyWithPromptTimeout", [] { return WaitKeyWithPromptTimeout(10000); }, true, 'k'},
    {"WaitKeyTimeout", [] { return WaitKeyTimeout(10000); }, false, 'k'},
    {"WaitKeyWithPrompt", WaitKeyWithPrompt, true, 'k'},
    {"WaitKey", WaitKey, false, 'k'},
    {"PauseWithPrompt", CallPauseWithPrompt, true, 0},
};

struct SettingsCase
{
    const char* szName;
    // A function rather than a value, so that the terminal is opened when the test runs and not
    // while the tables are set up.
    struct termios (*pfnSettings)(void);
};

void PrintTo(const SettingsCase& aCase, std::ostream* pOut)
{
    *pOut << aCase.szName;
}

const SettingsCase aSettingsCases[] = {
    {"DefaultSettings", DefaultSettings},
    {"UnusualSettings", UnusualSettings},
};

// Combine pairs every function with every settings case: 5 times 2 gives 10 tests.
class TypedKey : public ::testing::TestWithParam<std::tuple<WaitCase, SettingsCase>>
{
};

TEST_P(TypedKey, EndsTheWaitAndLeavesTheSettingsAsFound)
{
    const WaitCase& wait = std::get<0>(GetParam());
    struct termios tiosStart = std::get<1>(GetParam()).pfnSettings();
    KeyCall call = {wait.szName, wait.pfnCall};
    ChildPlan plan = {&call, 1, false, nullptr, nullptr, nullptr, false};
    // Typed over and over: presses before the flush are dropped, a later one counts.
    TypingPlan typing = {nullptr, "k", 100};

    ChildOutcome outcome = RunChild(plan, &tiosStart, typing);

    ExpectCleanExit(outcome);
    EXPECT_EQ(outcome.report.aResults[0].cKey, wait.cExpected);
    EXPECT_TRUE(outcome.report.aResults[0].bSettingsKept);
    // The comparison is exact, so a prompt printed twice, or any output from a function without a
    // prompt, fails too.
    EXPECT_EQ(outcome.sOutput, wait.bPrompts ? sPrompt + "\n" : std::string());
}

// Gives names such as "WaitKey_UnusualSettings"; googletest wants them unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    EveryFunction, TypedKey,
    ::testing::Combine(::testing::ValuesIn(aWaitCases), ::testing::ValuesIn(aSettingsCases)),
    [](const ::testing::TestParamInfo<TypedKey::ParamType>& info)
    { return std::string(std::get<0>(info.param).szName) + "_" + std::get<1>(info.param).szName; });

// --- input typed before the call -------------------------------------------

bool WaitForPendingLine(int fdTerminal)
{
    // In line mode a terminal becomes readable only once a line is complete, which is why the
    // early input ends in "\n". The ten seconds keep a child whose input never comes from hanging.
    struct pollfd pfd = {fdTerminal, POLLIN, 0};
    return poll(&pfd, 1, 10000) == 1;
}

TEST(KeyWaitOnTerminal, DiscardsKeysTypedBeforeTheCall)
{
    KeyCall call = {"WaitKeyTimeout", [] { return WaitKeyTimeout(10000); }};
    ChildPlan plan = {&call, 1, false, nullptr, WaitForPendingLine, nullptr, false};
    // "a\n" is waiting unread when the call starts; only the later 'b' may end it.
    TypingPlan typing = {"a\n", "b", 100};

    ChildOutcome outcome = RunChild(plan, nullptr, typing);

    ExpectCleanExit(outcome);
    // An 'a' here would mean that old input was taken, and a 0 that the wait ran out.
    EXPECT_EQ(outcome.report.aResults[0].cKey, 'b');
}

// --- time-outs -------------------------------------------------------------

struct TimeoutCase
{
    const char* szName;
    char (*pfnCall)(void);
    bool bPrompts;
};

void PrintTo(const TimeoutCase& aCase, std::ostream* pOut)
{
    *pOut << aCase.szName;
}

// INT32_MIN is the value most likely to go wrong in time arithmetic: negated, or taken as
// unsigned, it would not act as a time already past.
const TimeoutCase aNoTimeCases[] = {
    {"WithPrompt_0", [] { return WaitKeyWithPromptTimeout(0); }, true},
    {"WithPrompt_Minus1", [] { return WaitKeyWithPromptTimeout(-1); }, true},
    {"WithPrompt_Min", [] { return WaitKeyWithPromptTimeout(INT32_MIN); }, true},
    {"Plain_0", [] { return WaitKeyTimeout(0); }, false},
    {"Plain_Minus1", [] { return WaitKeyTimeout(-1); }, false},
};

class NoTimeLeft : public ::testing::TestWithParam<TimeoutCase>
{
};

TEST_P(NoTimeLeft, ReturnsZeroAtOnceEvenWithKeysComing)
{
    KeyCall call = {GetParam().szName, GetParam().pfnCall};
    ChildPlan plan = {&call, 1, false, nullptr, nullptr, nullptr, false};
    // Keys come before the call and keep coming at a short spacing, so the 0 cannot be put down to
    // a lack of input.
    TypingPlan typing = {"k", "k", 20};

    ChildOutcome outcome = RunChild(plan, nullptr, typing);

    ExpectCleanExit(outcome);
    EXPECT_EQ(outcome.report.aResults[0].cKey, 0);
    EXPECT_LT(outcome.report.aResults[0].msElapsed, 2000);
    EXPECT_TRUE(outcome.report.aResults[0].bSettingsKept);
    EXPECT_EQ(outcome.sOutput, GetParam().bPrompts ? sPrompt + "\n" : std::string());
}

INSTANTIATE_TEST_SUITE_P(ZeroAndNegative, NoTimeLeft, ::testing::ValuesIn(aNoTimeCases),
                         [](const ::testing::TestParamInfo<TimeoutCase>& info)
                         { return std::string(info.param.szName); });

const TimeoutCase aQuietCases[] = {
    {"WithPrompt", [] { return WaitKeyWithPromptTimeout(300); }, true},
    {"Plain", [] { return WaitKeyTimeout(300); }, false},
};

class NoKeyTyped : public ::testing::TestWithParam<TimeoutCase>
{
};

TEST_P(NoKeyTyped, ReturnsZeroOnceTheTimeIsUp)
{
    KeyCall call = {GetParam().szName, GetParam().pfnCall};
    ChildPlan plan = {&call, 1, false, nullptr, nullptr, nullptr, false};
    TypingPlan typing = {nullptr, nullptr, 100};

    ChildOutcome outcome = RunChild(plan, nullptr, typing);

    ExpectCleanExit(outcome);
    EXPECT_EQ(outcome.report.aResults[0].cKey, 0);
    // The lower bound is the time-out itself, so giving up early fails. The upper one is loose to
    // allow for a busy machine.
    EXPECT_GE(outcome.report.aResults[0].msElapsed, 300);
    EXPECT_LT(outcome.report.aResults[0].msElapsed, 10000);
    EXPECT_TRUE(outcome.report.aResults[0].bSettingsKept);
    EXPECT_EQ(outcome.sOutput, GetParam().bPrompts ? sPrompt + "\n" : std::string());
}

INSTANTIATE_TEST_SUITE_P(After300ms, NoKeyTyped, ::testing::ValuesIn(aQuietCases),
                         [](const ::testing::TestParamInfo<TimeoutCase>& info)
                         { return std::string(info.param.szName); });

// --- standard input redirected ---------------------------------------------

TEST(KeyWaitOnTerminal, ReadsTheTerminalWhenStandardInputIsAFile)
{
    // One child makes both calls in turn, which covers the timed and the untimed wait. The count
    // in the plan has to match this array.
    KeyCall aCalls[] = {
        {"WaitKeyTimeout", [] { return WaitKeyTimeout(10000); }},
        {"WaitKey", WaitKey},
    };
    // The file holds only 'z' and line ends, so a call that read standard input could not return
    // the 'k' expected below.
    ChildPlan plan = {aCalls, 2, false, "zzz\nzzz\n", nullptr, nullptr, false};
    TypingPlan typing = {nullptr, "k", 100};

    ChildOutcome outcome = RunChild(plan, nullptr, typing);

    ExpectCleanExit(outcome);
    EXPECT_EQ(outcome.report.aResults[0].cKey, 'k');
    EXPECT_EQ(outcome.report.aResults[1].cKey, 'k');
}

// --- escape sequences ------------------------------------------------------

int CountUnreadBytes(int fdTerminal)
{
    // Stays -1 if the ioctl fails, which the test tells apart from "nothing unread".
    int cbUnread = -1;
    ioctl(fdTerminal, FIONREAD, &cbUnread);
    return cbUnread;
}

struct EscapeCase
{
    const char* szName;
    const char* szKeys;
    char cExpected;
};

void PrintTo(const EscapeCase& aCase, std::ostream* pOut)
{
    *pOut << aCase.szName;
}

// A hex escape takes in every hex digit that follows it. 'x', '[' and 'O' are none, but a key such
// as ESC followed by 'a' would need its literal split in two. ALT+X must give 0, not 'x', while a
// lone ESC gives its own code, 27.
const EscapeCase aEscapeCases[] = {
    {"ArrowUp", "\x1b[A", 0}, {"CtrlArrowUp", "\x1b[1;5A", 0},
    {"F1", "\x1bOP", 0},      {"F5", "\x1b[15~", 0},
    {"AltX", "\x1bx", 0},     {"EscapeAlone", "\x1b", 27},
};

class EscapeKey : public ::testing::TestWithParam<EscapeCase>
{
};

TEST_P(EscapeKey, IsOneKeyWithItsCharacter)
{
    KeyCall call = {"WaitKeyTimeout", [] { return WaitKeyTimeout(10000); }};
    ChildPlan plan = {&call, 1, false, nullptr, nullptr, CountUnreadBytes, false};
    // Spaced well beyond the time an ESC waits for the rest of its sequence.
    TypingPlan typing = {nullptr, GetParam().szKeys, 400};
    // The child starts in key-by-key input, so that leftovers show up in the count after the call.
    struct termios tiosStart = KeyByKeySettings();

    ChildOutcome outcome = RunChild(plan, &tiosStart, typing);

    ExpectCleanExit(outcome);
    EXPECT_EQ(outcome.report.aResults[0].cKey, GetParam().cExpected);
    // Most cases expect 0, which a time-out returns as well; only the elapsed time, well under the
    // ten seconds given, shows that the key ended the wait.
    EXPECT_LT(outcome.report.aResults[0].msElapsed, 5000) << "ended by the time-out, not the key";
    // For "ArrowUp", a wait that took only the ESC would leave "[A", a count of 2.
    EXPECT_EQ(outcome.report.nAfterCalls, 0) << "part of the key left unread";
    EXPECT_TRUE(outcome.report.aResults[0].bSettingsKept);
}

INSTANTIATE_TEST_SUITE_P(FunctionAndArrowKeys, EscapeKey, ::testing::ValuesIn(aEscapeCases),
                         [](const ::testing::TestParamInfo<EscapeCase>& info)
                         { return std::string(info.param.szName); });

// --- signals during a wait -------------------------------------------------

struct SignalCase
{
    const char* szName;
    int nSignal;
    const char* szTyped; // the key typed on the terminal; null: sent with kill
};

void PrintTo(const SignalCase& aCase, std::ostream* pOut)
{
    *pOut << aCase.szName;
}

// The typed cases send the terminal's interrupt and quit characters, so the signal comes from the
// terminal itself; the others go straight to the child process.
const SignalCase aSignalCases[] = {
    {"CtrlC", SIGINT, "\x03"},
    {"CtrlBackslash", SIGQUIT, "\x1c"},
    {"SIGTERM", SIGTERM, nullptr},
    {"SIGHUP", SIGHUP, nullptr},
};

class SignalDuringWait : public ::testing::TestWithParam<SignalCase>
{
};

TEST_P(SignalDuringWait, EndsTheProcessWithTheSettingsBack)
{
    KeyCall call = {"WaitKey", WaitKey};
    ChildPlan plan = {&call, 1, false, nullptr, nullptr, nullptr, false};
    struct termios tiosStart = UnusualSettings();
    PtyChild child;
    ASSERT_TRUE(StartPtyChild(&plan, &tiosStart, &child));

    // The signal must not come before key input is on, or there would be no changed settings to
    // put back. The result is asserted only after the cleanup, because an ASSERT here would leave
    // the child and the terminal behind.
    bool bWaiting = WaitForKeyInput(&child);
    if (GetParam().szTyped != nullptr)
    {
        TypeKeys(&child, GetParam().szTyped);
    }
    else
    {
        kill(child.pid, GetParam().nSignal);
    }
    int nStatus = FinishPtyChild(&child);
    struct termios tiosAfter;
    // Read once the child has ended and while the test still holds the slave side open; after
    // ClosePtyChild it would be too late.
    int nGot = tcgetattr(child.fdSlave, &tiosAfter);
    ClosePtyChild(&child);

    ASSERT_TRUE(bWaiting) << "the child never switched the terminal to key input";
    // The process has to die of the signal itself. A handler that cleaned up and called exit would
    // show as a normal exit and fail here.
    ASSERT_TRUE(WIFSIGNALED(nStatus)) << "wait status " << nStatus;
    EXPECT_EQ(WTERMSIG(nStatus), GetParam().nSignal);
    ASSERT_EQ(nGot, 0);
    EXPECT_TRUE(SameSettings(&tiosAfter, &tiosStart));
}

INSTANTIATE_TEST_SUITE_P(Terminating, SignalDuringWait, ::testing::ValuesIn(aSignalCases),
                         [](const ::testing::TestParamInfo<SignalCase>& info)
                         { return std::string(info.param.szName); });

// --- stopped and continued during a wait -----------------------------------

TEST(KeyWaitOnTerminal, CtrlZStopsWithTheSettingsBackAndContinuingResumesKeyInput)
{
    KeyCall call = {"WaitKeyTimeout", [] { return WaitKeyTimeout(20000); }};
    ChildPlan plan = {&call, 1, false, nullptr, nullptr, nullptr, true};
    struct termios tiosStart = UnusualSettings();
    PtyChild child;
    ASSERT_TRUE(StartPtyChild(&plan, &tiosStart, &child));

    bool bWaiting = WaitForKeyInput(&child);
    // Asked for while the wait runs, since the terminal sends the CTRL+Z signal to its foreground
    // group.
    pid_t pgrpJob = ForegroundGroup(&child);
    TypeKeys(&child, "\x1a");
    // The settings may be read only once the job has stopped; any sooner, key input could still be
    // on.
    bool bStopped = pgrpJob > 0 && WaitUntilStopped(pgrpJob);
    struct termios tiosStopped;
    // Zeroed so that a failed tcgetattr compares as different from the start settings instead of
    // leaving stray values.
    memset(&tiosStopped, 0, sizeof(tiosStopped));
    tcgetattr(child.fdSlave, &tiosStopped);
    // The negated number addresses the whole group, so it has to be a real one: 0 would signal the
    // test's own group, and -1 would turn into process 1.
    if (pgrpJob > 0)
    {
        kill(-pgrpJob, SIGCONT);
    }
    // Continuing must switch key input on a second time; typing begins only after this check.
    bool bResumed = WaitForKeyInput(&child);
    // A lone 'k' ends the wait only if key-by-key input is back.
    TypingPlan typing = {nullptr, "k", 100};
    ChildReport report;
    bool bReported = TypeUntilReport(&child, &typing, &report);
    int nStatus = FinishPtyChild(&child);
    ClosePtyChild(&child);

    ASSERT_TRUE(bWaiting) << "the child never switched the terminal to key input";
    ASSERT_TRUE(bStopped) << "CTRL+Z did not stop the job";
    EXPECT_TRUE(SameSettings(&tiosStopped, &tiosStart)) << "stopped with key input on";
    EXPECT_TRUE(bResumed) << "key input not back after SIGCONT";
    ASSERT_TRUE(bReported) << "the child sent no report";
    EXPECT_EQ(report.aResults[0].cKey, 'k');
    EXPECT_TRUE(report.aResults[0].bSettingsKept);
    EXPECT_TRUE(WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0) << "wait status " << nStatus;
}

// --- the terminal hung up during a wait ------------------------------------

bool IgnoreHangUp(int)
{
    // Installed in the child before its call, so the hang-up cannot end the process by SIGHUP's
    // default action. The argument is there only to fit the plan's function type.
    return signal(SIGHUP, SIG_IGN) != SIG_ERR;
}

struct HangUpCase
{
    const char* szName;
    char (*pfnCall)(void);
};

void PrintTo(const HangUpCase& aCase, std::ostream* pOut)
{
    *pOut << aCase.szName;
}

const HangUpCase aHangUpCases[] = {
    {"WaitKeyTimeout", [] { return WaitKeyTimeout(20000); }},
    {"WaitKey", WaitKey},
};

class HangUpDuringWait : public ::testing::TestWithParam<HangUpCase>
{
};

// With SIGHUP ignored the process lives on; its wait must end rather than
// block or spin on a terminal that will never deliver a key.
void HangUp(PtyChild* pChild)
{
    // Closing the master side is what hangs up the terminal.
    close(pChild->fdMaster);
    // Marks the descriptor as gone, since the system may give the same number to another file.
    pChild->fdMaster = -1;
}

TEST_P(HangUpDuringWait, EndsTheWaitWithZero)
{
    KeyCall call = {GetParam().szName, GetParam().pfnCall};
    ChildPlan plan = {&call, 1, false, nullptr, IgnoreHangUp, nullptr, false};
    // Types nothing, as the master side is closed by then.
    TypingPlan typing = {nullptr, nullptr, 100};

    ChildOutcome outcome = RunChild(plan, nullptr, typing, HangUp);

    ExpectCleanExit(outcome);
    EXPECT_EQ(outcome.report.aResults[0].cKey, 0);
    // Well under the 20 seconds of the timed call, so a wait that merely ran out does not pass.
    EXPECT_LT(outcome.report.aResults[0].msElapsed, 10000);
}

INSTANTIATE_TEST_SUITE_P(IgnoredSignal, HangUpDuringWait, ::testing::ValuesIn(aHangUpCases),
                         [](const ::testing::TestParamInfo<HangUpCase>& info)
                         { return std::string(info.param.szName); });

// Written in a signal handler and read outside it, which is what volatile sig_atomic_t is for. The
// count that matters is the child's own; it reaches the test through the report.
volatile sig_atomic_t g_cInterrupts = 0;

void CountInterrupt(int)
{
    g_cInterrupts = g_cInterrupts + 1;
}

bool InstallInterruptCounter(int)
{
    struct sigaction sa;
    // Zeroed flags leave out SA_RESTART, so a call interrupted by this handler can fail with
    // EINTR, and the wait has to carry on from there.
    memset(&sa, 0, sizeof(sa));
    sa.sa_handler = CountInterrupt;
    sigemptyset(&sa.sa_mask);
    return sigaction(SIGINT, &sa, nullptr) == 0;
}

// The number of interrupts counted, or -1 when the counter is no longer the
// handler.
int InterruptsCountedByOwnHandler(int)
{
    struct sigaction sa;
    // Also catches a wait that puts a handler of its own in place for SIGINT and does not give the
    // program's one back.
    if (sigaction(SIGINT, nullptr, &sa) != 0 || sa.sa_handler != CountInterrupt)
    {
        return -1;
    }
    return g_cInterrupts;
}

// Fits the action RunChild performs during the wait, so the byte is typed only once key input is
// on.
void TypeCtrlC(PtyChild* pChild)
{
    TypeKeys(pChild, "\x03");
}

TEST(KeyWaitOnTerminal, CtrlCRunsTheProgramsOwnHandlerAndTheWaitGoesOn)
{
    KeyCall call = {"WaitKeyTimeout", [] { return WaitKeyTimeout(20000); }};
    ChildPlan plan = {
        &call, 1, false, nullptr, InstallInterruptCounter, InterruptsCountedByOwnHandler, false};
    struct termios tiosStart = UnusualSettings();
    // A lone 'k' ends the wait only if key-by-key input is back after the handler.
    TypingPlan typing = {nullptr, "k", 100};

    ChildOutcome outcome = RunChild(plan, &tiosStart, typing, TypeCtrlC);

    ExpectCleanExit(outcome);
    EXPECT_EQ(outcome.report.aResults[0].cKey, 'k');
    // Exactly one: 0 means the handler never ran, 2 that it ran twice for one key, and -1 that it
    // was no longer installed after the call.
    EXPECT_EQ(outcome.report.nAfterCalls, 1);
    EXPECT_TRUE(outcome.report.aResults[0].bSettingsKept);
}

} // namespace

#endif
