// Helpers of the converter's tests: scratch directories, whole-file reads and
// writes, and running the built tool with its standard streams redirected.
#ifndef TESTSUPPORT_H
#define TESTSUPPORT_H

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

// Line end of text-mode streams on this system.
#ifdef _WIN32
constexpr const char* NATIVE_EOL = "\r\n";
#else
constexpr const char* NATIVE_EOL = "\n";
#endif

// The system's last-error code of a full disk, as a failed write sets it.
#ifdef _WIN32
constexpr unsigned long ERROR_CODE_DISK_FULL = 112; // ERROR_DISK_FULL
#else
constexpr unsigned long ERROR_CODE_DISK_FULL = ENOSPC;
#endif

// str cTimes over.
std::string Repeat(const std::string& str, int cTimes);

// An empty temporary stream for reading and writing bytes, removed when it
// is closed; null if none could be made.
FILE* OpenTempStream(void);

// A temporary stream holding strBytes, read from its start; null if none
// could be made.
FILE* StreamOf(const std::string& strBytes);

// Text written with "\n" through a text-mode stream of this system.
std::string NativeText(const std::string& strText);

// Paths in the tests are UTF-8 on every system, as the tool takes them. The
// runtime's file functions take them so (on Windows in the test programs that
// carry the UTF-8 code page); std::filesystem, which there does not read a
// narrow string as UTF-8, gets and gives them through these two.
std::filesystem::path ConvertToFsPath(const std::string& strPath);
std::string ConvertFromFsPath(const std::filesystem::path& path);

// A fresh empty directory, removed with all it holds when the object goes.
class ScratchDir
{
  public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& Path() const
    {
        return m_strPath;
    }
    std::string File(const std::string& strName) const;

  private:
    std::string m_strPath;
};

bool WriteFileBytes(const std::string& strPath, const std::string& strBytes);
// False when the file cannot be opened; its bytes, exactly as stored, otherwise.
bool ReadFileBytes(const std::string& strPath, std::string* pstrBytes);
bool FileExists(const std::string& strPath);

// Folder of the running test program, where the tool is built too.
std::string ProgramDir();
std::string ToolPath();
// A program of that name built beside the tests, such as
// morlek2queltdataloader_reference.
std::string ProgramPath(const char* szName);

struct ProcessResult
{
    bool bStarted;
    // Exit status; on POSIX, 128 + the signal number when a signal ended it.
    int iExitStatus;
    std::string strStdout;
    std::string strStderr;
    // What the program left unread of strStdinText.
    std::string strStdinLeft;
};

enum StandardStreamSetup
{
    STREAMS_CAPTURED,            // output and errors captured
    STREAMS_STDOUT_NO_READER,    // standard output a pipe nobody reads (POSIX)
    STREAMS_STDIN_STDOUT_CLOSED, // descriptors 0 and 1 closed at start (POSIX)
    STREAMS_STDOUT_NULL_DEVICE   // standard output on the null device, errors captured
};

struct ProcessOptions
{
    // Standard input: a pipe holding this text, or the null device when empty.
    std::string strStdinText;
    StandardStreamSetup streams = STREAMS_CAPTURED;
};

// Runs szProgram with the given parameters in strWorkDir, standard input from
// the null device, standard output and standard error captured.
ProcessResult RunProcess(const std::string& strProgram, const std::vector<std::string>& astrArgs,
                         const std::string& strWorkDir);
ProcessResult RunProcess(const std::string& strProgram, const std::vector<std::string>& astrArgs,
                         const std::string& strWorkDir, const ProcessOptions& options);

#endif // TESTSUPPORT_H
