/*
 * Gives the tests UTF-8 path conversion, scratch directories, whole-file reads and writes, and a
 * way to run a built program and collect its output. Paths pass through ConvertToFsPath before
 * std::filesystem works on them and through ConvertFromFsPath on the way back, while fopen takes
 * the string as it is. RunProcess has one body for Windows and one for POSIX; both drain the
 * child's output pipe before waiting for its exit status.
 */
#include "TestSupport.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

std::string NativeText(const std::string& strText)
{
    std::string strNative;
    for (char ch : strText)
    {
        if (ch == '\n')
        {
            strNative += NATIVE_EOL;
        }
        else
        {
            strNative += ch;
        }
    }
    return strNative;
}

std::filesystem::path ConvertToFsPath(const std::string& strPath)
{
    return fs::u8path(strPath);
}

std::string ConvertFromFsPath(const std::filesystem::path& path)
{
    // u8string returns a std::string up to C++17; from C++20 on its type differs and this line
    // would not compile.
    return path.u8string();
}

namespace
{

unsigned long CurrentProcessId()
{
#ifdef _WIN32
    return (unsigned long)GetCurrentProcessId();
#else
    return (unsigned long)getpid();
#endif
}

} // namespace

ScratchDir::ScratchDir()
{
    // Shared by all objects of the process, so two directories made within the same clock tick
    // still get different names.
    static std::atomic<unsigned> s_cDirs{0};
    auto tick = std::chrono::steady_clock::now().time_since_epoch().count();
    for (;;)
    {
        fs::path dir =
            fs::temp_directory_path() / ("m2q-" + std::to_string(CurrentProcessId()) + "-" +
                                         std::to_string(tick) + "-" + std::to_string(s_cDirs++));
        std::error_code ec;
        // False for a name that already exists, so a directory left by another run is not taken
        // over; the next pass tries a higher counter.
        if (fs::create_directory(dir, ec))
        {
            m_strPath = ConvertFromFsPath(dir);
            return;
        }
    }
}

ScratchDir::~ScratchDir()
{
    // With an error code passed in, a failed removal is not thrown out of the destructor.
    std::error_code ec;
    fs::remove_all(ConvertToFsPath(m_strPath), ec);
}

std::string ScratchDir::File(const std::string& strName) const
{
    return ConvertFromFsPath(ConvertToFsPath(m_strPath) / ConvertToFsPath(strName));
}

bool WriteFileBytes(const std::string& strPath, const std::string& strBytes)
{
    FILE* pFile = fopen(strPath.c_str(), "wb");
    if (pFile == nullptr)
    {
        return false;
    }
    bool bOk = fwrite(strBytes.data(), 1, strBytes.size(), pFile) == strBytes.size();
    // fclose stands first so that the file is closed even after a short write. It also flushes the
    // buffer, so a full disk may show only here.
    return fclose(pFile) == 0 && bOk;
}

bool ReadFileBytes(const std::string& strPath, std::string* pstrBytes)
{
    FILE* pFile = fopen(strPath.c_str(), "rb");
    if (pFile == nullptr)
    {
        return false;
    }
    // Cleared only once the file is open: a failed open leaves the caller's string as it was, a
    // failed read leaves the bytes got so far.
    pstrBytes->clear();
    char buf[4096];
    size_t cbRead;
    while ((cbRead = fread(buf, 1, sizeof(buf), pFile)) > 0)
    {
        pstrBytes->append(buf, cbRead);
    }
    bool bOk = ferror(pFile) == 0;
    fclose(pFile);
    return bOk;
}

bool FileExists(const std::string& strPath)
{
    std::error_code ec;
    // symlink_status does not follow links, so a link whose target is gone still counts as
    // existing. An error gives a status that counts as not existing.
    return fs::exists(fs::symlink_status(ConvertToFsPath(strPath), ec));
}

std::string ProgramDir()
{
#ifdef _WIN32
    char szPath[MAX_PATH];
    DWORD cch = GetModuleFileNameA(nullptr, szPath, sizeof(szPath));
    std::string strExe(szPath, cch);
#else
    std::string strExe = fs::read_symlink("/proc/self/exe").string();
#endif
    return ConvertFromFsPath(ConvertToFsPath(strExe).parent_path());
}

std::string ToolPath()
{
#ifdef _WIN32
    return ConvertFromFsPath(ConvertToFsPath(ProgramDir()) / "morlek2queltdataloader.exe");
#else
    return ConvertFromFsPath(ConvertToFsPath(ProgramDir()) / "morlek2queltdataloader");
#endif
}

#ifdef _WIN32

namespace
{

// Quotes one parameter so that the runtime's parsing gives it back unchanged.
std::string QuoteArg(const std::string& strArg)
{
    std::string strQuoted = "\"";
    size_t cBackslashes = 0;
    for (char ch : strArg)
    {
        if (ch == '\\')
        {
            // Held back, since the number to write depends on what follows: one backslash before a
            // quote becomes three, one before a letter stays one.
            cBackslashes++;
            continue;
        }
        // Backslashes before a quote escape themselves, and the quote is escaped.
        strQuoted.append(ch == '"' ? cBackslashes * 2 + 1 : cBackslashes, '\\');
        cBackslashes = 0;
        strQuoted += ch;
    }
    // Trailing backslashes are doubled, or the last would escape the closing quote.
    strQuoted.append(cBackslashes * 2, '\\');
    return strQuoted + "\"";
}

} // namespace

ProcessResult RunProcess(const std::string& strProgram, const std::vector<std::string>& astrArgs,
                         const std::string& strWorkDir)
{
    ProcessResult result{false, -1, ""};
    SECURITY_ATTRIBUTES sa = {sizeof(sa), nullptr, TRUE};
    HANDLE hReadOut = nullptr;
    HANDLE hWriteOut = nullptr;
    if (!CreatePipe(&hReadOut, &hWriteOut, &sa, 0))
    {
        return result;
    }
    SetHandleInformation(hReadOut, HANDLE_FLAG_INHERIT, 0);
    HANDLE hNul = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                              OPEN_EXISTING, 0, nullptr);

    std::string strCmdLine = QuoteArg(strProgram);
    for (const std::string& strArg : astrArgs)
    {
        strCmdLine += " " + QuoteArg(strArg);
    }
    STARTUPINFOA si = {};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = hNul;
    si.hStdOutput = hWriteOut;
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION pi = {};
    BOOL bCreated = CreateProcessA(strProgram.c_str(), &strCmdLine[0], nullptr, nullptr, TRUE, 0,
                                   nullptr, strWorkDir.c_str(), &si, &pi);
    // Must come before the read loop: while this process holds a write end, ReadFile would not
    // report the end of the pipe.
    CloseHandle(hWriteOut);
    if (hNul != INVALID_HANDLE_VALUE)
    {
        CloseHandle(hNul);
    }
    if (bCreated)
    {
        char buf[4096];
        DWORD cbRead = 0;
        while (ReadFile(hReadOut, buf, sizeof(buf), &cbRead, nullptr) && cbRead > 0)
        {
            result.strStdout.append(buf, cbRead);
        }
        // Waiting before the pipe is drained could hang, with the child blocked on a full pipe.
        WaitForSingleObject(pi.hProcess, INFINITE);
        DWORD dwExit = 0;
        GetExitCodeProcess(pi.hProcess, &dwExit);
        result.bStarted = true;
        result.iExitStatus = (int)dwExit;
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    CloseHandle(hReadOut);
    return result;
}

#else

ProcessResult RunProcess(const std::string& strProgram, const std::vector<std::string>& astrArgs,
                         const std::string& strWorkDir)
{
    ProcessResult result{false, -1, ""};
    std::vector<char*> apszArgv;
    // The array borrows its strings from the parameters. It is built before fork because
    // allocating memory in the child is not async-signal-safe.
    apszArgv.push_back(const_cast<char*>(strProgram.c_str()));
    for (const std::string& strArg : astrArgs)
    {
        apszArgv.push_back(const_cast<char*>(strArg.c_str()));
    }
    apszArgv.push_back(nullptr);

    int afdPipe[2];
    if (pipe(afdPipe) != 0)
    {
        return result;
    }
    fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0)
    {
        close(afdPipe[0]);
        close(afdPipe[1]);
        return result;
    }
    if (pid == 0)
    {
        // Only async-signal-safe calls from here to exec.
        int fdNull = open("/dev/null", O_RDONLY);
        if (fdNull < 0 || dup2(fdNull, 0) < 0 || dup2(afdPipe[1], 1) < 0 ||
            chdir(strWorkDir.c_str()) != 0)
        {
            _exit(127);
        }
        close(afdPipe[0]);
        close(afdPipe[1]);
        close(fdNull);
        execv(strProgram.c_str(), apszArgv.data());
        // Reached only when execv fails. The parent still reports bStarted as true, with exit
        // status 127, so a missing program shows by its status here.
        _exit(127);
    }
    close(afdPipe[1]);
    char buf[4096];
    ssize_t cbRead;
    while ((cbRead = read(afdPipe[0], buf, sizeof(buf))) != 0)
    {
        if (cbRead < 0)
        {
            if (errno == EINTR)
            {
                continue;
            }
            break;
        }
        result.strStdout.append(buf, (size_t)cbRead);
    }
    close(afdPipe[0]);
    int iWaitStatus = 0;
    while (waitpid(pid, &iWaitStatus, 0) < 0 && errno == EINTR)
    {
    }
    result.bStarted = true;
    if (WIFEXITED(iWaitStatus))
    {
        result.iExitStatus = WEXITSTATUS(iWaitStatus);
    }
    else if (WIFSIGNALED(iWaitStatus))
    {
        // A child ended by signal 9 gives 137, for example.
        result.iExitStatus = 128 + WTERMSIG(iWaitStatus);
    }
    return result;
}

#endif
