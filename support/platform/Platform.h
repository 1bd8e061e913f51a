// The operating-system services behind the library's file handling, one
// interface for every system. Each system implements it in its own terms,
// in its own folder beside this header.
#ifndef PLATFORM_PLATFORM_H
#define PLATFORM_PLATFORM_H

#include <cstdio>

// The file calls sit in a table so that a test can put a failing call in
// place of one of them and watch the library cope; the program never
// changes the table. Each call that fails leaves the system's last error
// set, for GetLastErrorMsg to tell.
struct PlatformFileCalls
{
    // Creates szPath for writing text, failing when anything already stands
    // under that name, a link included. The new file gets the permissions a
    // plain fopen(szPath, "w") would give it.
    FILE* (*pfnCreateNewTextFile)(const char* szPath);
    // Fails when szPath names something a new file may not take the place
    // of: a directory, or a file the user may not write. Nothing under that
    // name is fine.
    bool (*pfnCheckReplaceable)(const char* szPath);
    // Puts the closed file szFrom in place of szTo in one step. A link under
    // szTo is replaced itself, never followed.
    bool (*pfnReplaceFile)(const char* szFrom, const char* szTo);
    // Removes a file. Safe in a signal handler and in the console's control
    // thread, also while the file is still open for writing.
    bool (*pfnRemoveFile)(const char* szPath);
    // Whether szPath names a directory; if so, the last error says so.
    bool (*pfnIsDirectory)(const char* szPath);
};

extern PlatformFileCalls g_platformFileCalls;

// Calls pfnOnInterrupt when the user or the system asks the process to stop
// (CTRL+C, CTRL+BREAK, a closed console or terminal, a termination request),
// then lets the process stop as it would have without it. A stop request
// that the process was started to ignore stays ignored. pfnOnInterrupt runs
// in a signal handler or on another thread: it may only use lock-free atomics
// and pfnRemoveFile.
void PlatformCatchInterrupts(void (*pfnOnInterrupt)(void));

// Makes the standard streams safe to use: a standard descriptor closed at
// start is opened on the null device, so that no file opened later can take
// its place, and a reader that goes away costs writes their result, not the
// process.
void PlatformPrepareStandardStreams(void);

unsigned long PlatformGetProcessId(void);

#endif // PLATFORM_PLATFORM_H
