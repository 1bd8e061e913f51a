// POSIX stand-ins for the kernel32 console-input calls, working on the
// process's controlling terminal.
//
// "CONIN$" opens the controlling terminal. The input mode maps onto the
// terminal's settings: ENABLE_PROCESSED_INPUT is the signal keys (CTRL+C stays
// with the system), ENABLE_LINE_INPUT is line editing and ENABLE_ECHO_INPUT is
// echo. A handle keeps the complete settings found when it was opened, and every
// mode is applied on top of those, so setting back the mode read at the start
// gives the terminal back exactly as it was. While a handle holds a mode other
// than the one found, SIGINT, SIGTERM and SIGHUP first put the terminal back
// and are then handled as they would have been without us.
//
// One console input record is one key: a byte, or a whole escape sequence (a
// function or arrow key), which has the character 0. A lone ESC is told from a
// sequence by the time to the next byte (see Kernel32PosixConsole.cpp).
#ifndef PLATFORM_POSIX_KERNEL32POSIXCONSOLE_H
#define PLATFORM_POSIX_KERNEL32POSIXCONSOLE_H

#include <cstdint>

#include "Kernel32PosixTypes.h"

#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define OPEN_EXISTING 3u

#define ENABLE_PROCESSED_INPUT 0x0001u
#define ENABLE_LINE_INPUT 0x0002u
#define ENABLE_ECHO_INPUT 0x0004u

#define INFINITE 0xFFFFFFFFu
#define WAIT_OBJECT_0 0x00000000u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu

#define KEY_EVENT 0x0001

struct SECURITY_ATTRIBUTES;
typedef SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;

// The members of the console key record that the library uses.
struct KEY_EVENT_RECORD
{
    BOOL bKeyDown;
    WORD wRepeatCount;
    union
    {
        CHAR AsciiChar;
    } uChar;
};

struct INPUT_RECORD
{
    WORD EventType;
    union
    {
        KEY_EVENT_RECORD KeyEvent;
    } Event;
};
typedef INPUT_RECORD* PINPUT_RECORD;

// Only "CONIN$" is known; anything else fails with ENOENT. Fails with the
// system's error (ENXIO) when the process has no controlling terminal.
HANDLE CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                   LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                   DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
BOOL CloseHandle(HANDLE hObject);

BOOL GetConsoleMode(HANDLE hConsoleHandle, LPDWORD lpMode);
BOOL SetConsoleMode(HANDLE hConsoleHandle, DWORD dwMode);
// Discards every byte typed but not yet read.
BOOL FlushConsoleInputBuffer(HANDLE hConsoleInput);
// WAIT_OBJECT_0 once input is pending, WAIT_TIMEOUT when dwMilliseconds pass
// without, WAIT_FAILED when the terminal is gone or cannot be polled.
DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);
// Blocks until a key is typed and stores it as one KEY_EVENT record. Fails
// (FALSE) when the terminal cannot be read any more, e.g. after a hang-up.
BOOL ReadConsoleInputA(HANDLE hConsoleInput, PINPUT_RECORD lpBuffer, DWORD nLength,
                       LPDWORD lpNumberOfEventsRead);

#endif // PLATFORM_POSIX_KERNEL32POSIXCONSOLE_H
