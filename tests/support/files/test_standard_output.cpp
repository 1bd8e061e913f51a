// A prepared standard output on the null device holds what is printed in its
// buffer until a flush, as on a file or a pipe: a child process (this program
// started again) with its standard output on the null device prints, points
// its standard output at a file and flushes, and the file gets whatever the
// stream held back. Printed straight through, the text went to the null
// device and the file stays empty.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>

#include "OSFiles.h"
#include "TestSupport.h"

#ifdef _WIN32
#include <io.h>
#include <sys/stat.h>
#else
#include <unistd.h>
#endif

namespace
{

const char CHILD_FLAG[] = "--standard-output-child";
// No line break: a line-buffered stream would flush at one by itself.
const char HELD_TEXT[] = "held back";

// Prints with standard output on the null device, prepared or not, then
// flushes into szPath.
int RunChild(const char* szPrepare, const char* szPath)
{
    if (strcmp(szPrepare, "prepared") == 0)
    {
        PrepareStandardStreams();
    }
    fputs(HELD_TEXT, stdout);
#ifdef _WIN32
    int fdFile = _open(szPath, _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
    bool bPointed = fdFile >= 0 && _dup2(fdFile, 1) == 0;
#else
    int fdFile = open(szPath, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    bool bPointed = fdFile >= 0 && dup2(fdFile, 1) >= 0;
#endif
    if (!bPointed)
    {
        return 3;
    }
    return fflush(stdout) == 0 ? 0 : 4;
}

// What the child's flush put in the file. The child's standard output is
// opened on the null device by the start itself, as a shell opens NUL or
// /dev/null: its runtime finds out what it is on its own.
std::string RunChildOnNullDevice(const char* szPrepare)
{
    ScratchDir dir;
    const std::string strPath = dir.File("flushed.txt");
    ProcessOptions options;
    options.streams = STREAMS_STDOUT_NULL_DEVICE;
    ProcessResult result = RunProcess(ProgramPath("test_support_standard_output"),
                                      {CHILD_FLAG, szPrepare, strPath}, dir.Path(), options);
    EXPECT_TRUE(result.bStarted);
    EXPECT_EQ(result.iExitStatus, 0) << result.strStderr;
    std::string strText;
    EXPECT_TRUE(ReadFileBytes(strPath, &strText));
    return strText;
}

TEST(PrepareStandardStreams, NullDeviceOutputIsBufferedUntilFlushed)
{
    EXPECT_EQ(RunChildOnNullDevice("prepared"), HELD_TEXT);
}

#ifdef _WIN32
// The runtime alone writes a standard output on a character device at once,
// one character at a time: without this the test above would pass for a
// preparation that did nothing.
TEST(PrepareStandardStreams, RuntimeAloneWritesTheNullDeviceAtOnce)
{
    EXPECT_EQ(RunChildOnNullDevice("unprepared"), "");
}
#endif

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && strcmp(argv[1], CHILD_FLAG) == 0)
    {
        return RunChild(argv[2], argv[3]);
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
