// Failures put in the platform table: the n-th read of a log or the n-th
// write of its conversion fails, as on a failing disk or a full one, on any
// system and without a special file system or rights. The tool's run is
// called in this process, so that its calls are the table's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "ConversionRun.h"
#include "PlatformCallScope.h"
#include "QueltConversion.h"
#include "TestSupport.h"
#include "ToolLineConversion.h"
#include "platform/Platform.h"

using namespace m2q;
using namespace ossupport::platform;

// The run prints it for -V, which these tests never give.
extern const char g_szToolVersion[] = "fault tests";

namespace
{

namespace fs = std::filesystem;
using ossupport::platform::PlatformDefaultCalls;

// The system's codes for the failures played here.
#ifdef _WIN32
const unsigned long READ_FAILED = 30; // ERROR_READ_FAULT
const unsigned long DISK_FULL = 112;  // ERROR_DISK_FULL
const unsigned long IO_FAILED = 1117; // ERROR_IO_DEVICE
const char NULL_DEVICE[] = "NUL";
#else
const unsigned long READ_FAILED = EIO;
const unsigned long DISK_FULL = ENOSPC;
const unsigned long IO_FAILED = EIO;
const char NULL_DEVICE[] = "/dev/null";
#endif

const char OUTPUT[] = "in_queltdataloader.csv";
const char PARTIAL[] = "in_queltdataloader.csv.partial";
const std::string EARLIER_OUTPUT = Repeat("an earlier output line\n", 300);

// Two positions, then a long comment that the reader passes over: some
// megabytes of log give the tool several blocks to read and to write.
const std::string DATA = "48.1;-4.5;10.0;20.0;0.0;0.2;1;2;1.5;0.3;0.1\n"
                         "60;1;10;20;0.5;0.4;-1.25;3.5;0.25\n";
const std::string COMMENT = "% " + std::string(1000, 'c') + "\n";

// The call at position iFailAt (1 is the first) fails with ulFirst, every
// later one with ulLater.
struct Fault
{
    int iFailAt;
    int cCalls;
    unsigned long ulFirst;
    unsigned long ulLater;
};

Fault g_fault;

// Counts a call; true when it is to fail, the last error then set.
bool FailsNow(void)
{
    g_fault.cCalls++;
    if (g_fault.cCalls < g_fault.iFailAt)
    {
        return false;
    }
    PlatformSetLastError(g_fault.cCalls == g_fault.iFailAt ? g_fault.ulFirst : g_fault.ulLater);
    return true;
}

size_t FailingRead(void* pv, size_t cb, FILE* pFile)
{
    if (g_fault.cCalls + 1 < g_fault.iFailAt)
    {
        g_fault.cCalls++;
        return PlatformDefaultCalls().pfnReadStream(pv, cb, pFile);
    }
    // A stream open only for reading refuses the write and keeps an error,
    // as it does after a read that failed.
    (void)fputc(0, pFile);
    (void)FailsNow();
    return 0;
}

bool FailingBlockWrite(FILE* pFile, const void* pv, size_t cb)
{
    return !FailsNow() && PlatformDefaultCalls().pfnWriteBlock(pFile, pv, cb);
}

size_t FailingStreamWrite(const void* pv, size_t cb, FILE* pFile)
{
    if (g_fault.cCalls + 1 < g_fault.iFailAt)
    {
        g_fault.cCalls++;
        return PlatformDefaultCalls().pfnWriteStream(pv, cb, pFile);
    }
    (void)FailsNow();
    return 0;
}

// What a note says of the system's code: its text without the full stop.
std::string ReasonOf(unsigned long ulCode)
{
    char szText[256];
    if (!PlatformFormatError(ulCode, szText, sizeof(szText)))
    {
        return "";
    }
    std::string strText = szText;
    return strText.substr(0, strText.find_last_not_of(". ") + 1);
}

size_t CountLines(const std::string& str)
{
    return size_t(std::count(str.begin(), str.end(), '\n'));
}

void ExpectInOrder(const std::string& strText, const std::vector<std::string>& astrPieces)
{
    size_t iFrom = 0;
    for (const std::string& strPiece : astrPieces)
    {
        size_t iAt = strText.find(strPiece, iFrom);
        ASSERT_NE(std::string::npos, iAt) << "missing: " << strPiece << "\nin:\n" << strText;
        iFrom = iAt + strPiece.size();
    }
}

void ExpectFileHolds(const std::string& strPath, const std::string& strExpected)
{
    std::string strBytes;
    ASSERT_TRUE(ReadFileBytes(strPath, &strBytes)) << strPath;
    EXPECT_EQ(strExpected, strBytes) << strPath;
}

struct RunResult
{
    int iExitStatus;
    std::string strStdout;
    std::string strStderr;
};

// The tool's line block: a megabyte, kept off the stack.
FastToolLines s_fastLines;

// The tool's run on "in.csv" in strDir, its standard streams captured, with
// the line conversion its main passes.
RunResult RunToolIn(const std::string& strDir)
{
    // The final wait reads no terminal, even when the tests run at one.
    EXPECT_NE(nullptr, freopen(NULL_DEVICE, "r", stdin));
    fs::path pathBefore = fs::current_path();
    fs::current_path(ConvertToFsPath(strDir));
    char szProgram[] = "morlek2queltdataloader";
    char szLog[] = "in.csv";
    char* argv[] = {szProgram, szLog, nullptr};
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    RunResult result;
    LineConversion conversion = StartFastToolLines(&s_fastLines);
    result.iExitStatus = RunConversion(2, argv, &conversion);
    result.strStdout = testing::internal::GetCapturedStdout();
    result.strStderr = testing::internal::GetCapturedStderr();
    fs::current_path(pathBefore);
    return result;
}

std::set<std::string> ListFiles(const std::string& strDir)
{
    std::set<std::string> setNames;
    for (const auto& item : fs::directory_iterator(ConvertToFsPath(strDir)))
    {
        setNames.insert(item.path().filename().generic_u8string());
    }
    return setNames;
}

// Several megabytes of log, its clean conversion, and a folder holding the
// log and an earlier output for each run that fails.
class ConversionFaultTest : public testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        s_strLog = Repeat(DATA + COMMENT, 3000);
        ScratchDir dir;
        ASSERT_TRUE(WriteFileBytes(dir.File("in.csv"), s_strLog));
        RunResult clean = RunToolIn(dir.Path());
        ASSERT_EQ(0, clean.iExitStatus) << clean.strStderr;
        ASSERT_TRUE(ReadFileBytes(dir.File(OUTPUT), &s_strCleanOutput));
        ASSERT_EQ(6000u, CountLines(s_strCleanOutput));
    }
    void SetUp() override
    {
        ASSERT_TRUE(WriteFileBytes(m_dir.File("in.csv"), s_strLog));
        ASSERT_TRUE(WriteFileBytes(m_dir.File(OUTPUT), EARLIER_OUTPUT));
    }
    void PlayFault(int iFailAt, unsigned long ulFirst, unsigned long ulLater)
    {
        g_fault = Fault{iFailAt, 0, ulFirst, ulLater};
    }

    static std::string s_strLog;
    static std::string s_strCleanOutput;
    ScratchDir m_dir;
    PlatformCallScope m_calls;
};

std::string ConversionFaultTest::s_strLog;
std::string ConversionFaultTest::s_strCleanOutput;

PlatformWorker* RefuseWorker(void (*)(void*), void*)
{
    PlatformSetLastError(IO_FAILED);
    return nullptr;
}

// Where the system gives no thread to write on, the tool writes its blocks
// itself: the same bytes, and no word of it.
TEST_F(ConversionFaultTest, WithoutAWriterThreadTheSameOutput)
{
    m_calls.Set(&PlatformCalls::pfnStartWorker, RefuseWorker);

    RunResult result = RunToolIn(m_dir.Path());

    EXPECT_EQ(0, result.iExitStatus) << result.strStderr;
    ExpectFileHolds(m_dir.File(OUTPUT), s_strCleanOutput);
    EXPECT_EQ(std::string::npos, result.strStderr.find(ReasonOf(IO_FAILED))) << result.strStderr;
}

// A row: which call of its kind fails.
struct FaultCase
{
    const char* szName;
    int iFailAt;
};

void PrintTo(const FaultCase& c, std::ostream* pOut)
{
    *pOut << c.szName;
}

std::string NameOf(const testing::TestParamInfo<FaultCase>& info)
{
    return info.param.szName;
}

class ReadFaultTest : public ConversionFaultTest, public testing::WithParamInterface<FaultCase>
{
};

// The earlier output stays; what was converted before the failed read is
// kept beside it, whole lines of the clean conversion's start.
TEST_P(ReadFaultTest, EarlierOutputStaysAndWhatWasConvertedIsKeptBesideIt)
{
#if defined(M2Q_FAST_NO_BLOCK_READER)
    GTEST_SKIP() << "built without the block reader, for measuring: the log is read by fgets";
#endif
    const FaultCase& c = GetParam();
    PlayFault(c.iFailAt, READ_FAILED, IO_FAILED);
    m_calls.Set(&PlatformCalls::pfnReadStream, FailingRead);

    RunResult result = RunToolIn(m_dir.Path());

    EXPECT_EQ(1, result.iExitStatus);
    EXPECT_EQ(c.iFailAt, g_fault.cCalls) << "no read after the one that failed";
    ExpectInOrder(result.strStdout, {"Converting...\n", "Error reading CSV file.\n"});
    ExpectInOrder(result.strStderr, {": cannot read: " + ReasonOf(READ_FAILED) + "\n",
                                     std::string(PARTIAL) +
                                         ": what was converted before the read error, kept "
                                         "beside " +
                                         OUTPUT});
    ExpectFileHolds(m_dir.File(OUTPUT), EARLIER_OUTPUT);
    std::string strPartial;
    ASSERT_TRUE(ReadFileBytes(m_dir.File(PARTIAL), &strPartial));
    EXPECT_EQ(s_strCleanOutput.substr(0, strPartial.size()), strPartial);
    EXPECT_LT(CountLines(strPartial), CountLines(s_strCleanOutput));
    EXPECT_EQ(c.iFailAt == 1, strPartial.empty()) << "only the first read leaves nothing to keep";
    EXPECT_NE(
        std::string::npos,
        result.strStdout.find("Found " + std::to_string(CountLines(strPartial)) + " positions.\n"))
        << result.strStdout;
    EXPECT_EQ((std::set<std::string>{"in.csv", OUTPUT, PARTIAL}), ListFiles(m_dir.Path()));
}

INSTANTIATE_TEST_SUITE_P(ConversionFaults, ReadFaultTest,
                         testing::Values(
                             // Nothing read: the kept file is empty, and still no earlier output
                             // is replaced by it.
                             FaultCase{"FirstBlockRead", 1},
                             // Two blocks of the log converted, the rest lost.
                             FaultCase{"ThirdBlockRead", 3}),
                         NameOf);

class WriteFaultTest : public ConversionFaultTest, public testing::WithParamInterface<FaultCase>
{
};

// The write that fails says the disk is full and every later one fails
// otherwise: the note gives the first failure's reason, the new file is
// removed and the earlier output stays as it was.
TEST_P(WriteFaultTest, NewFileRemovedEarlierOutputStaysNoteGivesFirstReason)
{
#if defined(M2Q_FAST_NO_OUTPUT_BLOCK)
    GTEST_SKIP() << "built without the output block, for measuring: lines go through a stream";
#endif
    const FaultCase& c = GetParam();
    PlayFault(c.iFailAt, DISK_FULL, IO_FAILED);
    m_calls.Set(&PlatformCalls::pfnWriteBlock, FailingBlockWrite);

    RunResult result = RunToolIn(m_dir.Path());

    EXPECT_EQ(1, result.iExitStatus);
    EXPECT_GE(g_fault.cCalls, c.iFailAt) << "the failing write was never made";
    ExpectInOrder(result.strStdout, {"Found 6000 positions.\n", "Error closing CSV file.\n"});
    ExpectInOrder(result.strStderr, {": cannot write: " + ReasonOf(DISK_FULL) + "; removed\n",
                                     std::string("output ") + OUTPUT + " left as it was\n"});
    EXPECT_EQ(std::string::npos, result.strStderr.find(ReasonOf(IO_FAILED))) << result.strStderr;
    ExpectFileHolds(m_dir.File(OUTPUT), EARLIER_OUTPUT);
    EXPECT_EQ((std::set<std::string>{"in.csv", OUTPUT}), ListFiles(m_dir.Path()));
}

INSTANTIATE_TEST_SUITE_P(ConversionFaults, WriteFaultTest,
                         testing::Values(FaultCase{"FirstBlockWrite", 1},
                                         // The last block, written when the file is closed.
                                         FaultCase{"SecondBlockWrite", 2}),
                         NameOf);

// The stream conversion's n-th line write fails: the result and the summary
// say so, and the lines written before it are in the output, whole.
// The stream conversion of strLog into a new file strPath; its result, the
// summary in *pSummary.
int ConvertStreamIntoFile(const std::string& strLog, const std::string& strPath,
                          QueltStreamSummary* pSummary)
{
    FILE* pIn = StreamOf(strLog);
    FILE* pOut = fopen(strPath.c_str(), "wb");
    EXPECT_NE(nullptr, pIn);
    EXPECT_NE(nullptr, pOut);
    if (pIn == nullptr || pOut == nullptr)
    {
        return -1;
    }
    int iResult = ConvertQueltStream(pIn, pOut, nullptr, pSummary);
    fclose(pIn);
    fclose(pOut);
    return iResult;
}

TEST(ConversionFaultStream, FailedLineWriteIsReportedAndEarlierLinesStay)
{
    const std::string strLog = Repeat(DATA, 3);
    ScratchDir dir;
    QueltStreamSummary summary;
    ASSERT_EQ(0, ConvertStreamIntoFile(strLog, dir.File("clean.csv"), &summary));
    std::string strClean;
    ASSERT_TRUE(ReadFileBytes(dir.File("clean.csv"), &strClean));
    ASSERT_EQ(6u, CountLines(strClean));

    PlatformCallScope calls(&PlatformCalls::pfnWriteStream, FailingStreamWrite);
    g_fault = Fault{3, 0, DISK_FULL, IO_FAILED};
    EXPECT_EQ(1, ConvertStreamIntoFile(strLog, dir.File("out.csv"), &summary));

    EXPECT_EQ(1, summary.bWriteFailed);
    EXPECT_EQ(0, summary.bReadFailed);
    EXPECT_EQ(6, g_fault.cCalls) << "every line is still converted and written";
    std::string strOut;
    ASSERT_TRUE(ReadFileBytes(dir.File("out.csv"), &strOut));
    size_t cbTwoLines = strClean.find('\n', strClean.find('\n') + 1) + 1;
    EXPECT_EQ(strClean.substr(0, cbTwoLines), strOut);
}

} // namespace
