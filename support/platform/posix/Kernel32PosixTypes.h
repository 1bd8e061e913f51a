// The handful of Windows types the library's code is written with, as plain
// types of our own.
#ifndef PLATFORM_POSIX_KERNEL32POSIXTYPES_H
#define PLATFORM_POSIX_KERNEL32POSIXTYPES_H

#include <cstdint>

typedef int BOOL;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef DWORD* LPDWORD;
typedef char CHAR;
typedef void* HANDLE;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef char* LPSTR;
typedef const char* LPCSTR;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

union LARGE_INTEGER
{
    struct
    {
        uint32_t LowPart;
        int32_t HighPart;
    } u;
    int64_t QuadPart;
};

#endif // PLATFORM_POSIX_KERNEL32POSIXTYPES_H
