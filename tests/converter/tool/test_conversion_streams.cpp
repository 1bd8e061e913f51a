// The tool with unusual standard streams, stopped half-way and on a full
// disk: the conversion and the user's earlier output never suffer for it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// An empty annotation of windows.h's, which would swallow the name below.
#undef OUT
#else
#include <csignal>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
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

void ExpectFileHolds(const std::string& strPath, const std::string& strExpected)
{
    std::string strBytes;
    ASSERT_TRUE(ReadFileBytes(strPath, &strBytes)) << strPath;
    EXPECT_EQ(strExpected, strBytes) << strPath;
}

#ifdef _WIN32

BOOL WINAPI IgnoreControlEvent(DWORD)
{
    return TRUE;
}

HANDLE CreateInheritableFile(const std::string& strPath, SECURITY_ATTRIBUTES* pSa)
{
    return CreateFileA(strPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, pSa,
                       CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// CTRL+C while the tool converts a log it reads from a pipe that stays
// open: the new file is removed, the earlier output stays as it was, the
// note says so, and the status is the one Windows gives a program that
// CTRL+C ends, not a complete run's 0.
// CTRL+C reaches every process of a console: the tool gets one of its own,
// which the test joins for the event and ignores it in.
TEST(ConversionRunStop, CtrlCWhileConvertingFailsTheRunAndKeepsEarlierOutput)
{
    ScratchDir dir;
    ASSERT_TRUE(WriteFileBytes(dir.File("in_queltdataloader.csv"), EARLIER_OUTPUT));
    ScratchDir streams;
    SECURITY_ATTRIBUTES sa = {sizeof(sa), nullptr, TRUE};
    HANDLE hRead = nullptr;
    HANDLE hWrite = nullptr;
    ASSERT_TRUE(CreatePipe(&hRead, &hWrite, &sa, 0));
    SetHandleInformation(hWrite, HANDLE_FLAG_INHERIT, 0);
    HANDLE hOut = CreateInheritableFile(streams.File("stdout.txt"), &sa);
    HANDLE hErr = CreateInheritableFile(streams.File("stderr.txt"), &sa);
    ASSERT_NE(INVALID_HANDLE_VALUE, hOut);
    ASSERT_NE(INVALID_HANDLE_VALUE, hErr);

    std::string strTool = ToolPath();
    std::string strCmdLine = "\"" + strTool + "\" -o in_queltdataloader.csv -";
    STARTUPINFOA si = {};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = hRead;
    si.hStdOutput = hOut;
    si.hStdError = hErr;
    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(CreateProcessA(strTool.c_str(), &strCmdLine[0], nullptr, nullptr, TRUE,
                               CREATE_NEW_CONSOLE, nullptr, dir.Path().c_str(), &si, &pi));
    CloseHandle(hRead);
    CloseHandle(hOut);
    CloseHandle(hErr);
    // The log's lines come, then nothing more while the pipe stays open: the
    // tool waits for the rest with its new file written.
    DWORD cbWritten = 0;
    ASSERT_TRUE(WriteFile(hWrite, LOG.data(), (DWORD)LOG.size(), &cbWritten, nullptr));
    bool bNewFileThere = false;
    for (int i = 0; i < 10000 && !bNewFileThere; i++)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        for (const auto& item : fs::directory_iterator(ConvertToFsPath(dir.Path())))
        {
            bNewFileThere = bNewFileThere || item.path().extension() == ".incomplete";
        }
    }
    FreeConsole();
    bool bAttached = AttachConsole(pi.dwProcessId) != 0;
    SetConsoleCtrlHandler(IgnoreControlEvent, TRUE);
    bool bSent = bAttached && GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) != 0;
    DWORD dwWait = WaitForSingleObject(pi.hProcess, bSent ? 30000 : 0);
    DWORD dwExit = 0;
    GetExitCodeProcess(pi.hProcess, &dwExit);
    if (dwWait != WAIT_OBJECT_0)
    {
        TerminateProcess(pi.hProcess, 1);
        WaitForSingleObject(pi.hProcess, INFINITE);
    }
    SetConsoleCtrlHandler(IgnoreControlEvent, FALSE);
    FreeConsole();
    CloseHandle(hWrite);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);

    ASSERT_TRUE(bAttached) << "cannot join the tool's console: " << GetLastError();
    ASSERT_TRUE(bSent) << "cannot send CTRL+C: " << GetLastError();
    ASSERT_EQ((DWORD)WAIT_OBJECT_0, dwWait);
    EXPECT_EQ((DWORD)STATUS_CONTROL_C_EXIT, dwExit);
    ASSERT_TRUE(bNewFileThere);
    ExpectFileHolds(dir.File("in_queltdataloader.csv"), EARLIER_OUTPUT);
    std::set<std::string> setLeft;
    for (const auto& item : fs::directory_iterator(ConvertToFsPath(dir.Path())))
    {
        setLeft.insert(ConvertFromFsPath(item.path().filename()));
    }
    EXPECT_EQ(std::set<std::string>{"in_queltdataloader.csv"}, setLeft);
    std::string strErr;
    ASSERT_TRUE(ReadFileBytes(streams.File("stderr.txt"), &strErr));
    const std::string strNote = NativeText("morlek2queltdataloader: stopped by CTRL+C: the new "
                                           "output was removed, in_queltdataloader.csv left as "
                                           "it was\n");
    ASSERT_GE(strErr.size(), strNote.size()) << strErr;
    EXPECT_EQ(strNote, strErr.substr(strErr.size() - strNote.size()));
}

#else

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

// The tool as a terminal's user starts it, with every signal at its default
// action and none blocked, whatever this test runner inherited; standard
// input from fdIn, its output and notes into fdOut and fdErr, and files no
// larger than cbFileSizeLimit when that is not 0, as "ulimit -f" makes them.
struct ToolStart
{
    int fdIn;
    int fdOut;
    int fdErr;
    rlim_t cbFileSizeLimit;
};

pid_t StartTool(const std::string& strDir, const char* szLog, const ToolStart& start)
{
    std::string strTool = ToolPath();
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0)
    {
        // Only async-signal-safe calls from here to exec.
        for (int iSignal = 1; iSignal < NSIG; iSignal++)
        {
            signal(iSignal, SIG_DFL);
        }
        sigset_t setNone;
        sigemptyset(&setNone);
        sigprocmask(SIG_SETMASK, &setNone, nullptr);
        struct rlimit limit = {start.cbFileSizeLimit, start.cbFileSizeLimit};
        if (dup2(start.fdIn, 0) < 0 || dup2(start.fdOut, 1) < 0 || dup2(start.fdErr, 2) < 0 ||
            chdir(strDir.c_str()) != 0 ||
            (start.cbFileSizeLimit != 0 && setrlimit(RLIMIT_FSIZE, &limit) != 0))
        {
            _exit(127);
        }
        execl(strTool.c_str(), strTool.c_str(), szLog, (char*)nullptr);
        _exit(127);
    }
    return pid;
}

// A scratch file that a started tool writes through its descriptor.
class CapturedStream
{
  public:
    CapturedStream() : m_pFile(OpenTempStream()) {}
    ~CapturedStream()
    {
        if (m_pFile != nullptr)
        {
            fclose(m_pFile);
        }
    }
    CapturedStream(const CapturedStream&) = delete;
    CapturedStream& operator=(const CapturedStream&) = delete;

    int Descriptor() const
    {
        return m_pFile != nullptr ? fileno(m_pFile) : -1;
    }
    std::string Text() const
    {
        std::string strText;
        char ac[4096];
        ssize_t cb;
        for (off_t iAt = 0; (cb = pread(Descriptor(), ac, sizeof(ac), iAt)) > 0; iAt += cb)
        {
            strText.append(ac, (size_t)cb);
        }
        return strText;
    }

  private:
    FILE* m_pFile;
};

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

// A run stopped while it converts: the log comes through a FIFO, so the test
// decides when the tool is half-way, waiting for more lines.
struct StopCase
{
    const char* szName;
    int iSignal;
    // How the tool's note names the signal; null for one that cannot be
    // caught, which leaves the new file and no note.
    const char* szRequest;
};

std::ostream& operator<<(std::ostream& os, const StopCase& c)
{
    return os << c.szName;
}

class ConversionRunStopTest : public testing::TestWithParam<StopCase>
{
};

TEST_P(ConversionRunStopTest, EarlierOutputStaysAsItWas)
{
    const StopCase& c = GetParam();
    ScratchDir dir;
    ASSERT_EQ(0, mkfifo(dir.File("log.csv").c_str(), 0600));
    ASSERT_TRUE(WriteFileBytes(dir.File("log_queltdataloader.csv"), EARLIER_OUTPUT));

    int fdNull = open("/dev/null", O_RDWR | O_CLOEXEC);
    ASSERT_GE(fdNull, 0);
    CapturedStream err;
    pid_t pid = StartTool(dir.Path(), "log.csv", {fdNull, fdNull, err.Descriptor(), 0});
    close(fdNull);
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
    bool bCaught = c.szRequest != nullptr;
    EXPECT_EQ(!bCaught, FileExists(strNewFile));
    // The notes still in the tool's buffer go with the process; its note on
    // the stop is written at once.
    EXPECT_EQ(bCaught ? std::string("morlek2queltdataloader: stopped by ") + c.szRequest +
                            ": the new output was removed, log_queltdataloader.csv left as it "
                            "was\n"
                      : "",
              err.Text());
}

// Every signal that ends a process unless caught, but those of a program's
// own faults.
INSTANTIATE_TEST_SUITE_P(
    Signals, ConversionRunStopTest,
    testing::Values(
        StopCase{"Terminate", SIGTERM, "SIGTERM"}, StopCase{"Interrupt", SIGINT, "SIGINT"},
        StopCase{"HangUp", SIGHUP, "SIGHUP"}, StopCase{"Quit", SIGQUIT, "SIGQUIT"},
        StopCase{"CpuTimeLimit", SIGXCPU, "SIGXCPU"}, StopCase{"User1", SIGUSR1, "SIGUSR1"},
        StopCase{"User2", SIGUSR2, "SIGUSR2"}, StopCase{"Alarm", SIGALRM, "SIGALRM"},
        StopCase{"VirtualAlarm", SIGVTALRM, "SIGVTALRM"}, StopCase{"Profiling", SIGPROF, "SIGPROF"},
        StopCase{"RealTime", SIGRTMIN + 1, "a real-time signal"},
        StopCase{"Kill", SIGKILL, nullptr}),
    [](const testing::TestParamInfo<StopCase>& info) { return std::string(info.param.szName); });

// A stop at the final wait, after the output was put in place: it stays,
// and the note says nothing was left unfinished. The tool waits only for a
// terminal, so its standard input is one, on which nothing is typed.
TEST(ConversionRunStop, AtThePromptOutputStaysComplete)
{
    ScratchDir dir;
    ASSERT_TRUE(WriteFileBytes(dir.File("in.csv"), LOG));
    int fdMaster = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(fdMaster, 0);
    ASSERT_EQ(0, grantpt(fdMaster));
    ASSERT_EQ(0, unlockpt(fdMaster));
    int fdTerminal = open(ptsname(fdMaster), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(fdTerminal, 0);
    CapturedStream out;
    CapturedStream err;
    pid_t pid =
        StartTool(dir.Path(), "in.csv", {fdTerminal, out.Descriptor(), err.Descriptor(), 0});
    close(fdTerminal);
    ASSERT_GT(pid, 0);
    for (int i = 0; i < 10000 && out.Text().find("Press ENTER") == std::string::npos; i++)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(0, kill(pid, SIGINT));
    int iStatus = 0;
    ASSERT_EQ(pid, waitpid(pid, &iStatus, 0));
    close(fdMaster);

    ASSERT_TRUE(WIFSIGNALED(iStatus));
    EXPECT_EQ(SIGINT, WTERMSIG(iStatus));
    ExpectFileHolds(dir.File("in_queltdataloader.csv"), OUT);
    std::string strErr = err.Text();
    const std::string strNote = "morlek2queltdataloader: stopped by SIGINT: no unfinished output "
                                "left\n";
    ASSERT_GE(strErr.size(), strNote.size()) << strErr;
    EXPECT_EQ(strNote, strErr.substr(strErr.size() - strNote.size()));
}

// "ulimit -f": the write past the limit fails as on a full disk, instead of
// the signal killing the tool and leaving the incomplete file.
TEST(ConversionRunFileSizeLimit, EarlierOutputStaysAsItWas)
{
    ScratchDir dir;
    // 80 KB of log give 400 KB of output: far more than the 64 KiB allowed.
    // No header lines: their notes, too, would pass the limit.
    ASSERT_TRUE(WriteFileBytes(dir.File("in.csv"), Repeat(LOG.substr(LOG.find('\n') + 1), 1000)));
    ASSERT_TRUE(WriteFileBytes(dir.File("in_queltdataloader.csv"), EARLIER_OUTPUT));
    int fdNull = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fdNull, 0);
    CapturedStream out;
    CapturedStream err;
    pid_t pid =
        StartTool(dir.Path(), "in.csv", {fdNull, out.Descriptor(), err.Descriptor(), 64 * 1024});
    close(fdNull);
    ASSERT_GT(pid, 0);
    int iStatus = 0;
    ASSERT_EQ(pid, waitpid(pid, &iStatus, 0));

    ASSERT_TRUE(WIFEXITED(iStatus)) << "ended by signal " << WTERMSIG(iStatus);
    EXPECT_EQ(1, WEXITSTATUS(iStatus));
    EXPECT_NE(std::string::npos, out.Text().find("Found 2000 positions.\n"
                                                 "Error closing CSV file.\n"
                                                 "Press ENTER to continue . . . "))
        << out.Text();
    ExpectFileHolds(dir.File("in_queltdataloader.csv"), EARLIER_OUTPUT);
    std::set<std::string> setNames;
    for (const auto& item : fs::directory_iterator(dir.Path()))
    {
        setNames.insert(item.path().filename().string());
    }
    EXPECT_EQ((std::set<std::string>{"in.csv", "in_queltdataloader.csv"}), setNames);
    std::string strErr = err.Text();
    EXPECT_NE(std::string::npos, strErr.find(": cannot write: File too large; removed\n"))
        << strErr;
    EXPECT_NE(std::string::npos, strErr.find("output in_queltdataloader.csv left as it was\n"))
        << strErr;
}

// "producer | tool /dev/stdin": refusing devices must not refuse a pipe.
TEST(ConversionRunStreams, StandardInputFromAPipeIsRead)
{
    ScratchDir dir;
    std::error_code ec;
    fs::create_symlink("/dev/stdin", dir.File("piped.csv"), ec);
    ASSERT_FALSE(ec) << ec.message();
    ProcessOptions options;
    options.strStdinText = LOG;
    ProcessResult result = RunProcess(ToolPath(), {"piped.csv"}, dir.Path(), options);
    ASSERT_TRUE(result.bStarted);
    EXPECT_EQ(0, result.iExitStatus) << result.strStderr;
    ExpectFileHolds(dir.File("piped_queltdataloader.csv"), OUT);
}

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
