// The print helpers flush: their text is on a redirected, fully buffered
// stream as soon as they return. A child process (this program started again)
// prints and then ends without flushing anything, so whatever its file or pipe
// holds was written by the call itself.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "OSCore.h"

#ifdef _WIN32
#include <process.h>
#include <windows.h>
#define popen _popen
#define pclose _pclose
#else
#include <unistd.h>
#endif

namespace
{

const char CHILD_FLAG[] = "--print-child";
// No line break: a line-buffered stream would flush at one by itself.
const char CHILD_TEXT_FORMAT[] = "text %d on %s";

std::string ExpectedChildText(const char* szMode)
{
    char szText[128];
    snprintf(szText, sizeof(szText), CHILD_TEXT_FORMAT, 42, szMode);
    return szText;
}

void EndWithoutFlushing()
{
#ifdef _WIN32
    // The C runtime's _Exit still flushes here; TerminateProcess does not.
    TerminateProcess(GetCurrentProcess(), 0);
#endif
    std::_Exit(0);
}

int RunChild(const char* szMode)
{
    static char achBuffer[4096];
    const std::string strMode = szMode;
    FILE* pStream = strMode == "stderr" ? stderr : stdout;
    // Fully buffered, as a redirected stream is.
    setvbuf(pStream, achBuffer, _IOFBF, sizeof(achBuffer));
    if (strMode == "stdout")
    {
        PrintAndFlush(CHILD_TEXT_FORMAT, 42, szMode);
    }
    else if (strMode == "stderr")
    {
        PrintErrorAndFlush(CHILD_TEXT_FORMAT, 42, szMode);
    }
    else if (strMode == "unflushed")
    {
        // The control: a plain buffered print must be lost by the exit below.
        fprintf(stdout, CHILD_TEXT_FORMAT, 42, szMode);
    }
    else
    {
        return 2;
    }
    EndWithoutFlushing();
    return 0;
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

std::string ChildCommand(const char* szMode)
{
#ifdef _WIN32
    // cmd.exe strips quotes unpredictably; the build paths have no blanks.
    return OwnPath() + " " + CHILD_FLAG + " " + szMode;
#else
    return "'" + OwnPath() + "' " + CHILD_FLAG + " " + szMode;
#endif
}

std::string ReadAll(FILE* pFile)
{
    std::string strText;
    char achChunk[256];
    size_t cb;
    while ((cb = fread(achChunk, 1, sizeof(achChunk), pFile)) > 0)
    {
        strText.append(achChunk, cb);
    }
    return strText;
}

std::string RunChildIntoPipe(const char* szMode)
{
    // Both streams of the child go into the pipe.
    std::string strCommand = ChildCommand(szMode) + " 2>&1";
    FILE* pPipe = popen(strCommand.c_str(), "r");
    if (pPipe == nullptr)
    {
        ADD_FAILURE() << "cannot start " << strCommand;
        return "";
    }
    std::string strText = ReadAll(pPipe);
    pclose(pPipe);
    return strText;
}

std::string RunChildIntoFile(const char* szMode)
{
#ifdef _WIN32
    int nPid = _getpid();
#else
    int nPid = static_cast<int>(getpid());
#endif
    std::string strPath =
        testing::TempDir() + "core_print_" + std::to_string(nPid) + "_" + szMode + ".txt";
    // Both streams of the child go into the file.
    std::string strCommand = ChildCommand(szMode) + " > " + strPath + " 2>&1";
    if (std::system(strCommand.c_str()) != 0)
    {
        ADD_FAILURE() << "child failed: " << strCommand;
    }
    std::string strText;
    FILE* pFile = fopen(strPath.c_str(), "rb");
    if (pFile != nullptr)
    {
        strText = ReadAll(pFile);
        fclose(pFile);
    }
    else
    {
        ADD_FAILURE() << "no output file " << strPath;
    }
    std::remove(strPath.c_str());
    return strText;
}

struct RedirectCase
{
    const char* szName;
    std::string (*pfnRun)(const char*);
};

const RedirectCase REDIRECT_CASES[] = {
    {"file", RunChildIntoFile},
    {"pipe", RunChildIntoPipe},
};

TEST(PrintAndFlush, TextIsOnTheRedirectedStreamWhenTheCallReturns)
{
    for (const RedirectCase& c : REDIRECT_CASES)
    {
        SCOPED_TRACE(c.szName);
        for (const char* szMode : {"stdout", "stderr"})
        {
            SCOPED_TRACE(szMode);
            EXPECT_EQ(c.pfnRun(szMode), ExpectedChildText(szMode));
        }
    }
}

TEST(PrintAndFlush, ChildLosesTextThatNobodyFlushed)
{
    // Without this the test above would pass even for a print that never flushes.
    for (const RedirectCase& c : REDIRECT_CASES)
    {
        SCOPED_TRACE(c.szName);
        EXPECT_EQ(c.pfnRun("unflushed"), "");
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && strcmp(argv[1], CHILD_FLAG) == 0)
    {
        return RunChild(argv[2]);
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
