/*
 * Supplies tests with temporary streams, scratch folders, whole-file reads and writes, and a way
 * to run a program and capture what it does. Paths travel as UTF-8 strings and become filesystem
 * paths only inside the helpers. RunProcess has one body for Windows and one for POSIX, both
 * following the same course: prepare standard input, a pipe for output and a temporary file for
 * errors, start the child, read the pipe to its end, wait, then collect the errors and the unread
 * input. The order matters, because a child blocked on a full pipe would never exit.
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

// The Windows runtime's tmpfile names its files in the root of the drive
// from a counter of its own, which test programs running side by side share:
// one of them now and then finds its name taken and gets no file. A name the
// system makes unique in the temporary folder, removed at the close, is safe.
FILE* OpenTempStream(void)
{
#ifdef _WIN32
    char szFolder[MAX_PATH];
    char szPath[MAX_PATH];
    // A result of MAX_PATH or more is the size that would have been needed, not a length written,
    // so it counts as a failure like 0.
    DWORD cch = GetTempPathA(MAX_PATH, szFolder);
    if (cch == 0 || cch >= MAX_PATH || GetTempFileNameA(szFolder, "m2q", 0, szPath) == 0)
    {
        return nullptr;
    }
    // "D": removed when closed; the system made the name and the empty file.
    return fopen(szPath, "w+bD");
#else
    return tmpfile();
#endif
}

// Gives a stream that holds strBytes and stands at its start, or null when no temporary file could
// be made. The caller closes it.
FILE* StreamOf(const std::string& strBytes)
{
    FILE* pFile = OpenTempStream();
    if (pFile != nullptr)
    {
        fwrite(strBytes.data(), 1, strBytes.size(), pFile);
        // Besides going back to the start, this is the positioning step that C requires between
        // writing a stream and reading it.
        rewind(pFile);
    }
    return pFile;
}

std::string Repeat(const std::string& str, int cTimes)
{
    std::string strOut;
    for (int i = 0; i < cTimes; i++)
    {
        strOut += str;
    }
    return strOut;
}

// Replaces each '\n' with NATIVE_EOL, giving the text as a text-mode file holds it on this
// platform. Other characters, '\r' included, pass unchanged.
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

// Reads the string as UTF-8 on every platform, where building a path straight from it would use
// the Windows code page. ConvertFromFsPath is the way back.
std::filesystem::path ConvertToFsPath(const std::string& strPath)
{
    return fs::u8path(strPath);
}

std::string ConvertFromFsPath(const std::filesystem::path& path)
{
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

// Makes a new folder under the system's temporary one, with a name built from process id, clock
// tick and counter, such as m2q-4711-98765-0. The process id separates test programs running side
// by side, and the counter separates objects within one program.
ScratchDir::ScratchDir()
{
    static std::atomic<unsigned> s_cDirs{0};
    auto tick = std::chrono::steady_clock::now().time_since_epoch().count();
    for (;;)
    {
        fs::path dir =
            fs::temp_directory_path() / ("m2q-" + std::to_string(CurrentProcessId()) + "-" +
                                         std::to_string(tick) + "-" + std::to_string(s_cDirs++));
        std::error_code ec;
        // create_directory gives false for a folder that already exists, so only a folder made by
        // this very call is taken. The next round differs in its counter.
        if (fs::create_directory(dir, ec))
        {
            m_strPath = ConvertFromFsPath(dir);
            return;
        }
    }
}

ScratchDir::~ScratchDir()
{
    // With an error code remove_all reports failure instead of throwing, which a destructor must
    // not do; a folder that cannot be removed is left.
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
    // Opened as binary, the file gets exactly these bytes, with no line-end translation on
    // Windows.
    bool bOk = fwrite(strBytes.data(), 1, strBytes.size(), pFile) == strBytes.size();
    // fclose stands first so that the file is closed even after a short write. Its result counts
    // too, since buffered bytes may fail only when they are flushed here.
    return fclose(pFile) == 0 && bOk;
}

// Replaces the content of *pstrBytes; when the file cannot be opened, the old content stays. After
// a read error the result is false and the string holds what was read until then.
bool ReadFileBytes(const std::string& strPath, std::string* pstrBytes)
{
    FILE* pFile = fopen(strPath.c_str(), "rb");
    if (pFile == nullptr)
    {
        return false;
    }
    pstrBytes->clear();
    char buf[4096];
    size_t cbRead;
    while ((cbRead = fread(buf, 1, sizeof(buf), pFile)) > 0)
    {
        pstrBytes->append(buf, cbRead);
    }
    // fread returns 0 both at the end of the file and on an error; ferror tells them apart.
    bool bOk = ferror(pFile) == 0;
    fclose(pFile);
    return bOk;
}

// Checks the name itself without following links, so a symbolic link whose target is gone still
// counts as existing.
bool FileExists(const std::string& strPath)
{
    std::error_code ec;
    return fs::exists(fs::symlink_status(ConvertToFsPath(strPath), ec));
}

// Takes the folder from the running executable's own path, so the result does not depend on the
// working directory.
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
    return ProgramPath("morlek2queltdataloader");
}

// Names a program in the same folder as the running test program, with .exe added on Windows.
// Whether it exists is not checked.
std::string ProgramPath(const char* szName)
{
#ifdef _WIN32
    return ConvertFromFsPath(ConvertToFsPath(ProgramDir()) / (std::string(szName) + ".exe"));
#else
    return ConvertFromFsPath(ConvertToFsPath(ProgramDir()) / szName);
#endif
}

ProcessResult RunProcess(const std::string& strProgram, const std::vector<std::string>& astrArgs,
                         const std::string& strWorkDir)
{
    return RunProcess(strProgram, astrArgs, strWorkDir, ProcessOptions());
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
        // Backslashes are only counted here, because their number in the output depends on what
        // follows. Before an ordinary character they stay as they are; before a quote, two become
        // five, four for the pair and one for the quote; at the end they double, so that the
        // closing quote is not escaped.
        if (ch == '\\')
        {
            cBackslashes++;
            continue;
        }
        // Backslashes before a quote escape themselves, and the quote is escaped.
        strQuoted.append(ch == '"' ? cBackslashes * 2 + 1 : cBackslashes, '\\');
        cBackslashes = 0;
        strQuoted += ch;
    }
    strQuoted.append(cBackslashes * 2, '\\');
    return strQuoted + "\"";
}

// Errors go to a scratch file rather than a second pipe, which the child
// could fill while the parent waits on the first.
HANDLE CreateInheritableScratchFile(SECURITY_ATTRIBUTES* pSa, std::string* pstrPath)
{
    char szDir[MAX_PATH];
    char szPath[MAX_PATH];
    if (GetTempPathA(sizeof(szDir), szDir) == 0 || GetTempFileNameA(szDir, "m2q", 0, szPath) == 0)
    {
        return INVALID_HANDLE_VALUE;
    }
    *pstrPath = szPath;
    return CreateFileA(szPath, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       pSa, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr);
}

// The null device, or the read end of a pipe that holds strText and no writer.
HANDLE OpenStandardInput(const std::string& strText, SECURITY_ATTRIBUTES* pSa)
{
    if (strText.empty())
    {
        return CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, pSa,
                           OPEN_EXISTING, 0, nullptr);
    }
    HANDLE hRead = INVALID_HANDLE_VALUE;
    HANDLE hWrite = INVALID_HANDLE_VALUE;
    if (!CreatePipe(&hRead, &hWrite, pSa, 0))
    {
        return INVALID_HANDLE_VALUE;
    }
    DWORD cbWritten = 0;
    WriteFile(hWrite, strText.data(), (DWORD)strText.size(), &cbWritten, nullptr);
    // With the only writer closed, a reader gets the end of input after the text instead of
    // waiting for more.
    CloseHandle(hWrite);
    return hRead;
}

std::string ReadToEnd(HANDLE hFile)
{
    std::string strBytes;
    char buf[4096];
    DWORD cbRead = 0;
    while (ReadFile(hFile, buf, sizeof(buf), &cbRead, nullptr) && cbRead > 0)
    {
        strBytes.append(buf, cbRead);
    }
    return strBytes;
}

} // namespace

ProcessResult RunProcess(const std::string& strProgram, const std::vector<std::string>& astrArgs,
                         const std::string& strWorkDir, const ProcessOptions& options)
{
    // The result of a failed start: not started, exit status -1 and empty texts.
    ProcessResult result{false, -1, "", "", ""};
    SECURITY_ATTRIBUTES sa = {sizeof(sa), nullptr, TRUE};
    HANDLE hReadOut = nullptr;
    HANDLE hWriteOut = nullptr;
    if (!CreatePipe(&hReadOut, &hWriteOut, &sa, 0))
    {
        return result;
    }
    // The security attributes made both pipe ends inheritable, but the child needs just the write
    // end; the read end stays with the parent.
    SetHandleInformation(hReadOut, HANDLE_FLAG_INHERIT, 0);
    HANDLE hStdin = OpenStandardInput(options.strStdinText, &sa);
    std::string strErrPath;
    HANDLE hErr = CreateInheritableScratchFile(&sa, &strErrPath);

    // The program's path also goes first in the command line, where the child's runtime expects
    // its argument 0.
    std::string strCmdLine = QuoteArg(strProgram);
    for (const std::string& strArg : astrArgs)
    {
        strCmdLine += " " + QuoteArg(strArg);
    }
    STARTUPINFOA si = {};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESTDHANDLES;
    // The null device opened here, as a shell opens NUL for a program's output.
    HANDLE hNull = options.streams == STREAMS_STDOUT_NULL_DEVICE
                       ? CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                                     OPEN_EXISTING, 0, nullptr)
                       : INVALID_HANDLE_VALUE;
    si.hStdInput = hStdin;
    si.hStdOutput = hNull != INVALID_HANDLE_VALUE ? hNull : hWriteOut;
    si.hStdError = hErr;
    PROCESS_INFORMATION pi = {};
    BOOL bCreated = CreateProcessA(strProgram.c_str(), &strCmdLine[0], nullptr, nullptr, TRUE, 0,
                                   nullptr, strWorkDir.c_str(), &si, &pi);
    // Must come after the child has inherited the handle and before the read loop: while the
    // parent held a write end, ReadFile would never report the end of the pipe.
    CloseHandle(hWriteOut);
    if (hNull != INVALID_HANDLE_VALUE)
    {
        CloseHandle(hNull);
    }
    if (bCreated)
    {
        char buf[4096];
        DWORD cbRead = 0;
        // Reading comes before waiting. A child with more output than the pipe holds blocks until
        // someone reads, so waiting first could last forever.
        while (ReadFile(hReadOut, buf, sizeof(buf), &cbRead, nullptr) && cbRead > 0)
        {
            result.strStdout.append(buf, cbRead);
        }
        WaitForSingleObject(pi.hProcess, INFINITE);
        DWORD dwExit = 0;
        GetExitCodeProcess(pi.hProcess, &dwExit);
        result.bStarted = true;
        result.iExitStatus = (int)dwExit;
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    if (hStdin != INVALID_HANDLE_VALUE)
    {
        // The parent kept its read handle, so what is still in the pipe is the text the child did
        // not take. The null device has nothing to return and is skipped.
        if (!options.strStdinText.empty())
        {
            result.strStdinLeft = ReadToEnd(hStdin);
        }
        CloseHandle(hStdin);
    }
    if (hErr != INVALID_HANDLE_VALUE)
    {
        // The inherited handle shares its file position with this one, which therefore stands
        // behind the child's last write.
        SetFilePointer(hErr, 0, nullptr, FILE_BEGIN);
        result.strStderr = ReadToEnd(hErr);
        CloseHandle(hErr);
        DeleteFileA(strErrPath.c_str());
    }
    CloseHandle(hReadOut);
    return result;
}

#else

namespace
{

// The child's end of its standard streams, set up before exec with
// async-signal-safe calls only.
void SetUpChildStreams(int fdStdin, int fdOut, int fdErr, StandardStreamSetup streams)
{
    // Leaves the program with no standard input or output at all, only with standard error. The
    // other setups differ just in the descriptors passed in.
    if (streams == STREAMS_STDIN_STDOUT_CLOSED)
    {
        close(0);
        close(1);
        if (dup2(fdErr, 2) < 0)
        {
            _exit(127);
        }
        return;
    }
    // The copies made by dup2 do not carry the close-on-exec flag, so these three survive exec
    // while the originals close.
    if (dup2(fdStdin, 0) < 0 || dup2(fdOut, 1) < 0 || dup2(fdErr, 2) < 0)
    {
        _exit(127);
    }
}

// The null device, or the read end of a pipe that holds strText and no writer.
int OpenStandardInput(const std::string& strText)
{
    if (strText.empty())
    {
        return open("/dev/null", O_RDONLY | O_CLOEXEC);
    }
    int afdPipe[2];
    if (pipe2(afdPipe, O_CLOEXEC) != 0)
    {
        return -1;
    }
    // The text is written before any reader exists, so it has to fit into the pipe's buffer; a
    // partial write counts as a failure.
    bool bWritten = write(afdPipe[1], strText.data(), strText.size()) == (ssize_t)strText.size();
    close(afdPipe[1]);
    if (!bWritten)
    {
        close(afdPipe[0]);
        return -1;
    }
    return afdPipe[0];
}

std::string ReadFromStart(FILE* pFile)
{
    std::string strBytes;
    // The child wrote through a shared file offset, so the stream has to go back before reading.
    rewind(pFile);
    char buf[4096];
    size_t cbRead;
    while ((cbRead = fread(buf, 1, sizeof(buf), pFile)) > 0)
    {
        strBytes.append(buf, cbRead);
    }
    return strBytes;
}

// Appends until the end of the data. An interrupted read is repeated; any other error stops the
// loop and keeps what has arrived.
void ReadAll(int fd, std::string* pstrBytes)
{
    char buf[4096];
    ssize_t cbRead;
    while ((cbRead = read(fd, buf, sizeof(buf))) != 0)
    {
        if (cbRead < 0)
        {
            if (errno == EINTR)
            {
                continue;
            }
            break;
        }
        pstrBytes->append(buf, (size_t)cbRead);
    }
}

} // namespace

ProcessResult RunProcess(const std::string& strProgram, const std::vector<std::string>& astrArgs,
                         const std::string& strWorkDir, const ProcessOptions& options)
{
    ProcessResult result{false, -1, "", "", ""};
    // The argument list is built before the fork, because allocating memory is not
    // async-signal-safe in the child. It only points into strProgram and astrArgs, and execv needs
    // the closing null.
    std::vector<char*> apszArgv;
    apszArgv.push_back(const_cast<char*>(strProgram.c_str()));
    for (const std::string& strArg : astrArgs)
    {
        apszArgv.push_back(const_cast<char*>(strArg.c_str()));
    }
    apszArgv.push_back(nullptr);

    // Close-on-exec: the child keeps only the copies made for its streams.
    int fdStdin = OpenStandardInput(options.strStdinText);
    FILE* pErr = OpenTempStream();
    int afdPipe[2];
    if (fdStdin < 0 || pErr == nullptr || fcntl(fileno(pErr), F_SETFD, FD_CLOEXEC) != 0 ||
        pipe2(afdPipe, O_CLOEXEC) != 0)
    {
        return result;
    }
    int fdOut = afdPipe[1];
    if (options.streams == STREAMS_STDOUT_NULL_DEVICE)
    {
        // The pipe still exists in this case but receives nothing, so strStdout stays empty.
        fdOut = open("/dev/null", O_WRONLY | O_CLOEXEC);
    }
    if (options.streams == STREAMS_STDOUT_NO_READER)
    {
        // Closed before the child exists: its first write finds no reader.
        close(afdPipe[0]);
        afdPipe[0] = -1;
    }
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0)
    {
        // Only async-signal-safe calls from here to exec.
        SetUpChildStreams(fdStdin, fdOut, fileno(pErr), options.streams);
        if (chdir(strWorkDir.c_str()) != 0)
        {
            _exit(127);
        }
        execv(strProgram.c_str(), apszArgv.data());
        _exit(127);
    }
    // As long as the parent held this write end, ReadAll would never see the end of the pipe.
    close(afdPipe[1]);
    if (fdOut != afdPipe[1])
    {
        close(fdOut);
    }
    if (pid > 0 && afdPipe[0] >= 0)
    {
        // Emptied before waitpid, so that a child with much output can finish.
        ReadAll(afdPipe[0], &result.strStdout);
    }
    if (afdPipe[0] >= 0)
    {
        close(afdPipe[0]);
    }
    int iWaitStatus = 0;
    while (pid > 0 && waitpid(pid, &iWaitStatus, 0) < 0 && errno == EINTR)
    {
    }
    // True as soon as the fork succeeded. A program that could not be executed shows as exit
    // status 127 instead.
    result.bStarted = pid > 0;
    if (WIFEXITED(iWaitStatus))
    {
        result.iExitStatus = WEXITSTATUS(iWaitStatus);
    }
    else if (WIFSIGNALED(iWaitStatus))
    {
        // Follows the shell's convention: a child ended by SIGKILL, signal 9, gives 137.
        result.iExitStatus = 128 + WTERMSIG(iWaitStatus);
    }
    if (!options.strStdinText.empty())
    {
        // Reads what the child left in the pipe. This ends at once when nothing is left, since the
        // write end was closed in OpenStandardInput.
        ReadAll(fdStdin, &result.strStdinLeft);
    }
    close(fdStdin);
    result.strStderr = ReadFromStart(pErr);
    fclose(pErr);
    return result;
}

#endif
