// The file services in Windows terms: CreateFileA with CREATE_NEW,
// MoveFileExA, DeleteFileA, a console control handler, and GetConsoleMode
// to tell whether standard output is a console.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstring>

#include <fcntl.h>
#include <io.h>

#include "../Platform.h"
#include "StreamOnHandle.h"

namespace ossupport
{
namespace platform
{

namespace
{

// FILE_SHARE_DELETE lets the control handler remove the file while the
// stream still writes it; the name goes at once, the data when the last
// handle closes. The runtime's text mode stores each "\n" as CR LF, as a
// plain fopen(szPath, "w") would.
// The new file gets the security of a new file in its folder, the folder's
// inherited access list, whatever szLikePath has: an access list of its own
// could only be carried over through the security calls of advapi32.
FILE* CreateNewFileWin32(const char* szPath, const char*, bool bText)
{
    HANDLE hFile = CreateFileA(szPath, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                               CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE)
    {
        return nullptr;
    }
    FILE* pFile = ossupport::platform::OpenStreamOnHandle(hFile, bText ? _O_TEXT : _O_BINARY,
                                                          bText ? "w" : "wb");
    if (pFile == nullptr)
    {
        DWORD dwSaved = GetLastError();
        DeleteFileA(szPath);
        SetLastError(dwSaved);
    }
    return pFile;
}

// Only a file on a disk has a folder it can be replaced in; a device name
// (NUL, COM1, CON) opens the device itself. No access is asked for, so the
// open reads and writes nothing.
bool IsDiskFile(const char* szPath)
{
    HANDLE hFile = CreateFileA(szPath, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (hFile == INVALID_HANDLE_VALUE)
    {
        return true;
    }
    DWORD dwType = GetFileType(hFile);
    CloseHandle(hFile);
    return dwType == FILE_TYPE_DISK || dwType == FILE_TYPE_UNKNOWN;
}

// A read-only file keeps its protection, as a plain create would have kept
// it; a directory cannot become a file. Whether the folder lets a file be
// created and replaced is said by its access list, which only advapi32
// reads: the create of the new file, before anything is written, tells.
PlatformReplaceCheck CheckReplaceableWin32(const char* szPath, const char*)
{
    DWORD dwAttributes = GetFileAttributesA(szPath);
    if (dwAttributes == INVALID_FILE_ATTRIBUTES)
    {
        DWORD dwError = GetLastError();
        if (dwError == ERROR_FILE_NOT_FOUND || dwError == ERROR_PATH_NOT_FOUND)
        {
            return IsDiskFile(szPath) ? PLATFORM_REPLACEABLE : PLATFORM_REPLACE_DEVICE;
        }
        return PLATFORM_REPLACE_DENIED;
    }
    if ((dwAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    {
        return PLATFORM_REPLACE_DIRECTORY;
    }
    if (!IsDiskFile(szPath))
    {
        return PLATFORM_REPLACE_DEVICE;
    }
    if ((dwAttributes & FILE_ATTRIBUTE_READONLY) != 0)
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return PLATFORM_REPLACE_DENIED;
    }
    return PLATFORM_REPLACEABLE;
}

bool ReplaceFileWin32(const char* szFrom, const char* szTo)
{
    return MoveFileExA(szFrom, szTo, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

// Without MOVEFILE_REPLACE_EXISTING the move fails on any file under szTo.
bool MoveFileNoReplaceWin32(const char* szFrom, const char* szTo)
{
    return MoveFileExA(szFrom, szTo, MOVEFILE_WRITE_THROUGH) != 0;
}

bool RemoveFileWin32(const char* szPath)
{
    return DeleteFileA(szPath) != 0;
}

// Whether a full path leaves the files of the file system for the device
// namespace: "\\.\COM1", which a reserved name such as "COM1.csv", "aux.csv"
// or "NUL" becomes in any folder, or "\\?\GLOBALROOT\...". Drive paths,
// volumes, shares and named pipes under those prefixes are files and pipes
// still.
bool NamesADevice(const char* szFullPath)
{
    bool bDevicePrefix = szFullPath[0] == '\\' && szFullPath[1] == '\\' &&
                         (szFullPath[2] == '.' || szFullPath[2] == '?') && szFullPath[3] == '\\';
    if (!bDevicePrefix)
    {
        return false;
    }
    const char* szRest = szFullPath + 4;
    char c = szRest[0];
    bool bDrive = ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) && szRest[1] == ':';
    bool bShare = _strnicmp(szRest, "UNC\\", 4) == 0;
    bool bVolume = _strnicmp(szRest, "Volume{", 7) == 0;
    bool bPipe = _strnicmp(szRest, "pipe\\", 5) == 0;
    return !(bDrive || bVolume || bShare || bPipe);
}

// The name is looked at first, with no call that opens anything: opening a
// serial port sets its lines and may wait for ever. What was opened is then
// asked for its type, as a console's input, say, needs no reserved name.
// Shared as fopen shares a file it reads.
FILE* OpenInputFileWin32(const char* szPath, PlatformOpenRefusal* pRefusal)
{
    *pRefusal = PLATFORM_OPEN_FAILED;
    char szFullPath[MAX_PATH];
    DWORD cchFull = GetFullPathNameA(szPath, sizeof(szFullPath), szFullPath, nullptr);
    if (cchFull > 0 && cchFull < sizeof(szFullPath) && NamesADevice(szFullPath))
    {
        *pRefusal = PLATFORM_OPEN_DEVICE;
        return nullptr;
    }
    DWORD dwAttributes = GetFileAttributesA(szPath);
    if (dwAttributes != INVALID_FILE_ATTRIBUTES && (dwAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    {
        *pRefusal = PLATFORM_OPEN_DIRECTORY;
        return nullptr;
    }
    HANDLE hFile = CreateFileA(szPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE)
    {
        return nullptr;
    }
    DWORD dwType = GetFileType(hFile);
    if (dwType != FILE_TYPE_DISK && dwType != FILE_TYPE_PIPE)
    {
        CloseHandle(hFile);
        *pRefusal = PLATFORM_OPEN_DEVICE;
        return nullptr;
    }
    return ossupport::platform::OpenStreamOnHandle(hFile, _O_RDONLY | _O_BINARY, "rb");
}

// Straight to the file's handle: the runtime's write of a large block loses
// the system's reason when the disk fills part-way through it (it reports a
// later, partial write's errno, and leaves the last error as it was).
bool SyncFileWin32(FILE* pFile)
{
    return FlushFileBuffers((HANDLE)_get_osfhandle(_fileno(pFile))) != 0;
}

bool WriteBlockWin32(FILE* pFile, const void* pv, size_t cb)
{
    HANDLE hFile = (HANDLE)_get_osfhandle(_fileno(pFile));
    if (hFile == INVALID_HANDLE_VALUE)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    const char* pb = static_cast<const char*>(pv);
    while (cb > 0)
    {
        DWORD cbChunk = cb > 0x40000000u ? 0x40000000u : (DWORD)cb;
        DWORD cbWritten = 0;
        if (!WriteFile(hFile, pb, cbChunk, &cbWritten, nullptr))
        {
            return false;
        }
        if (cbWritten == 0)
        {
            SetLastError(ERROR_DISK_FULL);
            return false;
        }
        pb += cbWritten;
        cb -= cbWritten;
    }
    return true;
}

void (*s_pfnOnInterrupt)(const char*) = nullptr;

const char* NameControlEvent(DWORD dwCtrlType)
{
    switch (dwCtrlType)
    {
    case CTRL_C_EVENT:
        return "CTRL+C";
    case CTRL_BREAK_EVENT:
        return "CTRL+BREAK";
    case CTRL_CLOSE_EVENT:
        return "the console's closing";
    case CTRL_LOGOFF_EVENT:
        return "the user's logoff";
    case CTRL_SHUTDOWN_EVENT:
        return "the system's shutdown";
    default:
        return nullptr;
    }
}

LONG s_lStopping = 0;

// Runs on a thread of its own. The process ends here, for every event, with
// the status Windows gives a console program that CTRL+C ends,
// STATUS_CONTROL_C_EXIT: Wine's own handling ends it with 0 on CTRL+C,
// which a script would take for a complete run. Terminated, not exited: the
// main thread stops wherever it is, as a signal stops a POSIX process, and
// the runtime does not flush half-written streams behind the handler.
BOOL WINAPI HandleConsoleControl(DWORD dwCtrlType)
{
    const char* szRequest = NameControlEvent(dwCtrlType);
    if (szRequest == nullptr)
    {
        return FALSE;
    }
    // A second event waits for the first one's handling, which ends the
    // process.
    if (InterlockedExchange(&s_lStopping, 1) != 0)
    {
        Sleep(INFINITE);
    }
    if (s_pfnOnInterrupt != nullptr)
    {
        s_pfnOnInterrupt(szRequest);
    }
    // The console is shared with the shell that started the tool, which
    // gets its own output code page back.
    PlatformRestoreConsoleOutput();
    TerminateProcess(GetCurrentProcess(), (UINT)STATUS_CONTROL_C_EXIT);
    return TRUE;
}

} // namespace

const PlatformFileCalls DEFAULT_FILE_CALLS = {
    CreateNewFileWin32, CheckReplaceableWin32, ReplaceFileWin32, MoveFileNoReplaceWin32,
    RemoveFileWin32,    OpenInputFileWin32,    WriteBlockWin32,  SyncFileWin32,
};

const char PLATFORM_TEXT_LINE_END[] = "\r\n";

void PlatformCatchInterrupts(void (*pfnOnInterrupt)(const char*))
{
    s_pfnOnInterrupt = pfnOnInterrupt;
    (void)SetConsoleCtrlHandler(HandleConsoleControl, TRUE);
}

void PlatformWriteStandardError(const char* pb, size_t cb)
{
    HANDLE hError = GetStdHandle(STD_ERROR_HANDLE);
    while (cb > 0 && hError != nullptr && hError != INVALID_HANDLE_VALUE)
    {
        DWORD cbChunk = cb > 0x10000u ? 0x10000u : (DWORD)cb;
        DWORD cbWritten = 0;
        if (!WriteFile(hError, pb, cbChunk, &cbWritten, nullptr) || cbWritten == 0)
        {
            return;
        }
        pb += cbWritten;
        cb -= cbWritten;
    }
}

namespace
{

// The size of the buffer the runtime gives a file or a pipe.
char s_acStandardOutputBuffer[1 << 12];
bool s_bStandardOutputPrepared = false;

} // namespace

// Windows hands a process without standard handles streams that fail
// quietly, and has no signal for a reader that goes away.
// The runtime leaves a standard output on a character device without a
// buffer, the null device as well as a console, and its prints then write
// it a character at a time, a system call each: a run's few hundred
// characters of advice on NUL took 271 calls, and a log of bad lines one
// call a character of each line's note. Only a console, which must show
// each line as it is printed, is left so; any other standard output gets
// the buffer a file or a pipe gets, which the prompt's flush and the exit
// empty. Once: the buffer of a stream in use is not swapped.
void PlatformPrepareStandardStreams(void)
{
    DWORD dwMode = 0;
    if (!s_bStandardOutputPrepared && !GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &dwMode))
    {
        (void)setvbuf(stdout, s_acStandardOutputBuffer, _IOFBF, sizeof(s_acStandardOutputBuffer));
    }
    s_bStandardOutputPrepared = true;
}

unsigned long PlatformGetProcessId(void)
{
    return (unsigned long)GetCurrentProcessId();
}

bool PlatformLastErrorIsNameTaken(void)
{
    DWORD dwError = GetLastError();
    return dwError == ERROR_FILE_EXISTS || dwError == ERROR_ALREADY_EXISTS;
}

namespace
{

// The volume and the index of the file, which its names share.
bool IdentifyOpenFile(HANDLE hFile, BY_HANDLE_FILE_INFORMATION* pInfo)
{
    return hFile != INVALID_HANDLE_VALUE && GetFileInformationByHandle(hFile, pInfo) != 0;
}

// Several names of one file are told apart by their full paths, without
// regard to case, as the file system compares them.
bool SameFullPath(const char* szA, const char* szB)
{
    char szFullA[MAX_PATH];
    char szFullB[MAX_PATH];
    DWORD cchA = GetFullPathNameA(szA, MAX_PATH, szFullA, nullptr);
    DWORD cchB = GetFullPathNameA(szB, MAX_PATH, szFullB, nullptr);
    if (cchA == 0 || cchA >= MAX_PATH || cchB == 0 || cchB >= MAX_PATH)
    {
        return true; // cannot tell the names apart: the log's must not be risked
    }
    return lstrcmpiA(szFullA, szFullB) == 0;
}

} // namespace

// The target's own entry, not what a link there points to, as the move
// replaces the entry.
bool PlatformTargetIsInput(FILE* pInput, const char* szInputPath, const char* szTargetPath)
{
    HANDLE hTarget = CreateFileA(
        szTargetPath, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (hTarget == INVALID_HANDLE_VALUE)
    {
        return false;
    }
    BY_HANDLE_FILE_INFORMATION infoTarget;
    BY_HANDLE_FILE_INFORMATION infoInput;
    bool bSame = IdentifyOpenFile(hTarget, &infoTarget) &&
                 IdentifyOpenFile((HANDLE)_get_osfhandle(_fileno(pInput)), &infoInput) &&
                 infoTarget.dwVolumeSerialNumber == infoInput.dwVolumeSerialNumber &&
                 infoTarget.nFileIndexHigh == infoInput.nFileIndexHigh &&
                 infoTarget.nFileIndexLow == infoInput.nFileIndexLow;
    CloseHandle(hTarget);
    if (!bSame || infoTarget.nNumberOfLinks <= 1)
    {
        return bSame;
    }
    return szInputPath != nullptr && SameFullPath(szInputPath, szTargetPath);
}

} // namespace platform
} // namespace ossupport
