// The file services in Windows terms: CreateFileA with CREATE_NEW,
// MoveFileExA, DeleteFileA and a console control handler.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include "../Platform.h"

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
    int fd = _open_osfhandle((intptr_t)hFile, bText ? _O_TEXT : _O_BINARY);
    if (fd == -1)
    {
        CloseHandle(hFile);
        DeleteFileA(szPath);
        return nullptr;
    }
    FILE* pFile = _fdopen(fd, bText ? "w" : "wb");
    if (pFile == nullptr)
    {
        DWORD dwSaved = GetLastError();
        _close(fd);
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

bool IsDirectoryWin32(const char* szPath)
{
    DWORD dwAttributes = GetFileAttributesA(szPath);
    if (dwAttributes == INVALID_FILE_ATTRIBUTES || (dwAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
    {
        return false;
    }
    SetLastError(ERROR_ACCESS_DENIED);
    return true;
}

void (*s_pfnOnInterrupt)(void) = nullptr;

// Runs on a thread of its own. Returning FALSE hands the event on to the
// default handler, which ends the process as it would have without us.
BOOL WINAPI HandleConsoleControl(DWORD dwCtrlType)
{
    switch (dwCtrlType)
    {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        if (s_pfnOnInterrupt != nullptr)
        {
            s_pfnOnInterrupt();
        }
        PlatformRestoreConsoleOutput();
        break;
    default:
        break;
    }
    return FALSE;
}

} // namespace

PlatformFileCalls g_platformFileCalls = {
    CreateNewFileWin32,     CheckReplaceableWin32, ReplaceFileWin32,
    MoveFileNoReplaceWin32, RemoveFileWin32,       IsDirectoryWin32,
};

const char PLATFORM_TEXT_LINE_END[] = "\r\n";

void PlatformCatchInterrupts(void (*pfnOnInterrupt)(void))
{
    s_pfnOnInterrupt = pfnOnInterrupt;
    (void)SetConsoleCtrlHandler(HandleConsoleControl, TRUE);
}

// Windows hands a process without standard handles streams that fail
// quietly, and has no signal for a reader that goes away.
void PlatformPrepareStandardStreams(void) {}

unsigned long PlatformGetProcessId(void)
{
    return (unsigned long)GetCurrentProcessId();
}

bool PlatformLastErrorIsNameTaken(void)
{
    DWORD dwError = GetLastError();
    return dwError == ERROR_FILE_EXISTS || dwError == ERROR_ALREADY_EXISTS;
}
