// Without a console every key wait returns at once with 0; the prompting ones
// still print the prompt and its line end.
#include <gtest/gtest.h>

#include <string>

#include "OSMisc.h"

namespace
{

const int cNoConsoleCalls = 5;
const char* const aszCallNames[cNoConsoleCalls] = {
    "WaitKeyWithPromptTimeout", "WaitKeyTimeout", "WaitKeyWithPrompt", "WaitKey", "PauseWithPrompt",
};

char CallPauseWithPrompt(void)
{
    PauseWithPrompt();
    return 0;
}

// Timed ones get five seconds, so that "at once" is told from "after the time".
char (*const apfnCalls[cNoConsoleCalls])(void) = {
    [] { return WaitKeyWithPromptTimeout(5000); },
    [] { return WaitKeyTimeout(5000); },
    WaitKeyWithPrompt,
    WaitKey,
    CallPauseWithPrompt,
};

// Text-mode standard output stores each line end as CR LF on Windows.
#ifdef _WIN32
const char szLineEnd[] = "\r\n";
#else
const char szLineEnd[] = "\n";
#endif

std::string ExpectedOutput(void)
{
    std::string sPromptLine = std::string("Press any key to continue . . . ") + szLineEnd;
    return sPromptLine + sPromptLine + sPromptLine;
}

// Generous: a wait that blocked would last five seconds or for ever.
const long long msAtOnce = 2000;

} // namespace

#ifdef _WIN32

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace
{

struct NoConsoleResults
{
    char acKeys[cNoConsoleCalls];
    long long amsElapsed[cNoConsoleCalls];
};

void RunAllCalls(NoConsoleResults* pResults)
{
    for (int i = 0; i < cNoConsoleCalls; i++)
    {
        auto tStart = std::chrono::steady_clock::now();
        pResults->acKeys[i] = apfnCalls[i]();
        auto tEnd = std::chrono::steady_clock::now();
        pResults->amsElapsed[i] =
            std::chrono::duration_cast<std::chrono::milliseconds>(tEnd - tStart).count();
    }
}

std::string ReadFileText(const char* szPath)
{
    std::string sText;
    FILE* pFile = fopen(szPath, "rb");
    if (pFile == nullptr)
    {
        return sText;
    }
    char acBuf[256];
    size_t cbRead;
    while ((cbRead = fread(acBuf, 1, sizeof(acBuf), pFile)) > 0)
    {
        sText.append(acBuf, cbRead);
    }
    fclose(pFile);
    return sText;
}

} // namespace

TEST(KeyWaitWithoutConsole, EveryFunctionReturnsZeroAtOnce)
{
    // A process started from a terminal would have one; this case is about none.
    FreeConsole();
    const char szOutPath[] = "keywait_noconsole_stdout.txt";
    fflush(stdout);
    int fdSavedStdout = _dup(_fileno(stdout));
    int fdOut = _open(szOutPath, _O_CREAT | _O_TRUNC | _O_WRONLY | _O_TEXT, 0600);
    ASSERT_NE(fdSavedStdout, -1);
    ASSERT_NE(fdOut, -1);
    _dup2(fdOut, _fileno(stdout));

    NoConsoleResults results = {};
    std::packaged_task<void()> task([&results] { RunAllCalls(&results); });
    std::future<void> done = task.get_future();
    std::thread worker(std::move(task));
    bool bFinished = done.wait_for(std::chrono::seconds(30)) == std::future_status::ready;

    fflush(stdout);
    _dup2(fdSavedStdout, _fileno(stdout));
    _close(fdOut);
    _close(fdSavedStdout);
    if (!bFinished)
    {
        // A blocked wait cannot be cancelled; end the run rather than hang it.
        fprintf(stderr, "a key wait blocked without a console\n");
        fflush(stderr);
        std::_Exit(1);
    }
    worker.join();

    for (int i = 0; i < cNoConsoleCalls; i++)
    {
        EXPECT_EQ(results.acKeys[i], 0) << aszCallNames[i];
        EXPECT_LT(results.amsElapsed[i], msAtOnce) << aszCallNames[i];
    }
    EXPECT_EQ(ReadFileText(szOutPath), ExpectedOutput());
    remove(szOutPath);
}

#else

#include <sys/wait.h>

#include "PtyChild.h"

TEST(KeyWaitWithoutConsole, EveryFunctionReturnsZeroAtOnce)
{
    KeyCall aCalls[cNoConsoleCalls];
    for (int i = 0; i < cNoConsoleCalls; i++)
    {
        aCalls[i] = {aszCallNames[i], apfnCalls[i]};
    }
    ChildPlan plan = {aCalls, cNoConsoleCalls, true, nullptr, nullptr, nullptr, false};
    TypingPlan typing = {nullptr, nullptr, 100};
    PtyChild child;
    ASSERT_TRUE(StartPtyChild(&plan, nullptr, &child));
    ChildReport report;
    bool bReported = TypeUntilReport(&child, &typing, &report);
    int nStatus = FinishPtyChild(&child);
    std::string sOutput = TakeOutput(&child);
    ClosePtyChild(&child);

    ASSERT_TRUE(bReported) << "a key wait blocked without a controlling terminal";
    EXPECT_TRUE(WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0) << "wait status " << nStatus;
    for (int i = 0; i < cNoConsoleCalls; i++)
    {
        EXPECT_EQ(report.aResults[i].cKey, 0) << aszCallNames[i];
        EXPECT_LT(report.aResults[i].msElapsed, msAtOnce) << aszCallNames[i];
    }
    EXPECT_EQ(sOutput, ExpectedOutput());
}

#endif
