// The tool in a console of its own: a pseudo console stands for the window
// a user would see, and what the tool writes comes back as the text shown.
#include <gtest/gtest.h>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>

#include "TestSupport.h"

namespace
{

// Not in every SDK's headers: the pseudo console is looked up at run time.
typedef void* PseudoConsoleHandle;
typedef HRESULT(WINAPI* CreatePseudoConsoleCall)(COORD, HANDLE, HANDLE, DWORD,
                                                 PseudoConsoleHandle*);
typedef void(WINAPI* ClosePseudoConsoleCall)(PseudoConsoleHandle);
const DWORD_PTR ATTRIBUTE_PSEUDOCONSOLE = 0x00020016;

struct ConsoleRun
{
    bool bStarted;
    DWORD dwExit;
    // The console's output as the pseudo console renders it, in UTF-8.
    std::string strShown;
};

// The console's two ends as the test holds them, and what it types.
struct ConsoleEnds
{
    HANDLE hShown;
    HANDLE hTyped;
    std::string* pstrShown;
    // Typed once the runner says that the program has ended.
    std::string strTypedAfter;
};

// Reads what the console shows until it closes, and types the line after.
DWORD WINAPI ReadShown(LPVOID pContext)
{
    ConsoleEnds* pEnds = static_cast<ConsoleEnds*>(pContext);
    bool bTyped = pEnds->strTypedAfter.empty();
    char acBuf[4096];
    DWORD cbRead = 0;
    while (ReadFile(pEnds->hShown, acBuf, sizeof(acBuf), &cbRead, nullptr) && cbRead > 0)
    {
        pEnds->pstrShown->append(acBuf, cbRead);
        if (!bTyped && pEnds->pstrShown->find("program ended") != std::string::npos)
        {
            DWORD cbWritten = 0;
            WriteFile(pEnds->hTyped, pEnds->strTypedAfter.data(),
                      (DWORD)pEnds->strTypedAfter.size(), &cbWritten, nullptr);
            bTyped = true;
        }
    }
    return 0;
}

// Runs strCommand through the console runner in a new pseudo console whose
// output code page is uCodePage at the start. With keys to type, its standard
// input is the console, typed into at once; strTypedAfter is typed when the
// command has ended. Without, standard input is the null device.
ConsoleRun RunInConsole(UINT uCodePage, const std::string& strCommand, const std::string& strDir,
                        const std::string& strTyped = "", const std::string& strTypedAfter = "")
{
    ConsoleRun run = {false, 0, ""};
    HMODULE hKernel = GetModuleHandleA("kernel32.dll");
    CreatePseudoConsoleCall pfnCreate =
        (CreatePseudoConsoleCall)(void*)GetProcAddress(hKernel, "CreatePseudoConsole");
    ClosePseudoConsoleCall pfnClose =
        (ClosePseudoConsoleCall)(void*)GetProcAddress(hKernel, "ClosePseudoConsole");
    HANDLE hInRead, hInWrite, hOutRead, hOutWrite;
    if (pfnCreate == nullptr || pfnClose == nullptr || !CreatePipe(&hInRead, &hInWrite, nullptr, 0))
    {
        return run;
    }
    CreatePipe(&hOutRead, &hOutWrite, nullptr, 0);
    PseudoConsoleHandle hConsole = nullptr;
    COORD size = {200, 50};
    if (pfnCreate(size, hInRead, hOutWrite, 0, &hConsole) != S_OK)
    {
        return run;
    }
    ConsoleEnds ends = {hOutRead, hInWrite, &run.strShown, strTypedAfter};
    HANDLE hReader = CreateThread(nullptr, 0, ReadShown, &ends, 0, nullptr);
    DWORD cbTyped = 0;
    WriteFile(hInWrite, strTyped.data(), (DWORD)strTyped.size(), &cbTyped, nullptr);

    SIZE_T cbList = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &cbList);
    std::string strList(cbList, '\0');
    LPPROC_THREAD_ATTRIBUTE_LIST pList = (LPPROC_THREAD_ATTRIBUTE_LIST)&strList[0];
    InitializeProcThreadAttributeList(pList, 1, 0, &cbList);
    UpdateProcThreadAttribute(pList, 0, ATTRIBUTE_PSEUDOCONSOLE, hConsole, sizeof(hConsole),
                              nullptr, nullptr);
    STARTUPINFOEXA si = {};
    si.StartupInfo.cb = sizeof(si);
    si.lpAttributeList = pList;
    std::string strLine =
        ConvertFromFsPath(ConvertToFsPath(ProgramDir()) / "m2q_console_runner.exe") + " " +
        std::to_string(uCodePage) + (strTyped.empty() ? " nul " : " console ") + strCommand;
    PROCESS_INFORMATION pi = {};
    if (CreateProcessA(nullptr, &strLine[0], nullptr, nullptr, FALSE, EXTENDED_STARTUPINFO_PRESENT,
                       nullptr, strDir.c_str(), &si.StartupInfo, &pi))
    {
        WaitForSingleObject(pi.hProcess, 30000);
        GetExitCodeProcess(pi.hProcess, &run.dwExit);
        run.bStarted = true;
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    pfnClose(hConsole);
    CloseHandle(hOutWrite);
    WaitForSingleObject(hReader, 10000);
    CloseHandle(hReader);
    CloseHandle(hOutRead);
    CloseHandle(hInRead);
    CloseHandle(hInWrite);
    DeleteProcThreadAttributeList(pList);
    return run;
}

// A note names a file whose name is outside the console's code page: the
// console shows it as written, and has its own code page back afterwards.
TEST(ToolConsoleOutput, ShowsUtf8NamesAndGivesTheCodePageBack)
{
    ScratchDir dir;
    std::string strCommand = "\"" + ToolPath() + "\" " + u8"日本.csv";
    ConsoleRun run = RunInConsole(850, strCommand, dir.Path());
    if (!run.bStarted && run.strShown.empty())
    {
        GTEST_SKIP() << "this system has no pseudo console";
    }
    ASSERT_TRUE(run.bStarted);
    EXPECT_EQ(1u, run.dwExit) << run.strShown;
    EXPECT_NE(std::string::npos, run.strShown.find(u8"日本.csv: cannot open")) << run.strShown;
    EXPECT_NE(std::string::npos, run.strShown.find("code page after: 850")) << run.strShown;
}

// At the prompt on a console, the line typed is taken whole: nothing of it
// is left for the program that reads the console next, as a shell would.
TEST(ToolConsoleInput, FinalWaitTakesTheWholeLine)
{
    ScratchDir dir;
    ASSERT_TRUE(WriteFileBytes(dir.File("in.csv"), "1;2;3;4;5;6;7;8;9\n"));
    std::string strCommand = "\"" + ToolPath() + "\" in.csv";
    ConsoleRun run = RunInConsole(850, strCommand, dir.Path(), "yecho RAN\r", "after\r");
    if (!run.bStarted && run.strShown.empty())
    {
        GTEST_SKIP() << "this system has no pseudo console";
    }
    ASSERT_TRUE(run.bStarted);
    EXPECT_EQ(0u, run.dwExit) << run.strShown;
    EXPECT_NE(std::string::npos, run.strShown.find("next line: after|")) << run.strShown;
}

} // namespace
