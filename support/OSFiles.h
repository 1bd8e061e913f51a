// File services for programs that must never lose a user's file: an output
// written under a name of its own and put in place of the old one in a single
// step once it is complete, an input that must be a file, and standard
// streams that cannot be mistaken for the files a program opens.
#ifndef OSFILES_H
#define OSFILES_H

#include <cstdio>

#include "OSExport.h"

enum
{
    // Room for a Path buffer's name and the new file's suffix.
    REPLACEMENT_PATH_SIZE = 512,
    REPLACEMENT_ERROR_SIZE = 256,
    INPUT_ERROR_SIZE = 256
};

struct FileReplacement
{
    char szTargetPath[REPLACEMENT_PATH_SIZE];
    // The new file while it is written: "<target>.<process id>.incomplete",
    // or "<process id>.incomplete" in the target's folder where that name
    // would be too long for the system.
    char szNewPath[REPLACEMENT_PATH_SIZE];
    // The new file's stream, open from a successful begin to the commit.
    FILE* pFile;
    // What the last failure is about: the target, its folder or the new file.
    char szFailedPath[REPLACEMENT_PATH_SIZE];
    // The reason for the last failure, as GetLastErrorMsg gives the system's.
    char szError[REPLACEMENT_ERROR_SIZE];
};

enum ReplacementOutcome
{
    REPLACEMENT_DONE = 0,
    REPLACEMENT_WRITE_FAILED, // the new file is incomplete: removed, the target kept
    REPLACEMENT_MOVE_FAILED,  // complete, but it could not take the target's place: removed
    REPLACEMENT_INTERRUPTED,  // a stop request removed it before it was put in place
    REPLACEMENT_KEPT_BESIDE   // incomplete, kept beside the target, which stays as it was
};

// How a new file's stream writes: text, where "\n" becomes the system's
// line end, or bytes as they are, for text whose lines already end with
// TextFileLineEnd(): the runtimes of some systems translate text a
// character at a time.
enum FileContent
{
    FILE_CONTENT_TEXT,
    FILE_CONTENT_BYTES
};

// What ends a line of a text file on this system: "\n", or "\r\n" on
// Windows.
OSSUPPORT_API const char* TextFileLineEnd(void);

// Creates the new file beside szTargetPath and opens it for writing content,
// with what the system can carry of the target's permissions. Until the
// commit the target stays as it was; if the process is asked to stop
// meanwhile, the new file is removed first. Returns RESULT_SUCCESS, or
// RESULT_FAILURE with szFailedPath and the reason in szError: a directory,
// a FIFO, a device, a socket or a read-only file under szTargetPath, a
// folder where it could not be replaced, or no free name for the new file.
OSSUPPORT_API int BeginFileReplacement(FileReplacement* pReplacement, const char* szTargetPath,
                                       FileContent content);

// Writes cb bytes as one block to pFile, a stream of bytes without a
// buffer of its own, such as a new file's opened for FILE_CONTENT_BYTES.
// False when not all of them were written. A new file's close then fails,
// with the reason of the stream's first failed block in szError: the calls
// made between the failure and the close may change the system's last
// error.
OSSUPPORT_API bool WriteFileBlock(FILE* pFile, const void* pv, size_t cb);

// Closes the new file and tells whether everything written reached it; if
// not, removes it (REPLACEMENT_WRITE_FAILED) and the target stays as it was,
// with the reason of the first failure in szError.
OSSUPPORT_API ReplacementOutcome CloseReplacementFile(FileReplacement* pReplacement);

// Puts the closed, complete new file in place of the target in one step; a
// link under the target's name is replaced, not followed. On Windows no
// stream may hold the target open, the same file under another name
// included. Fails with the new file removed and the target as it was.
OSSUPPORT_API ReplacementOutcome CommitFileReplacement(FileReplacement* pReplacement);

// For a closed new file that holds only part of what it should: put in
// place of the target only where nothing stands under the target's name
// (REPLACEMENT_DONE). Otherwise the target stays as it was and the new file
// is kept beside it, named "<target>.partial" or, where that is taken,
// "<target>.<n>.partial", never in place of anything; where every such name
// is taken, under its own name (REPLACEMENT_KEPT_BESIDE). szNewPath then
// names it.
OSSUPPORT_API ReplacementOutcome CommitPartialReplacement(FileReplacement* pReplacement);

// Closes and removes the new file; the target stays as it was.
OSSUPPORT_API void AbandonFileReplacement(FileReplacement* pReplacement);

// Whether a replacement of szTargetPath would take the place of the input
// open as pInput (szInputPath its path, or null for a stream the process was
// given, such as standard input): the same file under that very name, or
// under its only name. Another name of a file that has several, or a link,
// is replaced as any file is, and the input keeps its bytes.
OSSUPPORT_API bool TargetIsInputFile(FILE* pInput, const char* szInputPath,
                                     const char* szTargetPath);

// Opens szPath for reading its bytes as they are: a file, or a pipe (a
// FIFO, /dev/stdin fed by one). A directory, which some systems open and
// then fail to read, is refused, and so is a device: a terminal, the null
// device, "/dev/zero", a serial port ("COM1.csv", "aux.csv" on Windows),
// told before anything opens it, as opening one may block or act on it.
// Null on failure, with the reason in szError, closed by ". " as the
// system's texts are.
OSSUPPORT_API FILE* OpenInputFile(const char* szPath, char szError[INPUT_ERROR_SIZE]);

// Call before the first replacement begins: from then on, a stop request
// that ends the process writes one line on standard error as it does,
// "<szProgramName>: stopped by <request>: " and what it left, such as "the
// new output was removed, <target> left as it was".
OSSUPPORT_API void NoteStopsOnStandardError(const char* szProgramName);

// Call first in main: opens closed standard descriptors on the null device,
// so that no file can take their place and receive console output, and
// makes a vanished reader of standard output cost writes, not the process.
// On Windows, a standard output that is no console also gets a buffer, which
// the runtime gives a character device (the null device) none of.
OSSUPPORT_API void PrepareStandardStreams(void);

#endif // OSFILES_H
