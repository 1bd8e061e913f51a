// The operating-system services behind the library, one interface for every
// system. Each system implements it in its own terms,
// in its own folder beside this header.
#ifndef PLATFORM_PLATFORM_H
#define PLATFORM_PLATFORM_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace ossupport
{
namespace platform
{

// What stands under the name a new file is to take, and whether its folder
// lets the file be replaced.
enum PlatformReplaceCheck
{
    PLATFORM_REPLACEABLE,           // nothing, a file, or a link not to a directory
    PLATFORM_REPLACE_DIRECTORY,     // a directory, or a link to one
    PLATFORM_REPLACE_FIFO,          // a FIFO (named pipe), whose reader would wait for ever
    PLATFORM_REPLACE_DEVICE,        // a character or block device
    PLATFORM_REPLACE_SOCKET,        // a socket
    PLATFORM_REPLACE_STICKY_FOLDER, // a shared folder that lets only owners remove the file
    PLATFORM_REPLACE_FOLDER_DENIED, // no file may be created or removed in the folder
    PLATFORM_REPLACE_DENIED         // a file the user may not write, or the check failed
};

// What an input is when it cannot be read as a log.
enum PlatformOpenRefusal
{
    PLATFORM_OPEN_FAILED,    // a call failed: the last error tells why
    PLATFORM_OPEN_DIRECTORY, // a directory
    PLATFORM_OPEN_DEVICE,    // a device: a terminal, a serial port, the null device
    PLATFORM_OPEN_SOCKET     // a socket
};

// Every call the library and the tool make to the system, to the runtime's
// file streams and to its allocator goes through one table, g_platformCalls
// below, so that a test can put a failing call in place of any one of them
// and watch the code cope. The groups here are the parts of that table.
//
// The file calls. Each call that fails leaves the system's last error set,
// for GetLastErrorMsg to tell.
struct PlatformFileCalls
{
    // Creates szPath for writing, failing when anything already stands under
    // that name, a link included: as text, with the system's line ends for
    // "\n", or as bytes written as they are. Where szLikePath names a file,
    // the new one gets what the system can carry of its permissions and is
    // never readable by more users than that file, not even for a moment;
    // otherwise it gets the permissions a plain fopen(szPath, "w") would
    // give it.
    FILE* (*pfnCreateNewFile)(const char* szPath, const char* szLikePath, bool bText);
    // Tells whether a new file may take the place of whatever stands under
    // szPath, in szFolder, the folder that holds it ("." for the working
    // folder, otherwise with its closing separator). The last error is set
    // for PLATFORM_REPLACE_FOLDER_DENIED and PLATFORM_REPLACE_DENIED.
    PlatformReplaceCheck (*pfnCheckReplaceable)(const char* szPath, const char* szFolder);
    // Puts the closed file szFrom in place of szTo in one step. A link under
    // szTo is replaced itself, never followed.
    bool (*pfnReplaceFile)(const char* szFrom, const char* szTo);
    // Gives the closed file szFrom the name szTo in one step, failing when
    // anything stands under szTo, a link included, which then stays as it was.
    bool (*pfnMoveFileNoReplace)(const char* szFrom, const char* szTo);
    // Removes a file. Safe in a signal handler and in the console's control
    // thread, also while the file is still open for writing.
    bool (*pfnRemoveFile)(const char* szPath);
    // Opens szPath for reading its bytes as they are: a file, or a pipe
    // (a FIFO, or a name of a standard stream fed by one). Anything else is
    // refused with *pRefusal saying what it is; a device is told by its
    // name or its kind before anything opens it, as opening one may act on
    // it (a serial port's lines) or block. Null on failure, *pRefusal then
    // PLATFORM_OPEN_FAILED when a call failed, the last error set.
    FILE* (*pfnOpenInputFile)(const char* szPath, PlatformOpenRefusal* pRefusal);
    // Writes all cb bytes at pv to pFile, a stream of bytes without a buffer
    // of its own, as one block. False when not all of them could be
    // written, with the last error set by the first call that failed.
    bool (*pfnWriteBlock)(FILE* pFile, const void* pv, size_t cb);
    // Puts what was written to pFile's file, its stream flushed before, on
    // the disk itself: a rename after it can then not leave the name with
    // less than the file held, whatever happens to the machine. False on
    // failure, the last error set.
    bool (*pfnSyncFile)(FILE* pFile);
};

// The runtime's calls on the streams that hold a log or a new file, by the
// block or by the line, never by the character.
struct PlatformStreamCalls
{
    // fread: up to cb bytes into pv; fewer at the end or on an error, which
    // the stream then keeps.
    size_t (*pfnReadStream)(void* pv, size_t cb, FILE* pFile);
    // fwrite: cb bytes from pv; fewer on an error, which the stream keeps.
    size_t (*pfnWriteStream)(const void* pv, size_t cb, FILE* pFile);
    // fflush: 0 once everything buffered has gone to the system.
    int (*pfnFlushStream)(FILE* pFile);
    // fclose: 0 when the stream and its file closed cleanly.
    int (*pfnCloseStream)(FILE* pFile);
};

// What ends a line of a text file on this system.
extern const char PLATFORM_TEXT_LINE_END[];

// Calls pfnOnInterrupt when the user or the system asks the process to stop
// (CTRL+C, CTRL+BREAK, a closed console or terminal, a termination request,
// or any other signal that ends a process unless caught), with the request's
// name ("SIGTERM", "CTRL+C"); then the process ends as it would have
// without it, with a status that tells a failure (on POSIX by the signal
// itself). A stop request that the process was started to ignore stays
// ignored. pfnOnInterrupt runs in a signal handler or on another thread: it
// may only use lock-free atomics, pfnRemoveFile and
// PlatformWriteStandardError. From the first call on, a write past the
// system's limit on a file's size fails like any failed write instead of
// ending the process.
void PlatformCatchInterrupts(void (*pfnOnInterrupt)(const char* szRequest));

// Writes cb bytes to standard error as they are, past the runtime's stream
// and its buffer; safe where pfnOnInterrupt runs.
void PlatformWriteStandardError(const char* pb, size_t cb);

// Makes the standard streams safe to use: a standard descriptor closed at
// start is opened on the null device, so that no file opened later can take
// its place, and a reader that goes away costs writes their result, not the
// process.
void PlatformPrepareStandardStreams(void);

unsigned long PlatformGetProcessId(void);

// --- The console's keyboard, for waits on one key ---------------------------

// A console opened for a key wait, defined by each system in its own terms.
struct PlatformConsole;

enum PlatformWaitResult
{
    PLATFORM_INPUT_PENDING,
    PLATFORM_INPUT_TIMEOUT,
    PLATFORM_INPUT_FAILED
};

enum PlatformReadResult
{
    PLATFORM_READ_KEY,
    PLATFORM_READ_OTHER, // an event that is no key, taken and dropped
    PLATFORM_READ_FAILED
};

// In a table for the same reason as the file calls: a test may play the
// console. Calls come in this order: open, enter key mode, discard input,
// any number of waits and reads, restore, close.
struct PlatformConsoleCalls
{
    // Opens the console's own keyboard, whatever standard input is, and keeps
    // its settings as found. Null when the process has no console or the
    // settings cannot be read, as they could not be given back.
    PlatformConsole* (*pfnOpenConsole)(void);
    // Keys one by one as they are typed, without echo; CTRL+C stays with the
    // system.
    void (*pfnEnterKeyMode)(PlatformConsole* pConsole);
    // Drops everything typed and not yet read.
    void (*pfnDiscardInput)(PlatformConsole* pConsole);
    // Waits up to msTimeout milliseconds (more than 0) for input to read.
    PlatformWaitResult (*pfnWaitForInput)(PlatformConsole* pConsole, int32_t msTimeout);
    // Takes one input event, blocking until there is one. A key gives its
    // character in *pcKey, 0 for a key without one. Fails when the console
    // can no longer be read, after a hang-up for instance.
    PlatformReadResult (*pfnReadInput)(PlatformConsole* pConsole, char* pcKey);
    // Gives the console back the settings found when it was opened.
    void (*pfnRestoreConsole)(PlatformConsole* pConsole);
    void (*pfnCloseConsole)(PlatformConsole* pConsole);
};

// --- The high-resolution counter --------------------------------------------

// A failing call writes nothing and leaves the last error set.
struct PlatformClockCalls
{
    // Counts per second, the same for the life of the process.
    bool (*pfnReadCounterFrequency)(int64_t* pllFrequency);
    // A monotonic count, unaffected by changes of the wall-clock time.
    bool (*pfnReadCounter)(int64_t* pllCount);
};

// --- Memory -------------------------------------------------------------------

struct PlatformMemoryCalls
{
    // The most memory the system could ever give the process in bytes, swap
    // or page file included; UINT64_MAX when the system does not tell.
    uint64_t (*pfnGetMemoryLimit)(void);
};

// The runtime's allocator, for the blocks of the pointer arrays.
struct PlatformBlockCalls
{
    // calloc: cEntries entries of cbEntry bytes, every byte zero; null on
    // failure.
    void* (*pfnAllocBlock)(size_t cEntries, size_t cbEntry);
    // free: null does nothing.
    void (*pfnFreeBlock)(void* pBlock);
};

// --- A thread of work beside the caller's ----------------------------------

// A thread that runs one function each time it is given work, defined by each
// system in its own terms. A process has one at a time.
struct PlatformWorker;

// In the table so that a test can refuse the thread and watch the caller do
// the work itself. Calls come in this order: start, any number of gives, each
// but the first after a wait, and a stop. Only the thread that started the
// worker makes them.
struct PlatformWorkerCalls
{
    // Starts a thread that runs pfnWork(pv) once for each give. Null when
    // the thread cannot be had, the last error set. The thread takes no stop
    // request (PlatformCatchInterrupts): those stay with the process's other
    // threads.
    PlatformWorker* (*pfnStartWorker)(void (*pfnWork)(void* pv), void* pv);
    // Has the thread run its work once more. What the caller wrote before
    // the give is what the work reads.
    void (*pfnGiveWork)(PlatformWorker* pWorker);
    // Returns once the work given last is done, at once when none is
    // outstanding. What the work wrote is then the caller's to read.
    void (*pfnWaitForWork)(PlatformWorker* pWorker);
    // Waits for the work given last, ends the thread and frees the worker
    // for the next start.
    void (*pfnStopWorker)(PlatformWorker* pWorker);
};

// --- The table ------------------------------------------------------------------

// One table of every call above, each slot reached by its own name
// (g_platformCalls.pfnReadStream). The program never changes it; a test
// sets a slot, and PlatformResetCalls gives every slot its default back.
struct PlatformCalls : PlatformFileCalls,
                       PlatformStreamCalls,
                       PlatformConsoleCalls,
                       PlatformClockCalls,
                       PlatformMemoryCalls,
                       PlatformBlockCalls,
                       PlatformWorkerCalls
{
};

extern PlatformCalls g_platformCalls;

// The calls the program runs with, each system's own defined in its folder,
// the runtime's beside the table.
extern const PlatformFileCalls DEFAULT_FILE_CALLS;
extern const PlatformConsoleCalls DEFAULT_CONSOLE_CALLS;
extern const PlatformClockCalls DEFAULT_CLOCK_CALLS;
extern const PlatformMemoryCalls DEFAULT_MEMORY_CALLS;
extern const PlatformWorkerCalls DEFAULT_WORKER_CALLS;

// The table as the program starts with it.
const PlatformCalls& PlatformDefaultCalls(void);

// Gives every slot of the table its default back.
void PlatformResetCalls(void);

// Puts pfn in one slot of the table:
// PlatformSetCall(&PlatformCalls::pfnReadStream, FailingRead).
template <typename Group, typename Pfn> void PlatformSetCall(Pfn Group::*pSlot, Pfn pfn)
{
    g_platformCalls.*pSlot = pfn;
}

// Gives one slot its default back.
template <typename Group, typename Pfn> void PlatformResetCall(Pfn Group::*pSlot)
{
    g_platformCalls.*pSlot = PlatformDefaultCalls().*pSlot;
}

// Whether szTargetPath names the log open as pInput itself, so that a new
// file put in its place would take the log's name: the same file under that
// very name, or under its only name. szInputPath is the log's path, or null
// for a stream the process was given (standard input); another name of a
// file with several, a link included, is not the log's.
bool PlatformTargetIsInput(FILE* pInput, const char* szInputPath, const char* szTargetPath);

// --- The last system error --------------------------------------------------

// The calling thread's last error, as the system's own calls set it.
unsigned long PlatformGetLastError(void);
void PlatformSetLastError(unsigned long ulCode);
// Whether the last error says that a create or a move failed because
// something already stands under the name it was given.
bool PlatformLastErrorIsNameTaken(void);
// The system's text for ulCode into szBuf: one line, a sentence closed by a
// full stop and a blank as the library's own messages are. False, szBuf then
// holding nothing of use, when the system has no text for the code or the
// text does not fit into cbBuf bytes with its terminator.
bool PlatformFormatError(unsigned long ulCode, char* szBuf, size_t cbBuf);

// --- The console the program runs in ------------------------------------------

// Whether standard input is a terminal (a console on Windows), where a user
// types lines, rather than a file or a pipe that another program feeds.
bool PlatformIsStandardInputTerminal(void);

// A stream of its own on a copy of standard input, reading its bytes as they
// are (no line-end translation), so that closing the stream leaves standard
// input open. Null on failure, the last error set.
FILE* PlatformOpenStandardInputCopy(void);

// Makes the process's console show the bytes written to it as UTF-8 while the
// process runs, keeping the setting found. Does nothing where the terminal's
// encoding is not the process's to set, or without a console.
void PlatformUseUtf8ConsoleOutput(void);
// Gives the console back the setting that the call above found; nothing when
// nothing was changed. Safe on the console's control thread and more than once.
void PlatformRestoreConsoleOutput(void);

} // namespace platform
} // namespace ossupport

#endif // PLATFORM_PLATFORM_H
