// The tool's final wait on a terminal: a child process with a pseudo-terminal
// as its controlling terminal and standard input runs the tool there, and the
// test types the answer. What the tool leaves unread on the terminal is what
// the shell would read next.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "PtyChild.h"
#include "TestSupport.h"

namespace
{

const std::string PROMPT = "Press ENTER to continue . . . ";
const char LOG[] = "48.1;-4.5;10.0;20.0;0.0;0.2;1;2;1.5;0.3;0.1\n";

// Set before the child starts, which inherits them.
std::string s_strToolPath;
std::string s_strLogPath;
// Empty: the tool converts the log; else it reads the log from the terminal
// and writes this output.
std::string s_strOutputPath;

// Runs the tool with the terminal as its standard input and the child's
// output as its standard output and error; gives its exit status as a digit.
char RunToolOnTerminal(void)
{
    pid_t pid = fork();
    if (pid == 0)
    {
        dup2(STDOUT_FILENO, STDERR_FILENO);
        if (s_strOutputPath.empty())
        {
            execl(s_strToolPath.c_str(), s_strToolPath.c_str(), s_strLogPath.c_str(),
                  static_cast<char*>(nullptr));
        }
        else
        {
            execl(s_strToolPath.c_str(), s_strToolPath.c_str(), "-", "-o", s_strOutputPath.c_str(),
                  static_cast<char*>(nullptr));
        }
        _exit(127);
    }
    int iStatus = 0;
    while (pid > 0 && waitpid(pid, &iStatus, 0) == -1 && errno == EINTR)
    {
    }
    return WIFEXITED(iStatus) ? static_cast<char>('0' + WEXITSTATUS(iStatus) % 10) : 'X';
}

// The bytes left on the terminal for whoever reads it next, up to the end of
// input (CTRL+D) or the last whole line.
int CountBytesLeft(int fdTerminal)
{
    fcntl(fdTerminal, F_SETFL, fcntl(fdTerminal, F_GETFL) | O_NONBLOCK);
    int cbLeft = 0;
    char acBuf[256];
    ssize_t cbRead;
    while ((cbRead = read(fdTerminal, acBuf, sizeof(acBuf))) > 0)
    {
        cbLeft += static_cast<int>(cbRead);
    }
    return cbLeft;
}

const KeyCall RUN_TOOL = {"RunToolOnTerminal", RunToolOnTerminal};

struct TypedCase
{
    const char* szName;
    const char* szTyped;
    // What is left unread on the terminal after the tool.
    int cbLeft;
    // The log is typed too, before the answer, ended by CTRL+D.
    bool bLogTyped = false;
};

std::ostream& operator<<(std::ostream& os, const TypedCase& c)
{
    return os << c.szName;
}

class ToolPromptOnTerminal : public testing::TestWithParam<TypedCase>
{
};

TEST_P(ToolPromptOnTerminal, TakesTheWholeLineTyped)
{
    const TypedCase& c = GetParam();
    ScratchDir dir;
    s_strToolPath = ToolPath();
    s_strLogPath = dir.File("in.csv");
    ASSERT_TRUE(WriteFileBytes(s_strLogPath, LOG));
    s_strOutputPath = c.bLogTyped ? dir.File("typed.csv") : "";

    ChildPlan plan = {&RUN_TOOL, 1, false, nullptr, nullptr, CountBytesLeft, false};
    PtyChild child;
    ASSERT_TRUE(StartPtyChild(&plan, nullptr, &child));
    TypingPlan typing = {c.szTyped, nullptr, 0};
    ChildReport report;
    bool bReported = TypeUntilReport(&child, &typing, &report);
    int iStatus = FinishPtyChild(&child);
    std::string strOutput = TakeOutput(&child);
    ClosePtyChild(&child);

    ASSERT_TRUE(bReported) << strOutput;
    ASSERT_TRUE(WIFEXITED(iStatus) && WEXITSTATUS(iStatus) == 0);
    EXPECT_EQ('0', report.aResults[0].cKey) << strOutput;
    EXPECT_NE(std::string::npos, strOutput.find(PROMPT)) << strOutput;
    EXPECT_EQ(c.cbLeft, report.nAfterCalls);
    if (c.bLogTyped)
    {
        std::string strTyped;
        ASSERT_TRUE(ReadFileBytes(s_strOutputPath, &strTyped)) << strOutput;
        EXPECT_NE(std::string::npos, strOutput.find("Found 1 positions.")) << strOutput;
        EXPECT_EQ(1, std::count(strTyped.begin(), strTyped.end(), '\n')) << strTyped;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Typed, ToolPromptOnTerminal,
    testing::Values(
        // Read a character at a time, "echo RAN" went to the shell.
        TypedCase{"KeyThenCommand", "yecho RAN\n", 0},
        // Only the first line is the answer; the next was typed ahead for the shell.
        TypedCase{"LineTypedAheadKept", "first\nsecond\n", 7},
        // CTRL+D ends the input: what came before it is taken, the wait ends.
        TypedCase{"EndOfInputEndsTheWait", "abc\x04\x04", 0},
        // The log read from the terminal up to CTRL+D; the wait then reads
        // the terminal again, as the log was read through a stream of its own.
        TypedCase{"LogTypedThenAnswer", "48.1;-4.5;10;20;0;0.2;1;2;1.5\n\x04yecho RAN\n", 0, true}),
    [](const testing::TestParamInfo<TypedCase>& info) { return std::string(info.param.szName); });

} // namespace
