// The tool with unusual standard streams, stopped half-way and on a full
// disk: the conversion and the user's earlier output never suffer for it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#ifndef _WIN32
#include <csignal>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "TestSupport.h"

namespace fs = std::filesystem;

namespace
{

// Two data lines and a header the tool reports as invalid, and the output.
const std::string LOG = "lat;lon\n"
                        "48.1;-4.5;10.0;20.0;0.0;0.2;1;2;1.5;0.3;0.1\n"
                        "60;1;10;20;0.5;0.4;-1.25;3.5;0.25\n";
const std::string OUT =
    "0.000;0.050;48.10000000;0.00002248;-4.50000000;0.00003367;10.000;2.500;20.000;2.500;1.571;"
    "0.100;1.0000;0.0000;2.0000;0.0000;1.500;0.100;0.3000;0.0200;0.1000;0.0200\n"
    "0.050;0.050;60.00000000;360.00000000;1.00000000;720.00000000;10.000;40030173.592;20.000;"
    "40030173.592;1.071;0.200;-1.2500;0.0000;3.5000;0.0000;0.250;0.100;0.3000;40030173.5920;"
    "0.1000;40030173.5920\n";
const std::string EARLIER_OUTPUT = "an earlier output, complete and good\n";

// A script's "while read f; do tool "$f"; done" feeds the tool the list it
// reads from: standard input is no terminal, and the final wait, its prompt
// still printed, takes nothing of it. The same after a failed run.
TEST(ConversionRunStreams, FinalWaitLeavesPipedInputUnread)
{
    ScratchDir dir;
    ASSERT_TRUE(WriteFileBytes(dir.File("in.csv"), LOG));
    ProcessOptions options;
    options.strStdinText = "b.csv\nc.csv\nd.csv\n";
    for (const char* szLog : {"in.csv", "missing.csv"})
    {
        ProcessResult result = RunProcess(ToolPath(), {szLog}, dir.Path(), options);
        ASSERT_TRUE(result.bStarted);
        EXPECT_EQ(szLog == std::string("in.csv") ? 0 : 1, result.iExitStatus) << szLog;
        EXPECT_EQ("b.csv\nc.csv\nd.csv\n", result.strStdinLeft) << szLog;
        std::string strPrompt = "Press ENTER to continue . . . ";
        ASSERT_GE(result.strStdout.size(), strPrompt.size()) << szLog;
        EXPECT_EQ(strPrompt, result.strStdout.substr(result.strStdout.size() - strPrompt.size()))
            << szLog;
    }
}

#ifndef _WIN32

void ExpectFileHolds(const std::string& strPath, const std::string& strExpected)
{
    std::string strBytes;
    ASSERT_TRUE(ReadFileBytes(strPath, &strBytes)) << strPath;
    EXPECT_EQ(strExpected, strBytes) << strPath;
}

void ExpectConvertedDespiteStreams(StandardStreamSetup streams)
{
    ScratchDir dir;
    ASSERT_TRUE(WriteFileBytes(dir.File("in.csv"), LOG));
    ProcessOptions options;
    options.streams = streams;
    ProcessResult result = RunProcess(ToolPath(), {"in.csv"}, dir.Path(), options);
    ASSERT_TRUE(result.bStarted);
    EXPECT_EQ(0, result.iExitStatus);
    // Not a byte of a message in the output.
    ExpectFileHolds(dir.File("in_queltdataloader.csv"), OUT);
    EXPECT_NE(std::string::npos,
              result.strStderr.find("in.csv: 3 lines read, 2 positions written, 1 line skipped"))
        << result.strStderr;
}

// "tool log.csv | head -c 100": the reader goes away, the conversion goes on.
TEST(ConversionRunStreams, StandardOutputWithoutReader)
{
    ExpectConvertedDespiteStreams(STREAMS_STDOUT_NO_READER);
}

// "tool log.csv <&- >&-": the output file must not become standard output.
TEST(ConversionRunStreams, StandardInputAndOutputClosed)
{
    ExpectConvertedDespiteStreams(STREAMS_STDIN_STDOUT_CLOSED);
}

// A run stopped while it converts: the log comes through a FIFO, so the test
// decides when the tool is half-way, waiting for more lines.
struct StopCase
{
    const char* szName;
    int iSignal;
    // Whether the tool gets the chance to remove its new file.
    bool bNewFileRemoved;
};

std::ostream& operator<<(std::ostream& os, const StopCase& c)
{
    return os << c.szName;
}

class ConversionRunStopTest : public testing::TestWithParam<StopCase>
{
};

pid_t StartToolOn(const std::string& strDir, const char* szLog)
{
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0)
    {
        // The stop signals as a terminal's user has them, whatever this
        // test runner inherited.
        const int aiSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
        for (int iSignal : aiSignals)
        {
            signal(iSignal, SIG_DFL);
        }
        int fdNull = open("/dev/null", O_RDWR);
        if (fdNull < 0 || dup2(fdNull, 0) < 0 || dup2(fdNull, 1) < 0 || dup2(fdNull, 2) < 0 ||
            chdir(strDir.c_str()) != 0)
        {
            _exit(127);
        }
        std::string strTool = ToolPath();
        execl(strTool.c_str(), strTool.c_str(), szLog, (char*)nullptr);
        _exit(127);
    }
    return pid;
}

bool WaitForFile(const std::string& strPath)
{
    for (int i = 0; i < 10000; i++)
    {
        if (FileExists(strPath))
        {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

TEST_P(ConversionRunStopTest, EarlierOutputStaysAsItWas)
{
    const StopCase& c = GetParam();
    ScratchDir dir;
    ASSERT_EQ(0, mkfifo(dir.File("log.csv").c_str(), 0600));
    ASSERT_TRUE(WriteFileBytes(dir.File("log_queltdataloader.csv"), EARLIER_OUTPUT));

    pid_t pid = StartToolOn(dir.Path(), "log.csv");
    ASSERT_GT(pid, 0);
    // Opening blocks until the tool opens its end.
    int fdLog = open(dir.File("log.csv").c_str(), O_WRONLY);
    ASSERT_GE(fdLog, 0);
    std::string strLines = Repeat(LOG.substr(LOG.find('\n') + 1), 2000);
    ASSERT_EQ((ssize_t)strLines.size(), write(fdLog, strLines.data(), strLines.size()));
    std::string strNewFile =
        dir.File("log_queltdataloader.csv." + std::to_string(pid) + ".incomplete");
    ASSERT_TRUE(WaitForFile(strNewFile));

    ASSERT_EQ(0, kill(pid, c.iSignal));
    int iStatus = 0;
    ASSERT_EQ(pid, waitpid(pid, &iStatus, 0));
    close(fdLog);

    // Ended by the signal itself, as a shell expects.
    ASSERT_TRUE(WIFSIGNALED(iStatus));
    EXPECT_EQ(c.iSignal, WTERMSIG(iStatus));
    ExpectFileHolds(dir.File("log_queltdataloader.csv"), EARLIER_OUTPUT);
    EXPECT_EQ(!c.bNewFileRemoved, FileExists(strNewFile));
}

INSTANTIATE_TEST_SUITE_P(
    Signals, ConversionRunStopTest,
    testing::Values(StopCase{"Terminate", SIGTERM, true}, StopCase{"Interrupt", SIGINT, true},
                    StopCase{"HangUp", SIGHUP, true}, StopCase{"Quit", SIGQUIT, true},
                    StopCase{"Kill", SIGKILL, false}),
    [](const testing::TestParamInfo<StopCase>& info) { return std::string(info.param.szName); });

// A file system of its own, small enough to fill: a full disk.
class SmallFileSystem
{
  public:
    explicit SmallFileSystem(const std::string& strPath) : m_strPath(strPath)
    {
        fs::create_directory(strPath);
        m_bMounted = mount("tmpfs", strPath.c_str(), "tmpfs", 0, "size=256k") == 0;
        m_iErrno = errno;
    }
    ~SmallFileSystem()
    {
        if (m_bMounted)
        {
            umount2(m_strPath.c_str(), MNT_DETACH);
        }
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool Mounted() const
    {
        return m_bMounted;
    }
    const char* Why() const
    {
        return strerror(m_iErrno);
    }

  private:
    std::string m_strPath;
    bool m_bMounted;
    int m_iErrno;
};

TEST(ConversionRunFullDisk, EarlierOutputStaysAsItWas)
{
    ScratchDir dir;
    SmallFileSystem small(dir.File("small"));
    if (!small.Mounted())
    {
        GTEST_SKIP() << "cannot mount a small tmpfs here: " << small.Why();
    }
    std::string strSmall = dir.File("small");
    // 80 KB of log give 400 KB of output: far more than the 256 KB.
    ASSERT_TRUE(WriteFileBytes(strSmall + "/in.csv", Repeat(LOG, 1000)));
    ASSERT_TRUE(WriteFileBytes(strSmall + "/in_queltdataloader.csv", EARLIER_OUTPUT));

    ProcessResult result = RunProcess(ToolPath(), {"in.csv"}, strSmall);
    ASSERT_TRUE(result.bStarted);
    EXPECT_EQ(1, result.iExitStatus);
    EXPECT_NE(std::string::npos, result.strStdout.find("Found 2000 positions.\n"
                                                       "Error closing CSV file.\n"
                                                       "Press ENTER to continue . . . "))
        << result.strStdout;
    ExpectFileHolds(strSmall + "/in_queltdataloader.csv", EARLIER_OUTPUT);
    // The incomplete new file is gone too.
    size_t cEntries = 0;
    for (const auto& item : fs::directory_iterator(strSmall))
    {
        (void)item;
        cEntries++;
    }
    EXPECT_EQ(2u, cEntries);
    EXPECT_NE(std::string::npos, result.strStderr.find("cannot write: No space left on device"))
        << result.strStderr;
    EXPECT_NE(std::string::npos,
              result.strStderr.find("output in_queltdataloader.csv left as it was\n"))
        << result.strStderr;
}

#endif

} // namespace
