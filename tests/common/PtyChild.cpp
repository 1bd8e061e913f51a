/*
 * Runs key-wait calls in a forked child on a pseudo-terminal while the parent plays the user at
 * the keyboard. StartPtyChild opens the terminal and two pipes and forks; the child takes the
 * terminal over, makes the planned calls and writes one ChildReport as raw bytes to the report
 * pipe. Meanwhile the parent types into the master side, either with TypeUntilReport or step by
 * step with WaitForKeyInput and TypeKeys. FinishPtyChild then reaps the child, TakeOutput reads
 * what it printed, and ClosePtyChild releases what is left. The PtyChild struct carries all state
 * between these calls, with -1 marking a process or descriptor that is not held.
 */
#include "PtyChild.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

// Far beyond any wait the tests ask for, yet a hung child cannot stall the run.
const long long msReportLimit = 30000;
const long long msExitLimit = 10000;
const long long msKeyInputLimit = 10000;

// Reads the monotonic clock, so that a change of the system time cannot stretch or cut a deadline.
// Fractions are dropped: 2 s and 345678901 ns give 2345.
long long NowMilliseconds(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Splits the time for nanosleep: 1500 ms becomes 1 s and 500000000 ns. When a signal interrupts
// the sleep, nanosleep stores the remaining time in ts, so the next round sleeps only the rest.
void SleepMilliseconds(int ms)
{
    struct timespec ts;
    ts.tv_sec = ms / 1000;
    ts.tv_nsec = static_cast<long>(ms % 1000) * 1000000;
    while (nanosleep(&ts, &ts) == -1 && errno == EINTR)
    {
    }
}

// Repeats write until all cb bytes are out, since one call may take only part of them. An
// interrupted call is tried again; any other failure gives false, possibly after some bytes have
// gone.
bool WriteAll(int fd, const void* pData, size_t cb)
{
    const char* p = static_cast<const char*>(pData);
    while (cb > 0)
    {
        ssize_t cbDone = write(fd, p, cb);
        if (cbDone < 0 && errno == EINTR)
        {
            continue;
        }
        if (cbDone <= 0)
        {
            return false;
        }
        p += cbDone;
        cb -= static_cast<size_t>(cbDone);
    }
    return true;
}

// Echoes and other terminal output are read and thrown away, so that the
// child never blocks on a full terminal.
void DrainMaster(int fdMaster)
{
    // The master is non-blocking, so read fails at once when nothing is waiting, and that ends the
    // loop.
    char acBuf[256];
    while (read(fdMaster, acBuf, sizeof(acBuf)) > 0)
    {
    }
}

// Puts the text into a temporary file and returns a descriptor placed at its start, or -1.
int OpenStdinFile(const char* szText)
{
    char szPath[] = "/tmp/m2q-keywait-stdin-XXXXXX";
    int fd = mkstemp(szPath);
    if (fd == -1)
    {
        return -1;
    }
    // With its name removed at once, the file lives only as long as a descriptor is open on it, so
    // nothing stays behind however the child ends.
    unlink(szPath);
    if (!WriteAll(fd, szText, strlen(szText)) || lseek(fd, 0, SEEK_SET) != 0)
    {
        close(fd);
        return -1;
    }
    return fd;
}

int OpenControllingTerminal(const char* szSlave)
{
    // A session leader without a terminal takes the first one it opens.
    int fd = open(szSlave, O_RDWR);
    if (fd != -1)
    {
        ioctl(fd, TIOCSCTTY, 0);
    }
    return fd;
}

// Makes the planned calls in order, with the terminal's settings read just before and just after
// each one. Without a terminal both copies stay zeroed and compare equal, so bSettingsKept is 1.
void RunCalls(const ChildPlan* pPlan, int fdTerminal, ChildReport* pReport)
{
    pReport->cCalls = pPlan->cCalls;
    for (int i = 0; i < pPlan->cCalls && i < cKeyCallsMax; i++)
    {
        struct termios tiosBefore;
        struct termios tiosAfter;
        memset(&tiosBefore, 0, sizeof(tiosBefore));
        memset(&tiosAfter, 0, sizeof(tiosAfter));
        if (fdTerminal != -1)
        {
            tcgetattr(fdTerminal, &tiosBefore);
        }
        long long msStart = NowMilliseconds();
        char cKey = pPlan->aCalls[i].pfnCall();
        long long msEnd = NowMilliseconds();
        if (fdTerminal != -1)
        {
            tcgetattr(fdTerminal, &tiosAfter);
        }
        pReport->aResults[i].cKey = cKey;
        pReport->aResults[i].msElapsed = msEnd - msStart;
        pReport->aResults[i].bSettingsKept = SameSettings(&tiosBefore, &tiosAfter) ? 1 : 0;
    }
}

// The session's leader stays behind as a shell would, passing on how the job
// ended; the job goes on as the child, in the terminal's foreground.
void StartAsJob(int fdTerminal, int fdReport)
{
    // Both processes return from fork with the same descriptors. The parent side becomes the
    // waiting leader and never returns from this function; only the job goes on to the calls.
    pid_t pidJob = fork();
    if (pidJob > 0)
    {
        // A copy kept open here would hide the end of the report pipe from the test if the job
        // died without reporting.
        close(fdReport);
        int iStatus = 0;
        while (waitpid(pidJob, &iStatus, 0) == -1 && errno == EINTR)
        {
        }
        // The job's own exit code is passed on; a job ended by a signal shows as 3.
        _exit(WIFEXITED(iStatus) ? WEXITSTATUS(iStatus) : 3);
    }
    // The job now leads a group numbered by its own pid, which is why getpid() can name that group
    // to tcsetpgrp below.
    setpgid(0, 0);
    // Taking the foreground from a background group would stop the job.
    sigset_t setTtou;
    sigemptyset(&setTtou);
    sigaddset(&setTtou, SIGTTOU);
    sigprocmask(SIG_BLOCK, &setTtou, nullptr);
    tcsetpgrp(fdTerminal, getpid());
    sigprocmask(SIG_UNBLOCK, &setTtou, nullptr);
}

[[noreturn]] void RunChild(const ChildPlan* pPlan, const char* szSlave, int fdReport, int fdOutput)
{
    // A new session has no controlling terminal yet, which both the terminal set up below and the
    // bNoTerminal case rely on.
    setsid();
    // A child ended by SIGQUIT leaves no core file behind.
    struct rlimit limNoCore = {0, 0};
    setrlimit(RLIMIT_CORE, &limNoCore);
    int fdTerminal = -1;
    if (!pPlan->bNoTerminal)
    {
        fdTerminal = OpenControllingTerminal(szSlave);
    }
    int fdStdin = -1;
    if (pPlan->szStdinText != nullptr)
    {
        fdStdin = OpenStdinFile(pPlan->szStdinText);
    }
    else if (fdTerminal != -1)
    {
        fdStdin = fdTerminal;
    }
    else
    {
        fdStdin = open("/dev/null", O_RDONLY);
    }
    dup2(fdStdin, STDIN_FILENO);
    dup2(fdOutput, STDOUT_FILENO);

    // The zeroed report already means a failed setup: bSetupDone stays 0 unless the steps before
    // the calls succeed.
    ChildReport report;
    memset(&report, 0, sizeof(report));
    if (!pPlan->bNoTerminal && fdTerminal == -1)
    {
        WriteAll(fdReport, &report, sizeof(report));
        _exit(2);
    }
    if (pPlan->bAsJob)
    {
        StartAsJob(fdTerminal, fdReport);
    }
    if (pPlan->pfnBeforeCalls == nullptr || pPlan->pfnBeforeCalls(fdTerminal))
    {
        report.bSetupDone = 1;
        RunCalls(pPlan, fdTerminal, &report);
        if (pPlan->pfnAfterCalls != nullptr)
        {
            report.nAfterCalls = pPlan->pfnAfterCalls(fdTerminal);
        }
    }
    WriteAll(fdReport, &report, sizeof(report));
    // _exit skips the exit handlers and stream flushing that the child inherited from the test
    // program.
    _exit(0);
}

// Opens both sides of the terminal and writes the slave's path to szSlave for the child to open.
// Descriptors opened before a failure stay in pChild for ClosePtyChild.
bool OpenPseudoTerminal(PtyChild* pChild, const struct termios* pTiosStart, char* szSlave,
                        size_t cbSlave)
{
    pChild->fdMaster = posix_openpt(O_RDWR | O_NOCTTY);
    if (pChild->fdMaster == -1 || grantpt(pChild->fdMaster) == -1 ||
        unlockpt(pChild->fdMaster) == -1 || ptsname_r(pChild->fdMaster, szSlave, cbSlave) != 0)
    {
        return false;
    }
    // DrainMaster depends on this flag; on a blocking master it would hang once the terminal had
    // no more output.
    fcntl(pChild->fdMaster, F_SETFL, fcntl(pChild->fdMaster, F_GETFL) | O_NONBLOCK);
    // O_NOCTTY keeps the test program from gaining this terminal as its own controlling terminal,
    // which must go to the child.
    pChild->fdSlave = open(szSlave, O_RDWR | O_NOCTTY);
    if (pChild->fdSlave == -1)
    {
        return false;
    }
    return pTiosStart == nullptr || tcsetattr(pChild->fdSlave, TCSANOW, pTiosStart) == 0;
}

void CloseFd(int* pfd)
{
    if (*pfd != -1)
    {
        close(*pfd);
        *pfd = -1;
    }
}

} // namespace

// Compares field by field instead of the whole struct, so that padding bytes cannot make equal
// settings differ.
bool SameSettings(const struct termios* pA, const struct termios* pB)
{
    return pA->c_iflag == pB->c_iflag && pA->c_oflag == pB->c_oflag && pA->c_cflag == pB->c_cflag &&
           pA->c_lflag == pB->c_lflag && memcmp(pA->c_cc, pB->c_cc, sizeof(pA->c_cc)) == 0 &&
           cfgetispeed(pA) == cfgetispeed(pB) && cfgetospeed(pA) == cfgetospeed(pB);
}

bool StartPtyChild(const ChildPlan* pPlan, const struct termios* pTiosStart, PtyChild* pChild)
{
    // Every member gets its empty mark first, so ClosePtyChild can be called after a failure at
    // any later step.
    pChild->pid = -1;
    pChild->fdMaster = -1;
    pChild->fdSlave = -1;
    pChild->fdReport = -1;
    pChild->fdOutput = -1;
    char szSlave[128];
    int afdReport[2];
    int afdOutput[2];
    if (!OpenPseudoTerminal(pChild, pTiosStart, szSlave, sizeof(szSlave)))
    {
        return false;
    }
    if (pipe(afdReport) == -1)
    {
        return false;
    }
    if (pipe(afdOutput) == -1)
    {
        close(afdReport[0]);
        close(afdReport[1]);
        return false;
    }
    fflush(nullptr); // the child must not repeat the parent's buffered output
    pChild->pid = fork();
    if (pChild->pid == 0)
    {
        close(pChild->fdMaster);
        close(pChild->fdSlave);
        close(afdReport[0]);
        close(afdOutput[0]);
        RunChild(pPlan, szSlave, afdReport[1], afdOutput[1]);
    }
    // The parent drops its write ends, so reads on both pipes reach their end once the child's
    // side has closed them.
    close(afdReport[1]);
    close(afdOutput[1]);
    pChild->fdReport = afdReport[0];
    pChild->fdOutput = afdOutput[0];
    return pChild->pid > 0;
}

void TypeKeys(PtyChild* pChild, const char* szKeys)
{
    WriteAll(pChild->fdMaster, szKeys, strlen(szKeys));
}

// Collects the report while typing. Each poll that finds no report data sends szRepeat, so the
// poll timeout sets the typing pace; with msEvery at 0 or less it is 100 ms. True means that a
// whole ChildReport arrived.
bool TypeUntilReport(PtyChild* pChild, const TypingPlan* pTyping, ChildReport* pReport)
{
    memset(pReport, 0, sizeof(*pReport));
    if (pTyping->szFirst != nullptr)
    {
        TypeKeys(pChild, pTyping->szFirst);
    }
    char* pbReport = reinterpret_cast<char*>(pReport);
    size_t cbHave = 0;
    long long msDeadline = NowMilliseconds() + msReportLimit;
    while (cbHave < sizeof(*pReport) && NowMilliseconds() < msDeadline)
    {
        struct pollfd pfd = {pChild->fdReport, POLLIN, 0};
        int nReady = poll(&pfd, 1, pTyping->msEvery > 0 ? pTyping->msEvery : 100);
        DrainMaster(pChild->fdMaster);
        if (nReady > 0)
        {
            // The report may come in pieces, so each read is appended behind the cbHave bytes
            // already there.
            ssize_t cbRead = read(pChild->fdReport, pbReport + cbHave, sizeof(*pReport) - cbHave);
            if (cbRead <= 0)
            {
                return false; // the child ended without a report
            }
            cbHave += static_cast<size_t>(cbRead);
        }
        else if (pTyping->szRepeat != nullptr)
        {
            TypeKeys(pChild, pTyping->szRepeat);
        }
    }
    return cbHave == sizeof(*pReport);
}

// Looks at the settings through the parent's own slave descriptor every 5 ms; ICANON being off is
// the sign that a wait has begun.
bool WaitForKeyInput(PtyChild* pChild)
{
    long long msDeadline = NowMilliseconds() + msKeyInputLimit;
    while (NowMilliseconds() < msDeadline)
    {
        struct termios tios;
        if (tcgetattr(pChild->fdSlave, &tios) == 0 && !(tios.c_lflag & ICANON))
        {
            return true;
        }
        SleepMilliseconds(5);
    }
    return false;
}

pid_t ForegroundGroup(PtyChild* pChild)
{
    pid_t pgrp = -1;
    // On the master side this tells the group in the slave's foreground.
    if (ioctl(pChild->fdMaster, TIOCGPGRP, &pgrp) == -1)
    {
        return -1;
    }
    return pgrp;
}

// The state is the field after the parenthesised command name of
// /proc/<pid>/stat; 'T' is stopped by a signal.
bool WaitUntilStopped(pid_t pid)
{
    char szPath[64];
    snprintf(szPath, sizeof(szPath), "/proc/%d/stat", static_cast<int>(pid));
    long long msDeadline = NowMilliseconds() + msKeyInputLimit;
    while (NowMilliseconds() < msDeadline)
    {
        char szStat[512] = {};
        FILE* pFile = fopen(szPath, "r");
        if (pFile == nullptr)
        {
            return false;
        }
        size_t cbRead = fread(szStat, 1, sizeof(szStat) - 1, pFile);
        fclose(pFile);
        szStat[cbRead] = '\0';
        // The last parenthesis is searched for because a command name may hold one itself: in "42
        // (a) b) T 1" only the last is followed by the state.
        const char* pClose = strrchr(szStat, ')');
        if (pClose != nullptr && pClose[1] == ' ' && pClose[2] == 'T')
        {
            return true;
        }
        SleepMilliseconds(5);
    }
    return false;
}

// Returns the raw wait status, to be taken apart with WIFEXITED and its relatives. The terminal is
// drained between checks, so that a child still writing to it can reach its exit.
int FinishPtyChild(PtyChild* pChild)
{
    int nStatus = 0;
    long long msDeadline = NowMilliseconds() + msExitLimit;
    while (NowMilliseconds() < msDeadline)
    {
        pid_t pid = waitpid(pChild->pid, &nStatus, WNOHANG);
        if (pid == pChild->pid)
        {
            pChild->pid = -1;
            return nStatus;
        }
        DrainMaster(pChild->fdMaster);
        SleepMilliseconds(10);
    }
    kill(pChild->pid, SIGKILL);
    waitpid(pChild->pid, &nStatus, 0);
    pChild->pid = -1;
    return nStatus;
}

// Reads until the pipe ends, which happens only when no process holds its write end; on a child
// still running this would block.
std::string TakeOutput(PtyChild* pChild)
{
    std::string sOutput;
    char acBuf[256];
    ssize_t cbRead;
    while ((cbRead = read(pChild->fdOutput, acBuf, sizeof(acBuf))) > 0)
    {
        sOutput.append(acBuf, static_cast<size_t>(cbRead));
    }
    return sOutput;
}

void ClosePtyChild(PtyChild* pChild)
{
    // The test also guards kill, for which a pid of -1 would mean every process it may signal.
    if (pChild->pid > 0)
    {
        kill(pChild->pid, SIGKILL);
        waitpid(pChild->pid, nullptr, 0);
        pChild->pid = -1;
    }
    CloseFd(&pChild->fdMaster);
    CloseFd(&pChild->fdSlave);
    CloseFd(&pChild->fdReport);
    CloseFd(&pChild->fdOutput);
}
