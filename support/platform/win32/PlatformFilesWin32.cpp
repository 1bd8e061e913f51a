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
FILE* CreateNewFileWin32(const char* szPath, bool bText)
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

// A read-only file keeps its protection, as a plain create would have kept
// it; a directory cannot become a file.
bool CheckReplaceableWin32(const char* szPath)
{
    DWORD dwAttributes = GetFileAttributesA(szPath);
    if (dwAttributes == INVALID_FILE_ATTRIBUTES)
    {
        DWORD dwError = GetLastError();
        return dwError == ERROR_FILE_NOT_FOUND || dwError == ERROR_PATH_NOT_FOUND;
    }
    if ((dwAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    if ((dwAttributes & FILE_ATTRIBUTE_READONLY) != 0)
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    return true;
}

bool ReplaceFileWin32(const char* szFrom, const char* szTo)
{
    return MoveFileExA(szFrom, szTo, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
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
    CreateNewFileWin32, CheckReplaceableWin32, ReplaceFileWin32, RemoveFileWin32, IsDirectoryWin32,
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
