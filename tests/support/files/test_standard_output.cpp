// A prepared standard output on the null device holds what is printed in its
// buffer until a flush, as on a file or a pipe: a child process (this program
// started again) with its standard output on the null device prints, points
// its standard output at a file and flushes, and the file gets whatever the
// stream held back. Printed straight through, the text went to the null
// device and the file stays empty.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>

#include "OSFiles.h"

#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>
#define dup2 _dup2
#define getpid _getpid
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
#else
    int fdFile = open(szPath, O_WRONLY | O_CREAT | O_TRUNC, 0666);
#endif
    if (fdFile < 0 || dup2(fdFile, 1) < 0)
    {
        return 3;
    }
    return fflush(stdout) == 0 ? 0 : 4;
}

std::string OwnPath()
{
    char szPath[4096] = {};
#ifdef _WIN32
    GetModuleFileNameA(nullptr, szPath, sizeof(szPath) - 1);
#else
    ssize_t cch = readlink("/proc/self/exe", szPath, sizeof(szPath) - 1);
    if (cch > 0)
    {
        szPath[cch] = '\0';
    }
#endif
    return szPath;
}

#ifdef _WIN32
// Started with the null device for its standard handles, as a shell starts
// a program whose output goes to NUL: the runtime finds out what they are
// for itself, with nothing passed down from this process's own runtime.
int RunOnNullDevice(const std::string& strArgs)
{
    SECURITY_ATTRIBUTES sa = {sizeof(sa), nullptr, TRUE};
    HANDLE hNull = CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOA si = {};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = hNull;
    si.hStdOutput = hNull;
    si.hStdError = hNull;
    std::string strCmdLine = "\"" + OwnPath() + "\" " + strArgs;
    PROCESS_INFORMATION pi = {};
    DWORD dwExit = 1;
    if (hNull != INVALID_HANDLE_VALUE && CreateProcessA(nullptr, &strCmdLine[0], nullptr, nullptr,
                                                        TRUE, 0, nullptr, nullptr, &si, &pi))
    {
        WaitForSingleObject(pi.hProcess, INFINITE);
        GetExitCodeProcess(pi.hProcess, &dwExit);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    CloseHandle(hNull);
    return (int)dwExit;
}
#else
int RunOnNullDevice(const std::string& strArgs)
{
    return std::system(
        ("'" + OwnPath() + "' " + strArgs + " < /dev/null > /dev/null 2>&1").c_str());
}
#endif

// What the child's flush put in the file.
std::string RunChildOnNullDevice(const char* szPrepare)
{
    std::string strPath = testing::TempDir() + "standard_output_" +
                          std::to_string(static_cast<int>(getpid())) + "_" + szPrepare + ".txt";
    // No blanks in the build's and the temporary folder's paths.
    std::string strArgs = std::string(CHILD_FLAG) + " " + szPrepare + " " + strPath;
    if (RunOnNullDevice(strArgs) != 0)
    {
        ADD_FAILURE() << "child failed: " << strArgs;
    }
    std::string strText;
    FILE* pFile = fopen(strPath.c_str(), "rb");
    if (pFile == nullptr)
    {
        ADD_FAILURE() << "no file from " << strArgs;
        return strText;
    }
    char achChunk[256];
    size_t cb;
    while ((cb = fread(achChunk, 1, sizeof(achChunk), pFile)) > 0)
    {
        strText.append(achChunk, cb);
    }
    fclose(pFile);
    std::remove(strPath.c_str());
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
