// A runtime stream on a handle the system gave, for the file calls that open
// with kernel32 what the runtime cannot (new files only, devices refused)
// and still hand back a stream.
#ifndef PLATFORM_WIN32_STREAMONHANDLE_H
#define PLATFORM_WIN32_STREAMONHANDLE_H

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <io.h>

namespace ossupport
{
namespace platform
{

// The stream takes the handle over; where no stream can be made the handle
// is closed, and the last error stays that of the failed step.
inline FILE* OpenStreamOnHandle(HANDLE hFile, int fFlags, const char* szMode)
{
    int fd = _open_osfhandle((intptr_t)hFile, fFlags);
    if (fd == -1)
    {
        DWORD dwSaved = GetLastError();
        CloseHandle(hFile);
        SetLastError(dwSaved);
        return nullptr;
    }
    FILE* pFile = _fdopen(fd, szMode);
    if (pFile == nullptr)
    {
        DWORD dwSaved = GetLastError();
        _close(fd);
        SetLastError(dwSaved);
    }
    return pFile;
}

} // namespace platform
} // namespace ossupport

#endif // PLATFORM_WIN32_STREAMONHANDLE_H
