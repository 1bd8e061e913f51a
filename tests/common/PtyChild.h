// A child process whose controlling terminal is a pseudo-terminal that the
// test types into. The child runs a list of key-wait calls and sends back what
// each returned, how long it took and whether the terminal's settings after it
// equal those before it. Every wait of the parent is bounded: a child that does
// not finish in time is killed and the test fails.
#ifndef TESTS_KEYWAIT_PTYCHILD_H
#define TESTS_KEYWAIT_PTYCHILD_H

#include <string>

#include <sys/types.h>
#include <termios.h>

struct KeyCall
{
    const char* szName;
    char (*pfnCall)(void);
};

const int cKeyCallsMax = 8;

struct KeyCallResult
{
    char cKey;
    int bSettingsKept;
    long long msElapsed;
};

struct ChildReport
{
    int bSetupDone;
    int cCalls;
    KeyCallResult aResults[cKeyCallsMax];
    int nAfterCalls;
};

struct ChildPlan
{
    const KeyCall* aCalls;
    int cCalls;
    // A child in a session of its own with no terminal at all.
    bool bNoTerminal;
    // When set, standard input is a file with this text instead of the terminal.
    const char* szStdinText;
    // Runs in the child before the calls, given the terminal; false fails the setup.
    bool (*pfnBeforeCalls)(int fdTerminal);
    // Runs in the child after the calls; its result goes to nAfterCalls.
    int (*pfnAfterCalls)(int fdTerminal);
    // The calls run as a shell runs a job: in a process group of their own in
    // the terminal's foreground, with the session's leader waiting behind, so
    // that CTRL+Z can stop them (a session leader's own group is orphaned, and
    // the system drops stop signals to an orphaned group).
    bool bAsJob;
};

// What the parent types: szFirst once at the start, then szRepeat every
// msEvery milliseconds until the child has reported (either may be null).
struct TypingPlan
{
    const char* szFirst;
    const char* szRepeat;
    int msEvery;
};

struct PtyChild
{
    pid_t pid;
    int fdMaster;
    int fdSlave; // the parent's own view of the terminal's settings
    int fdReport;
    int fdOutput;
};

// pTiosStart: the terminal's settings before the child starts; null keeps the
// pseudo-terminal's defaults.
bool StartPtyChild(const ChildPlan* pPlan, const struct termios* pTiosStart, PtyChild* pChild);
bool TypeUntilReport(PtyChild* pChild, const TypingPlan* pTyping, ChildReport* pReport);
void TypeKeys(PtyChild* pChild, const char* szKeys);
// Waits until the child's terminal is in key-by-key input, i.e. a wait runs.
bool WaitForKeyInput(PtyChild* pChild);
// The terminal's foreground process group: the job of a plan run bAsJob.
pid_t ForegroundGroup(PtyChild* pChild);
// Waits until process pid is stopped.
bool WaitUntilStopped(pid_t pid);
// The child's wait status; a child still running after the limit is killed.
int FinishPtyChild(PtyChild* pChild);
// Everything the child wrote to standard output; call after FinishPtyChild.
std::string TakeOutput(PtyChild* pChild);
void ClosePtyChild(PtyChild* pChild);

bool SameSettings(const struct termios* pA, const struct termios* pB);

#endif // TESTS_KEYWAIT_PTYCHILD_H
