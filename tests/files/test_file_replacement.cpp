// The output replacement on its own: the target changes only when a complete
// new file takes its place, and no new file is left behind on any failure.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <string>

#ifndef _WIN32
#include <csignal>
#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include "OSCore.h"
#include "OSFiles.h"
#include "PositionConversion.h"
#include "TestSupport.h"
#include "platform/Platform.h"

namespace fs = std::filesystem;

namespace
{

const std::string EARLIER = "earlier output\n";

std::set<std::string> ListNames(const ScratchDir& dir)
{
    std::set<std::string> setNames;
    for (const auto& item : fs::directory_iterator(dir.Path()))
    {
        setNames.insert(item.path().filename().string());
    }
    return setNames;
}

std::string ReadOrEmpty(const std::string& strPath)
{
    std::string strBytes;
    return ReadFileBytes(strPath, &strBytes) ? strBytes : "(unreadable)";
}

ReplacementOutcome CloseAndCommit(FileReplacement* pReplacement)
{
    ReplacementOutcome outcome = CloseReplacementFile(pReplacement);
    return outcome == REPLACEMENT_DONE ? CommitFileReplacement(pReplacement) : outcome;
}

// Puts a test's own calls in the table and the system's back at the end.
class FileReplacementTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        m_saved = g_platformFileCalls;
    }
    void TearDown() override
    {
        g_platformFileCalls = m_saved;
    }
    std::string Target() const
    {
        return m_dir.File("out.csv");
    }

    ScratchDir m_dir;

  private:
    PlatformFileCalls m_saved;
};

TEST_F(FileReplacementTest, CompleteFileTakesTheTargetsPlace)
{
    ASSERT_TRUE(WriteFileBytes(Target(), EARLIER));
    FileReplacement replacement;
    ASSERT_EQ(RESULT_SUCCESS,
              BeginFileReplacement(&replacement, Target().c_str(), FILE_CONTENT_TEXT));
    fputs("1.000;2.000\n", replacement.pFile);
    fflush(replacement.pFile);
    // Until the commit the target is untouched.
    EXPECT_EQ(EARLIER, ReadOrEmpty(Target()));
    EXPECT_EQ(REPLACEMENT_DONE, CloseAndCommit(&replacement));
    EXPECT_EQ(NativeText("1.000;2.000\n"), ReadOrEmpty(Target()));
    EXPECT_EQ(std::set<std::string>{"out.csv"}, ListNames(m_dir));
}

// A stream of bytes writes its lines' ends as given; a text stream turns
// "\n" into the line end the system's text files have.
TEST_F(FileReplacementTest, BytesAsTheyAreTextWithTheSystemsLineEnd)
{
    const std::string strBytes = std::string("1;2\n3;4") + TextFileLineEnd() + "5\r\n";
    for (FileContent content : {FILE_CONTENT_BYTES, FILE_CONTENT_TEXT})
    {
        FileReplacement replacement;
        ASSERT_EQ(RESULT_SUCCESS, BeginFileReplacement(&replacement, Target().c_str(), content));
        fputs(content == FILE_CONTENT_BYTES ? strBytes.c_str() : "1;2\n", replacement.pFile);
        ASSERT_EQ(REPLACEMENT_DONE, CloseAndCommit(&replacement));
        EXPECT_EQ(content == FILE_CONTENT_BYTES ? strBytes : "1;2" + std::string(TextFileLineEnd()),
                  ReadOrEmpty(Target()));
    }
}

TEST_F(FileReplacementTest, NewFileNamedAfterTargetAndProcess)
{
    FileReplacement replacement;
    ASSERT_EQ(RESULT_SUCCESS,
              BeginFileReplacement(&replacement, Target().c_str(), FILE_CONTENT_TEXT));
    EXPECT_EQ(Target() + "." + std::to_string(PlatformGetProcessId()) + ".incomplete",
              replacement.szNewPath);
    EXPECT_TRUE(FileExists(replacement.szNewPath));
    EXPECT_EQ(REPLACEMENT_DONE, CloseAndCommit(&replacement));
    EXPECT_EQ("", ReadOrEmpty(Target()));
}

// Near the system's limit on a path, a longer name beside the target would
// not be accepted: a short one in the same folder takes its place.
TEST_F(FileReplacementTest, TargetNearPathLimitGetsShortNewName)
{
    std::string strFolder = (fs::path(m_dir.Path()) / "").string();
    ASSERT_LT(strFolder.size(), 200u);
    std::string strTarget = strFolder + std::string(250 - strFolder.size(), 'n');
    FileReplacement replacement;
    ASSERT_EQ(RESULT_SUCCESS,
              BeginFileReplacement(&replacement, strTarget.c_str(), FILE_CONTENT_TEXT));
    EXPECT_EQ(strFolder + std::to_string(PlatformGetProcessId()) + ".incomplete",
              replacement.szNewPath);
    fputs("new\n", replacement.pFile);
    EXPECT_EQ(REPLACEMENT_DONE, CloseAndCommit(&replacement));
    EXPECT_EQ(NativeText("new\n"), ReadOrEmpty(strTarget));
}

// A run killed before it could clean up left its new file: the next run
// takes another name and leaves that file alone.
TEST_F(FileReplacementTest, StaleNewFileKeptAndPassedOver)
{
    std::string strStale = Target() + "." + std::to_string(PlatformGetProcessId()) + ".incomplete";
    ASSERT_TRUE(WriteFileBytes(strStale, "stale"));
    FileReplacement replacement;
    ASSERT_EQ(RESULT_SUCCESS,
              BeginFileReplacement(&replacement, Target().c_str(), FILE_CONTENT_TEXT));
    EXPECT_NE(strStale, replacement.szNewPath);
    fputs("new\n", replacement.pFile);
    EXPECT_EQ(REPLACEMENT_DONE, CloseAndCommit(&replacement));
    EXPECT_EQ("stale", ReadOrEmpty(strStale));
    EXPECT_EQ(NativeText("new\n"), ReadOrEmpty(Target()));
}

TEST_F(FileReplacementTest, AbandonRemovesNewFileAndKeepsTarget)
{
    ASSERT_TRUE(WriteFileBytes(Target(), EARLIER));
    FileReplacement replacement;
    ASSERT_EQ(RESULT_SUCCESS,
              BeginFileReplacement(&replacement, Target().c_str(), FILE_CONTENT_TEXT));
    fputs("half a line", replacement.pFile);
    AbandonFileReplacement(&replacement);
    EXPECT_EQ(EARLIER, ReadOrEmpty(Target()));
    EXPECT_EQ(std::set<std::string>{"out.csv"}, ListNames(m_dir));
}

TEST_F(FileReplacementTest, DirectoryUnderTargetNameRefused)
{
    ASSERT_TRUE(fs::create_directory(Target()));
    FileReplacement replacement;
    EXPECT_EQ(RESULT_FAILURE,
              BeginFileReplacement(&replacement, Target().c_str(), FILE_CONTENT_TEXT));
    EXPECT_NE('\0', replacement.szError[0]);
    EXPECT_EQ(std::set<std::string>{"out.csv"}, ListNames(m_dir));
}

// A plain create fails on a file the user may not write, so the replacement
// may not take its place either.
TEST_F(FileReplacementTest, ReadOnlyTargetRefused)
{
#ifndef _WIN32
    if (geteuid() == 0)
    {
        GTEST_SKIP() << "root may write any file";
    }
#endif
    ASSERT_TRUE(WriteFileBytes(Target(), EARLIER));
    fs::permissions(Target(),
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    FileReplacement replacement;
    EXPECT_EQ(RESULT_FAILURE,
              BeginFileReplacement(&replacement, Target().c_str(), FILE_CONTENT_TEXT));
    fs::permissions(Target(), fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(EARLIER, ReadOrEmpty(Target()));
    EXPECT_EQ(std::set<std::string>{"out.csv"}, ListNames(m_dir));
}

// The new file really is created, then a stream that cannot write is handed
// out for it: a full disk, as the writer sees one.
FILE* CreateFileThatFailsWrites(const char* szPath, bool)
{
    FILE* pFile = fopen(szPath, "wb");
    if (pFile == nullptr)
    {
        return nullptr;
    }
    fclose(pFile);
#ifdef _WIN32
    return fopen(szPath, "r");
#else
    return fopen("/dev/full", "w");
#endif
}

TEST_F(FileReplacementTest, FailedWriteRemovesNewFileAndKeepsTarget)
{
    ASSERT_TRUE(WriteFileBytes(Target(), EARLIER));
    g_platformFileCalls.pfnCreateNewFile = CreateFileThatFailsWrites;
    FileReplacement replacement;
    ASSERT_EQ(RESULT_SUCCESS,
              BeginFileReplacement(&replacement, Target().c_str(), FILE_CONTENT_TEXT));
    fputs("1.000;2.000\n", replacement.pFile);
    EXPECT_EQ(REPLACEMENT_WRITE_FAILED, CloseAndCommit(&replacement));
    EXPECT_EQ(EARLIER, ReadOrEmpty(Target()));
    EXPECT_EQ(std::set<std::string>{"out.csv"}, ListNames(m_dir));
    EXPECT_NE('\0', replacement.szError[0]);
}

// The system's codes of a full disk and of a failing device.
#ifdef _WIN32
const unsigned long ERROR_CODE_DISK_FULL = 112; // ERROR_DISK_FULL
const unsigned long ERROR_CODE_DEVICE = 29;     // ERROR_WRITE_FAULT
const unsigned long ERROR_CODE_READ_ONLY = 5;   // ERROR_ACCESS_DENIED
#else
const unsigned long ERROR_CODE_DISK_FULL = ENOSPC;
const unsigned long ERROR_CODE_DEVICE = EIO;
#endif

std::string SystemText(unsigned long ulCode)
{
    char szText[REPLACEMENT_ERROR_SIZE];
    return PlatformFormatError(ulCode, szText, sizeof(szText)) ? szText : "(no text)";
}

// Block writes that fail, the first as a full disk, any later one as a
// failing device.
int s_cFailedBlocks = 0;
bool FailBlockWrite(FILE*, const void*, size_t)
{
    PlatformSetLastError(s_cFailedBlocks++ == 0 ? ERROR_CODE_DISK_FULL : ERROR_CODE_DEVICE);
    return false;
}

struct BlockFailureCase
{
    const char* szName;
    int cFailedBlocks;
};

std::ostream& operator<<(std::ostream& os, const BlockFailureCase& c)
{
    return os << c.szName;
}

class BlockFailureTest : public FileReplacementTest,
                         public testing::WithParamInterface<BlockFailureCase>
{
};

// Between the failed write and the close, the rest of the run makes calls
// that change the system's last error: the close still tells the first
// failure's reason.
TEST_P(BlockFailureTest, CloseTellsTheFirstFailuresReason)
{
    ASSERT_TRUE(WriteFileBytes(Target(), EARLIER));
    FileReplacement replacement;
    ASSERT_EQ(RESULT_SUCCESS,
              BeginFileReplacement(&replacement, Target().c_str(), FILE_CONTENT_BYTES));
    g_platformFileCalls.pfnWriteBlock = FailBlockWrite;
    s_cFailedBlocks = 0;
    for (int i = 0; i < GetParam().cFailedBlocks; i++)
    {
        EXPECT_FALSE(WriteFileBlock(replacement.pFile, "1;2\n", 4));
        PlatformSetLastError(0);
    }
    EXPECT_EQ(REPLACEMENT_WRITE_FAILED, CloseAndCommit(&replacement));
    EXPECT_EQ(SystemText(ERROR_CODE_DISK_FULL), replacement.szError);
    EXPECT_EQ(EARLIER, ReadOrEmpty(Target()));
    EXPECT_EQ(std::set<std::string>{"out.csv"}, ListNames(m_dir));
}

INSTANTIATE_TEST_SUITE_P(Blocks, BlockFailureTest,
                         testing::Values(BlockFailureCase{"OneFailedBlock", 1},
                                         BlockFailureCase{"FirstOfTwoFailedBlocks", 2}),
                         [](const testing::TestParamInfo<BlockFailureCase>& info)
                         { return std::string(info.param.szName); });

// The tool's lines go out in blocks: a block that a real stream refuses
// fails the close with the system's reason for it.
TEST_F(FileReplacementTest, ToolLinesFailedBlockReasonReachesTheClose)
{
    ASSERT_TRUE(WriteFileBytes(Target(), EARLIER));
    g_platformFileCalls.pfnCreateNewFile = CreateFileThatFailsWrites;
    FileReplacement replacement;
    ASSERT_EQ(RESULT_SUCCESS,
              BeginFileReplacement(&replacement, Target().c_str(), FILE_CONTENT_BYTES));
    (void)setvbuf(replacement.pFile, nullptr, _IONBF, 0);
    ConversionState state;
    InitConversionState(&state);
    // As the log reader leaves a line: slack after its zero.
    std::string strLine = "48.1;-4.5;10.0;20.0;0.0;0.2;1;2;1.5;0.3;0.1" + std::string(65, '\0');
    ConvertPositionLine(&state, strLine.c_str(), replacement.pFile);
    FinishPositionLines(replacement.pFile);
    PlatformSetLastError(0);
    EXPECT_EQ(REPLACEMENT_WRITE_FAILED, CloseAndCommit(&replacement));
#ifdef _WIN32
    // Written to a handle opened for reading only.
    EXPECT_EQ(SystemText(ERROR_CODE_READ_ONLY), replacement.szError);
#else
    EXPECT_EQ(SystemText(ERROR_CODE_DISK_FULL), replacement.szError);
#endif
    EXPECT_EQ(EARLIER, ReadOrEmpty(Target()));
}

// A stream left in error by an earlier failed operation must not pass for
// written, although closing it succeeds.
TEST_F(FileReplacementTest, EarlierStreamErrorCountsThoughCloseSucceeds)
{
#ifdef _WIN32
    GTEST_SKIP() << "this runtime leaves the error flag clear on reading a write-only stream";
#endif
    ASSERT_TRUE(WriteFileBytes(Target(), EARLIER));
    FileReplacement replacement;
    ASSERT_EQ(RESULT_SUCCESS,
              BeginFileReplacement(&replacement, Target().c_str(), FILE_CONTENT_TEXT));
    fputs("1.000;2.000\n", replacement.pFile);
    // Reading a stream opened only for writing sets its error flag.
    EXPECT_EQ(EOF, fgetc(replacement.pFile));
    ASSERT_NE(0, ferror(replacement.pFile));
    EXPECT_EQ(REPLACEMENT_WRITE_FAILED, CloseAndCommit(&replacement));
    EXPECT_EQ(EARLIER, ReadOrEmpty(Target()));
    EXPECT_EQ(std::set<std::string>{"out.csv"}, ListNames(m_dir));
}

bool RefuseToReplace(const char*, const char*)
{
    return false;
}

TEST_F(FileReplacementTest, FailedMoveRemovesNewFileAndKeepsTarget)
{
    ASSERT_TRUE(WriteFileBytes(Target(), EARLIER));
    g_platformFileCalls.pfnReplaceFile = RefuseToReplace;
    FileReplacement replacement;
    ASSERT_EQ(RESULT_SUCCESS,
              BeginFileReplacement(&replacement, Target().c_str(), FILE_CONTENT_TEXT));
    fputs("1.000;2.000\n", replacement.pFile);
    EXPECT_EQ(REPLACEMENT_MOVE_FAILED, CloseAndCommit(&replacement));
    EXPECT_EQ(EARLIER, ReadOrEmpty(Target()));
    EXPECT_EQ(std::set<std::string>{"out.csv"}, ListNames(m_dir));
}

#ifndef _WIN32
// As a plain fopen(path, "w") would create it: 0666 less the umask, not the
// 0600 of a temporary file.
struct UmaskCase
{
    const char* szName;
    mode_t umaskValue;
    mode_t expectedMode;
};

std::ostream& operator<<(std::ostream& os, const UmaskCase& c)
{
    return os << c.szName;
}

class NewFileModeTest : public testing::TestWithParam<UmaskCase>
{
};

TEST_P(NewFileModeTest, PermissionsOfAPlainCreate)
{
    ScratchDir dir;
    std::string strTarget = dir.File("out.csv");
    mode_t oldUmask = umask(GetParam().umaskValue);
    FileReplacement replacement;
    int iResult = BeginFileReplacement(&replacement, strTarget.c_str(), FILE_CONTENT_TEXT);
    umask(oldUmask);
    ASSERT_EQ(RESULT_SUCCESS, iResult);
    ASSERT_EQ(REPLACEMENT_DONE, CloseAndCommit(&replacement));
    struct stat st;
    ASSERT_EQ(0, stat(strTarget.c_str(), &st));
    EXPECT_EQ(GetParam().expectedMode, st.st_mode & 07777);
}

INSTANTIATE_TEST_SUITE_P(
    Umasks, NewFileModeTest,
    testing::Values(UmaskCase{"Usual022", 022, 0644}, UmaskCase{"Group002", 002, 0664},
                    UmaskCase{"Private077", 077, 0600}, UmaskCase{"None", 0, 0666}),
    [](const testing::TestParamInfo<UmaskCase>& info) { return std::string(info.param.szName); });
#endif

#ifndef _WIN32
// The line a stop writes says what it left, whatever the replacement was
// doing. Each case runs in a child that the signal ends.
bool FailToRemove(const char*)
{
    return false;
}

bool StopWhileReplacing(const char*, const char*)
{
    raise(SIGTERM);
    return true;
}

enum StopMoment
{
    STOP_WHILE_WRITING,
    STOP_WHEN_NOT_REMOVABLE,
    STOP_WHILE_PUTTING_IN_PLACE,
    STOP_AFTER_THE_REPLACEMENT
};

struct StopNoteCase
{
    const char* szName;
    StopMoment moment;
    // The note after "prog: stopped by SIGTERM", <T> and <N> standing for
    // the target's and the new file's paths.
    const char* szNote;
};

std::ostream& operator<<(std::ostream& os, const StopNoteCase& c)
{
    return os << c.szName;
}

std::string ReplaceAll(std::string str, const std::string& strFrom, const std::string& strTo)
{
    for (size_t i = 0; (i = str.find(strFrom, i)) != std::string::npos; i += strTo.size())
    {
        str.replace(i, strFrom.size(), strTo);
    }
    return str;
}

void StopAt(StopMoment moment, const std::string& strTarget)
{
    NoteStopsOnStandardError("prog");
    if (moment == STOP_WHEN_NOT_REMOVABLE)
    {
        g_platformFileCalls.pfnRemoveFile = FailToRemove;
    }
    if (moment == STOP_WHILE_PUTTING_IN_PLACE)
    {
        g_platformFileCalls.pfnReplaceFile = StopWhileReplacing;
    }
    FileReplacement replacement;
    if (BeginFileReplacement(&replacement, strTarget.c_str(), FILE_CONTENT_BYTES) != 0)
    {
        _exit(2);
    }
    if (moment == STOP_WHILE_WRITING || moment == STOP_WHEN_NOT_REMOVABLE)
    {
        raise(SIGTERM);
    }
    (void)CloseAndCommit(&replacement);
    raise(SIGTERM);
}

class StopNoteTest : public FileReplacementTest, public testing::WithParamInterface<StopNoteCase>
{
};

TEST_P(StopNoteTest, SaysWhatTheStopLeft)
{
    std::string strTarget = ReplaceAll(Target(), ".", "\\.");
    std::string strNote = ReplaceAll(GetParam().szNote, ".", "\\.");
    strNote = ReplaceAll(strNote, "<T>", strTarget);
    // The child's process id is not known here: any digits.
    strNote = ReplaceAll(strNote, "<N>", strTarget + "\\.[0-9]+\\.incomplete");
    EXPECT_EXIT(StopAt(GetParam().moment, Target()), testing::KilledBySignal(SIGTERM),
                "^prog: stopped by SIGTERM" + strNote + "\n$");
}

INSTANTIATE_TEST_SUITE_P(
    Moments, StopNoteTest,
    testing::Values(StopNoteCase{"WhileWriting", STOP_WHILE_WRITING,
                                 ": the new output was removed, <T> left as it was"},
                    StopNoteCase{"NewFileNotRemovable", STOP_WHEN_NOT_REMOVABLE,
                                 ": <T> left as it was; <N> may be left behind"},
                    StopNoteCase{
                        "WhilePuttingInPlace", STOP_WHILE_PUTTING_IN_PLACE,
                        " as the complete output was put in place: <T> holds it, or else <N> does"},
                    StopNoteCase{"AfterTheReplacement", STOP_AFTER_THE_REPLACEMENT,
                                 ": no unfinished output left"}),
    [](const testing::TestParamInfo<StopNoteCase>& info)
    { return std::string(info.param.szName); });
#endif

TEST(OpenInputFile, RefusesADirectoryOpensAFile)
{
    ScratchDir dir;
    ASSERT_TRUE(fs::create_directory(dir.File("logdir")));
    char szError[INPUT_ERROR_SIZE];
    EXPECT_EQ(nullptr, OpenInputFile(dir.File("logdir").c_str(), szError));
    EXPECT_STREQ("Is a directory, not a file. ", szError);
    ASSERT_TRUE(WriteFileBytes(dir.File("log.csv"), "1;2\n"));
    FILE* pFile = OpenInputFile(dir.File("log.csv").c_str(), szError);
    ASSERT_NE(nullptr, pFile);
    char szLine[16];
    EXPECT_NE(nullptr, fgets(szLine, sizeof(szLine), pFile));
    EXPECT_STREQ("1;2\n", szLine);
    fclose(pFile);
}

#ifdef _WIN32
// The prefix that lifts the limit on a path's length leads to the device
// namespace too; a drive's path under it is a file still.
TEST(OpenInputFile, OpensAFileUnderTheLongPathPrefix)
{
    ScratchDir dir;
    ASSERT_TRUE(WriteFileBytes(dir.File("log.csv"), "1;2\n"));
    std::string strPath = "\\\\?\\" + fs::absolute(dir.File("log.csv")).string();
    char szError[INPUT_ERROR_SIZE];
    FILE* pFile = OpenInputFile(strPath.c_str(), szError);
    ASSERT_NE(nullptr, pFile) << strPath << ": " << szError;
    fclose(pFile);
}
#else
// A socket cannot be opened as a file: it is told for what it is, not by the
// open's "No such device or address".
TEST(OpenInputFile, RefusesASocket)
{
    ScratchDir dir;
    std::string strPath = dir.File("log.sock");
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    struct sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    ASSERT_LT(strPath.size(), sizeof(addr.sun_path));
    memcpy(addr.sun_path, strPath.c_str(), strPath.size() + 1);
    ASSERT_EQ(0, bind(fd, reinterpret_cast<struct sockaddr*>(&addr), sizeof(addr)));
    char szError[INPUT_ERROR_SIZE];
    EXPECT_EQ(nullptr, OpenInputFile(strPath.c_str(), szError));
    EXPECT_STREQ("Is a socket, not a file or a pipe. ", szError);
    close(fd);
}
#endif

} // namespace
