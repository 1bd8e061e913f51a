// The output replacement on its own: the target changes only when a complete
// new file takes its place, and no new file is left behind on any failure.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#ifndef _WIN32
#include <csignal>
#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include "OSCore.h"
#include "OSFiles.h"
#include "PositionConversion.h"
#include "ToolLineConversion.h"
#include "TestSupport.h"
#include "PlatformCallScope.h"
#include "platform/Platform.h"

using namespace m2q;
using namespace ossupport::platform;

using ossupport::platform::PlatformSetCall;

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
    std::string Target() const
    {
        return m_dir.File("out.csv");
    }

    ScratchDir m_dir;

  private:
    PlatformCallScope m_calls;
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
FILE* CreateFileThatFailsWrites(const char* szPath, const char*, bool)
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
    PlatformSetCall(&PlatformCalls::pfnCreateNewFile, CreateFileThatFailsWrites);
    FileReplacement replacement;
    ASSERT_EQ(RESULT_SUCCESS,
              BeginFileReplacement(&replacement, Target().c_str(), FILE_CONTENT_TEXT));
    fputs("1.000;2.000\n", replacement.pFile);
    EXPECT_EQ(REPLACEMENT_WRITE_FAILED, CloseAndCommit(&replacement));
    EXPECT_EQ(EARLIER, ReadOrEmpty(Target()));
    EXPECT_EQ(std::set<std::string>{"out.csv"}, ListNames(m_dir));
    EXPECT_NE('\0', replacement.szError[0]);
}

// The system's codes of a failing device and of a denied write (a full
// disk's comes with the test helpers).
#ifdef _WIN32
const unsigned long ERROR_CODE_DEVICE = 29;   // ERROR_WRITE_FAULT
const unsigned long ERROR_CODE_READ_ONLY = 5; // ERROR_ACCESS_DENIED
#else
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
    PlatformSetCall(&PlatformCalls::pfnWriteBlock, FailBlockWrite);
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

#ifndef _WIN32
// A block is handed to the disk as it is written, a hint the system may
// refuse: to a pipe, which takes none, the block still arrives whole, the
// write succeeds and the caller's errno stays as it was.
TEST(FileBlockTest, BlocksReachAPipeWithTheLastErrorKept)
{
    int aiPipe[2];
    ASSERT_EQ(0, pipe(aiPipe));
    FILE* pWrite = fdopen(aiPipe[1], "wb");
    ASSERT_NE(nullptr, pWrite);
    ASSERT_EQ(0, setvbuf(pWrite, nullptr, _IONBF, 0));
    errno = EINTR;
    EXPECT_TRUE(WriteFileBlock(pWrite, "1;2\n", 4));
    EXPECT_TRUE(WriteFileBlock(pWrite, "3;4\n", 4));
    EXPECT_EQ(EINTR, errno);
    ASSERT_EQ(0, fclose(pWrite));
    char acRead[16] = {};
    EXPECT_EQ(8, read(aiPipe[0], acRead, sizeof(acRead)));
    EXPECT_STREQ("1;2\n3;4\n", acRead);
    close(aiPipe[0]);
}
#endif

// The tool's line block: a megabyte, kept off the stack.
FastToolLines s_fastLines;

// The tool's lines go out in blocks: a block that a real stream refuses
// fails the close with the system's reason for it.
TEST_F(FileReplacementTest, ToolLinesFailedBlockReasonReachesTheClose)
{
#if defined(M2Q_FAST_NO_OUTPUT_BLOCK)
    GTEST_SKIP() << "built without the output block, for measuring: lines go through a stream";
#endif
    ASSERT_TRUE(WriteFileBytes(Target(), EARLIER));
    PlatformSetCall(&PlatformCalls::pfnCreateNewFile, CreateFileThatFailsWrites);
    FileReplacement replacement;
    ASSERT_EQ(RESULT_SUCCESS,
              BeginFileReplacement(&replacement, Target().c_str(), FILE_CONTENT_BYTES));
    (void)setvbuf(replacement.pFile, nullptr, _IONBF, 0);
    ConversionState state;
    InitConversionState(&state);
    // As the log reader leaves a line: slack after its zero.
    std::string strLine = "48.1;-4.5;10.0;20.0;0.0;0.2;1;2;1.5;0.3;0.1" + std::string(65, '\0');
    LineConversion conversion = StartFastToolLines(&s_fastLines);
    EXPECT_EQ(LINE_CONVERTED, conversion.pfnConvertLine(conversion.pContext, &state,
                                                        strLine.c_str(), replacement.pFile));
    conversion.pfnFinishLines(conversion.pContext, replacement.pFile);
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
    PlatformSetCall(&PlatformCalls::pfnReplaceFile, RefuseToReplace);
    FileReplacement replacement;
    ASSERT_EQ(RESULT_SUCCESS,
              BeginFileReplacement(&replacement, Target().c_str(), FILE_CONTENT_TEXT));
    fputs("1.000;2.000\n", replacement.pFile);
    EXPECT_EQ(REPLACEMENT_MOVE_FAILED, CloseAndCommit(&replacement));
    EXPECT_EQ(EARLIER, ReadOrEmpty(Target()));
    EXPECT_EQ(std::set<std::string>{"out.csv"}, ListNames(m_dir));
}

// The disk reports an error as the new file's data is put on it: the file
// may not hold what was written, so it never takes the target's place, and
// the reason is the one the system gave then.
bool FailToSync(FILE*)
{
    PlatformSetLastError(PlatformGetLastError() == 0 ? 5 : PlatformGetLastError());
    return false;
}

TEST_F(FileReplacementTest, FailedSyncRemovesNewFileAndKeepsTarget)
{
    ASSERT_TRUE(WriteFileBytes(Target(), EARLIER));
    PlatformSetCall(&PlatformCalls::pfnSyncFile, FailToSync);
    FileReplacement replacement;
    ASSERT_EQ(RESULT_SUCCESS,
              BeginFileReplacement(&replacement, Target().c_str(), FILE_CONTENT_TEXT));
    fputs("1.000;2.000\n", replacement.pFile);
    EXPECT_EQ(REPLACEMENT_WRITE_FAILED, CloseAndCommit(&replacement));
    EXPECT_EQ(EARLIER, ReadOrEmpty(Target()));
    EXPECT_EQ(std::set<std::string>{"out.csv"}, ListNames(m_dir));
    EXPECT_STREQ(replacement.szNewPath, replacement.szFailedPath);
    EXPECT_NE('\0', replacement.szError[0]);
}

// A new file that holds only part of what it should: where an earlier
// target stands it is kept beside it under a name that says so, taking no
// name that holds a file; where none stands it takes the target's place.
struct PartialCase
{
    const char* szName;
    bool bTargetExists;
    // Names of earlier partial results, each holding its own name.
    std::vector<std::string> astrTaken;
    // Where the new file ends up, "" for its own name; the target's name for
    // a file put in place.
    std::string strWhere;
};

std::ostream& operator<<(std::ostream& os, const PartialCase& c)
{
    return os << c.szName;
}

class PartialReplacementTest : public FileReplacementTest,
                               public testing::WithParamInterface<PartialCase>
{
};

TEST_P(PartialReplacementTest, KeptBesideAnEarlierTargetNeverOverAnything)
{
    const PartialCase& c = GetParam();
    if (c.bTargetExists)
    {
        ASSERT_TRUE(WriteFileBytes(Target(), EARLIER));
    }
    std::set<std::string> setExpected;
    for (const std::string& strTaken : c.astrTaken)
    {
        ASSERT_TRUE(WriteFileBytes(m_dir.File(strTaken), strTaken));
        setExpected.insert(strTaken);
    }
    FileReplacement replacement;
    ASSERT_EQ(RESULT_SUCCESS,
              BeginFileReplacement(&replacement, Target().c_str(), FILE_CONTENT_BYTES));
    std::string strOwnName = fs::path(replacement.szNewPath).filename().string();
    fputs("partial\n", replacement.pFile);
    ASSERT_EQ(REPLACEMENT_DONE, CloseReplacementFile(&replacement));
    ReplacementOutcome outcome = CommitPartialReplacement(&replacement);

    std::string strWhere = c.strWhere.empty() ? strOwnName : c.strWhere;
    EXPECT_EQ(strWhere == "out.csv" ? REPLACEMENT_DONE : REPLACEMENT_KEPT_BESIDE, outcome);
    if (outcome == REPLACEMENT_KEPT_BESIDE)
    {
        EXPECT_EQ(m_dir.File(strWhere), replacement.szNewPath);
    }
    EXPECT_EQ("partial\n", ReadOrEmpty(m_dir.File(strWhere)));
    if (c.bTargetExists)
    {
        EXPECT_EQ(EARLIER, ReadOrEmpty(Target()));
        setExpected.insert("out.csv");
    }
    for (const std::string& strTaken : c.astrTaken)
    {
        EXPECT_EQ(strTaken, ReadOrEmpty(m_dir.File(strTaken)));
    }
    setExpected.insert(strWhere);
    EXPECT_EQ(setExpected, ListNames(m_dir));
}

std::vector<std::string> PartialNames(int cNames)
{
    std::vector<std::string> astrNames = {"out.csv.partial"};
    for (int i = 1; i < cNames; i++)
    {
        astrNames.push_back("out.csv." + std::to_string(i) + ".partial");
    }
    return astrNames;
}

INSTANTIATE_TEST_SUITE_P(
    Partial, PartialReplacementTest,
    testing::Values(PartialCase{"NoTargetTakesItsPlace", false, {}, "out.csv"},
                    PartialCase{"BesideTheTarget", true, {}, "out.csv.partial"},
                    PartialCase{"EarlierPartialKept", true, PartialNames(1), "out.csv.1.partial"},
                    PartialCase{"NoTargetButEarlierPartial", false, PartialNames(1), "out.csv"},
                    PartialCase{"EveryPartialNameTakenKeepsItsOwn", true, PartialNames(10), ""}),
    [](const testing::TestParamInfo<PartialCase>& info) { return std::string(info.param.szName); });

// Injected checks and creates that fail: each failure names the path it is
// about, and a reason of its own.
#ifdef _WIN32
const unsigned long ACCESS_DENIED_CODE = 5; // ERROR_ACCESS_DENIED
#else
const unsigned long ACCESS_DENIED_CODE = EACCES;
#endif

std::string AccessDeniedText()
{
    char szText[256];
    return PlatformFormatError(ACCESS_DENIED_CODE, szText, sizeof(szText)) ? szText : "?";
}

PlatformReplaceCheck CheckFindsFolderDenied(const char*, const char*)
{
    PlatformSetLastError(ACCESS_DENIED_CODE);
    return PLATFORM_REPLACE_FOLDER_DENIED;
}

PlatformReplaceCheck CheckFindsStickyFolder(const char*, const char*)
{
    return PLATFORM_REPLACE_STICKY_FOLDER;
}

FILE* CreateDenied(const char*, const char*, bool)
{
    PlatformSetLastError(ACCESS_DENIED_CODE);
    return nullptr;
}

struct FailureCase
{
    const char* szName;
    PlatformReplaceCheck (*pfnCheck)(const char*, const char*);
    FILE* (*pfnCreate)(const char*, const char*, bool);
    // Stale new files under every name the replacement tries.
    bool bStaleNames;
    // The path the failure must name: "folder", "target" or "last new name".
    const char* szFailedPath;
    std::string strReasonHas;
};

std::ostream& operator<<(std::ostream& os, const FailureCase& c)
{
    return os << c.szName;
}

class ReplacementFailureTest : public FileReplacementTest,
                               public testing::WithParamInterface<FailureCase>
{
};

std::string NewNameOfTry(const std::string& strTarget, int iTry)
{
    std::string strPid = std::to_string(PlatformGetProcessId());
    return strTarget + "." + strPid + (iTry == 0 ? "" : "-" + std::to_string(iTry)) + ".incomplete";
}

TEST_P(ReplacementFailureTest, NamesThePathThatFailedAndWhy)
{
    const FailureCase& c = GetParam();
    if (c.pfnCheck != nullptr)
    {
        PlatformSetCall(&PlatformCalls::pfnCheckReplaceable, c.pfnCheck);
    }
    if (c.pfnCreate != nullptr)
    {
        PlatformSetCall(&PlatformCalls::pfnCreateNewFile, c.pfnCreate);
    }
    std::set<std::string> setBefore = {"out.csv"};
    ASSERT_TRUE(WriteFileBytes(Target(), EARLIER));
    for (int iTry = 0; c.bStaleNames && iTry < 10; iTry++)
    {
        ASSERT_TRUE(WriteFileBytes(NewNameOfTry(Target(), iTry), "stale"));
        setBefore.insert(fs::path(NewNameOfTry(Target(), iTry)).filename().string());
    }
    FileReplacement replacement;
    EXPECT_EQ(RESULT_FAILURE,
              BeginFileReplacement(&replacement, Target().c_str(), FILE_CONTENT_TEXT));
    std::string strFailed = c.szFailedPath;
    std::string strExpected = strFailed == "target" ? Target()
                              : strFailed == "folder"
                                  ? (fs::path(m_dir.Path()) / "").string()
                                  : NewNameOfTry(Target(), c.bStaleNames ? 9 : 0);
    EXPECT_EQ(strExpected, replacement.szFailedPath);
    EXPECT_NE(std::string::npos, std::string(replacement.szError).find(c.strReasonHas))
        << replacement.szError;
    EXPECT_EQ(EARLIER, ReadOrEmpty(Target()));
    EXPECT_EQ(setBefore, ListNames(m_dir));
}

INSTANTIATE_TEST_SUITE_P(
    Failures, ReplacementFailureTest,
    testing::Values(
        FailureCase{"FolderDenied", CheckFindsFolderDenied, nullptr, false, "folder",
                    "no file may be created or removed in this folder: " + AccessDeniedText()},
        FailureCase{"StickyFolder", CheckFindsStickyFolder, nullptr, false, "folder",
                    "in this shared (sticky) folder only the owner of out.csv, the folder's "
                    "owner or root may replace it"},
        FailureCase{"CreateDenied", nullptr, CreateDenied, false, "last new name",
                    AccessDeniedText()},
        FailureCase{"EveryNewNameTaken", nullptr, nullptr, true, "last new name",
                    "this name and the 9 tried before it, from out.csv." +
                        std::to_string(PlatformGetProcessId()) +
                        ".incomplete on, are taken, probably by new files that stopped runs "
                        "left behind: remove them"}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.szName); });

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

// The new file takes the earlier target's permission bits whatever the
// umask, without its set-ID bits, and has them from its creation on, while
// it is written: never readable by more users than the target.
struct EarlierModeCase
{
    const char* szName;
    mode_t earlierMode;
    mode_t umaskValue;
    mode_t expectedMode;
};

std::ostream& operator<<(std::ostream& os, const EarlierModeCase& c)
{
    return os << c.szName;
}

class EarlierModeTest : public testing::TestWithParam<EarlierModeCase>
{
};

mode_t ModeOf(const std::string& strPath)
{
    struct stat st;
    return stat(strPath.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST_P(EarlierModeTest, NewFileHasTheTargetsPermissions)
{
    const EarlierModeCase& c = GetParam();
    ScratchDir dir;
    std::string strTarget = dir.File("out.csv");
    ASSERT_TRUE(WriteFileBytes(strTarget, EARLIER));
    ASSERT_EQ(0, chmod(strTarget.c_str(), c.earlierMode));
    mode_t oldUmask = umask(c.umaskValue);
    FileReplacement replacement;
    int iResult = BeginFileReplacement(&replacement, strTarget.c_str(), FILE_CONTENT_TEXT);
    umask(oldUmask);
    ASSERT_EQ(RESULT_SUCCESS, iResult);
    EXPECT_EQ(c.expectedMode, ModeOf(replacement.szNewPath));
    ASSERT_EQ(REPLACEMENT_DONE, CloseAndCommit(&replacement));
    EXPECT_EQ(c.expectedMode, ModeOf(strTarget));
}

INSTANTIATE_TEST_SUITE_P(EarlierModes, EarlierModeTest,
                         testing::Values(EarlierModeCase{"PrivateUnderNoUmask", 0600, 0, 0600},
                                         EarlierModeCase{"GroupSharedUnderUmask077", 0664, 077,
                                                         0664},
                                         EarlierModeCase{"GroupReadOnly", 0640, 022, 0640},
                                         EarlierModeCase{"SetIdBitsLeftOut", 06775, 022, 0775}),
                         [](const testing::TestParamInfo<EarlierModeCase>& info)
                         { return std::string(info.param.szName); });

// Root may give the new file the earlier one's owner and group: a private
// file of another user stays that user's alone.
TEST(EarlierOwner, CarriedOverWhereTheUserMaySetIt)
{
    if (geteuid() != 0)
    {
        GTEST_SKIP() << "only root may give a file to another user";
    }
    const uid_t UID_NOBODY = 65534;
    const gid_t GID_NOGROUP = 65534;
    ScratchDir dir;
    std::string strTarget = dir.File("out.csv");
    ASSERT_TRUE(WriteFileBytes(strTarget, EARLIER));
    ASSERT_EQ(0, chown(strTarget.c_str(), UID_NOBODY, GID_NOGROUP));
    ASSERT_EQ(0, chmod(strTarget.c_str(), 0600));
    FileReplacement replacement;
    ASSERT_EQ(RESULT_SUCCESS,
              BeginFileReplacement(&replacement, strTarget.c_str(), FILE_CONTENT_TEXT));
    ASSERT_EQ(REPLACEMENT_DONE, CloseAndCommit(&replacement));
    struct stat st;
    ASSERT_EQ(0, stat(strTarget.c_str(), &st));
    EXPECT_EQ(UID_NOBODY, st.st_uid);
    EXPECT_EQ(GID_NOGROUP, st.st_gid);
    EXPECT_EQ(0600u, st.st_mode & 07777);
}

// Something that is no file under the target's name is refused before
// anything is written, and left as it was: a FIFO's reader would wait for
// ever on a file renamed over it.
enum SpecialKind
{
    SPECIAL_FIFO,
    SPECIAL_SOCKET,
    SPECIAL_DEVICE
};

struct SpecialCase
{
    const char* szName;
    SpecialKind kind;
    const char* szReason;
};

std::ostream& operator<<(std::ostream& os, const SpecialCase& c)
{
    return os << c.szName;
}

class SpecialTargetTest : public testing::TestWithParam<SpecialCase>
{
};

bool MakeSpecial(const std::string& strPath, SpecialKind kind)
{
    switch (kind)
    {
    case SPECIAL_FIFO:
        return mkfifo(strPath.c_str(), 0666) == 0;
    case SPECIAL_SOCKET:
    {
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        struct sockaddr_un addr = {};
        addr.sun_family = AF_UNIX;
        snprintf(addr.sun_path, sizeof(addr.sun_path), "%s", strPath.c_str());
        bool bBound = fd >= 0 && bind(fd, (struct sockaddr*)&addr, sizeof(addr)) == 0;
        if (fd >= 0)
        {
            close(fd);
        }
        return bBound;
    }
    case SPECIAL_DEVICE:
        // The null device's numbers.
        return mknod(strPath.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    }
    return false;
}

TEST_P(SpecialTargetTest, RefusedAndLeftAsItWas)
{
    const SpecialCase& c = GetParam();
    if (c.kind == SPECIAL_DEVICE && geteuid() != 0)
    {
        GTEST_SKIP() << "only root may make a device node";
    }
    ScratchDir dir;
    std::string strTarget = dir.File("out.csv");
    ASSERT_TRUE(MakeSpecial(strTarget, c.kind));
    struct stat stBefore;
    ASSERT_EQ(0, lstat(strTarget.c_str(), &stBefore));
    FileReplacement replacement;
    EXPECT_EQ(RESULT_FAILURE,
              BeginFileReplacement(&replacement, strTarget.c_str(), FILE_CONTENT_TEXT));
    EXPECT_STREQ(strTarget.c_str(), replacement.szFailedPath);
    EXPECT_STREQ(c.szReason, replacement.szError);
    struct stat stAfter;
    ASSERT_EQ(0, lstat(strTarget.c_str(), &stAfter));
    EXPECT_EQ(stBefore.st_ino, stAfter.st_ino);
    EXPECT_EQ(stBefore.st_mode, stAfter.st_mode);
    EXPECT_EQ(std::set<std::string>{"out.csv"}, ListNames(dir));
}

INSTANTIATE_TEST_SUITE_P(
    Specials, SpecialTargetTest,
    testing::Values(
        SpecialCase{"Fifo", SPECIAL_FIFO,
                    "a FIFO (named pipe) stands under this name; it is left as it is. "},
        SpecialCase{"Socket", SPECIAL_SOCKET,
                    "a socket stands under this name; it is left as it is. "},
        SpecialCase{"Device", SPECIAL_DEVICE,
                    "a device stands under this name; it is left as it is. "}),
    [](const testing::TestParamInfo<SpecialCase>& info) { return std::string(info.param.szName); });
#endif

#ifdef _WIN32
// A device name opens the device itself, wherever the path points.
TEST(DeviceTarget, DeviceNameRefused)
{
    ScratchDir dir;
    for (const std::string& strTarget : {std::string("NUL"), dir.File("NUL")})
    {
        FileReplacement replacement;
        EXPECT_EQ(RESULT_FAILURE,
                  BeginFileReplacement(&replacement, strTarget.c_str(), FILE_CONTENT_TEXT))
            << strTarget;
        EXPECT_STREQ("a device stands under this name; it is left as it is. ", replacement.szError)
            << strTarget;
    }
    EXPECT_TRUE(ListNames(dir).empty());
}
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
    STOP_WHILE_KEEPING_PARTIAL,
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
        PlatformSetCall(&PlatformCalls::pfnRemoveFile, FailToRemove);
    }
    if (moment == STOP_WHILE_PUTTING_IN_PLACE)
    {
        PlatformSetCall(&PlatformCalls::pfnReplaceFile, StopWhileReplacing);
    }
    if (moment == STOP_WHILE_KEEPING_PARTIAL)
    {
        PlatformSetCall(&PlatformCalls::pfnMoveFileNoReplace, StopWhileReplacing);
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
    if (moment == STOP_WHILE_KEEPING_PARTIAL)
    {
        (void)CloseReplacementFile(&replacement);
        (void)CommitPartialReplacement(&replacement);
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
                    StopNoteCase{"WhileKeepingPartial", STOP_WHILE_KEEPING_PARTIAL,
                                 " as what was converted was kept beside <T>, which was left "
                                 "as it was: <N> holds it, or a .partial name beside it"},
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
