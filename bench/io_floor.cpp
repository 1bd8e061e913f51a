// What a conversion would cost if converting cost nothing: the same reads
// and the same amount of writing, with no work in between. The benchmark
// puts the tool beside these two floors.
//   io_floor lines IN OUT BYTES_PER_LINE   fgets each line, fwrite a line of
//                                          that many bytes, 1 MiB buffers
//   io_floor durable IN OUT BYTES_PER_LINE the same into OUT.incomplete, then
//                                          on the disk (fsync) and renamed
//                                          over OUT, as the tool keeps a
//                                          user's old output until the new
//                                          one is whole
//   io_floor raw IN OUT OUTPUT_BYTES       1 MiB read() calls, write() of the
//                                          output's size in proportion
// On Windows the raw floor reads and writes with ReadFile and WriteFile, the
// lines floors write a text stream, and the durable one takes
// FlushFileBuffers and MoveFileEx, as the tool's Windows build does.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace
{

const long long BUFFER_SIZE = 1 << 20;
const int LINE_BUFFER_SIZE = 4096;
char s_acIn[BUFFER_SIZE];
char s_acOut[BUFFER_SIZE];

// The written stream's data on the disk, and the new file under the old
// one's name in one step.
#ifdef _WIN32
bool SyncOutput(FILE* pFile)
{
    return FlushFileBuffers((HANDLE)_get_osfhandle(_fileno(pFile))) != 0;
}

bool ReplaceOutput(const char* szFrom, const char* szTo)
{
    return MoveFileExA(szFrom, szTo, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}
#else
bool SyncOutput(FILE* pFile)
{
    return fsync(fileno(pFile)) == 0;
}

bool ReplaceOutput(const char* szFrom, const char* szTo)
{
    return rename(szFrom, szTo) == 0;
}
#endif

// Durable, the output is written under a name of its own, put on the disk
// after the last write and only then given the name asked for.
int CopyLines(const char* szIn, const char* szOut, long cbPerLine, bool bDurable)
{
    char szNew[LINE_BUFFER_SIZE];
    int cchNew = snprintf(szNew, sizeof(szNew), "%s%s", szOut, bDurable ? ".incomplete" : "");
    FILE* pIn = fopen(szIn, "rb");
    FILE* pOut = cchNew > 0 && cchNew < (int)sizeof(szNew) ? fopen(szNew, "w") : nullptr;
    if (pIn == nullptr || pOut == nullptr || cbPerLine < 1 || cbPerLine > LINE_BUFFER_SIZE)
    {
        return 1;
    }
    setvbuf(pIn, s_acIn, _IOFBF, sizeof(s_acIn));
    setvbuf(pOut, s_acOut, _IOFBF, sizeof(s_acOut));
    char szRow[LINE_BUFFER_SIZE];
    memset(szRow, '0', sizeof(szRow));
    szRow[cbPerLine - 1] = '\n';
    char szLine[LINE_BUFFER_SIZE];
    while (fgets(szLine, sizeof(szLine), pIn) != nullptr)
    {
        fwrite(szRow, 1, (size_t)cbPerLine, pOut);
    }
    fclose(pIn);
    bool bWritten = fflush(pOut) == 0 && ferror(pOut) == 0 && (!bDurable || SyncOutput(pOut));
    bool bClosed = fclose(pOut) == 0;
    if (!bWritten || !bClosed)
    {
        return 1;
    }
    return !bDurable || ReplaceOutput(szNew, szOut) ? 0 : 1;
}

// The system's own calls: a file's handle, its size, one read or write
// call (the bytes it moved, 0 at the end, below 0 on failure).
#ifdef _WIN32
typedef HANDLE RawFile;
const RawFile NO_FILE = INVALID_HANDLE_VALUE;

RawFile OpenRawInput(const char* szPath, long long* pcbSize)
{
    HANDLE hFile = CreateFileA(szPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    LARGE_INTEGER liSize;
    *pcbSize = hFile != NO_FILE && GetFileSizeEx(hFile, &liSize) ? liSize.QuadPart : 0;
    return hFile;
}

RawFile CreateRawOutput(const char* szPath)
{
    return CreateFileA(szPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

long long ReadRaw(RawFile hFile, char* pb, long long cb)
{
    DWORD cbRead = 0;
    return ReadFile(hFile, pb, (DWORD)cb, &cbRead, nullptr) ? (long long)cbRead : -1;
}

long long WriteRaw(RawFile hFile, const char* pb, long long cb)
{
    DWORD cbWritten = 0;
    return WriteFile(hFile, pb, (DWORD)cb, &cbWritten, nullptr) ? (long long)cbWritten : -1;
}

bool CloseRaw(RawFile hFile)
{
    return CloseHandle(hFile) != 0;
}
#else
typedef int RawFile;
const RawFile NO_FILE = -1;

RawFile OpenRawInput(const char* szPath, long long* pcbSize)
{
    int fd = open(szPath, O_RDONLY);
    off_t cbSize = fd < 0 ? 0 : lseek(fd, 0, SEEK_END);
    *pcbSize = cbSize > 0 && lseek(fd, 0, SEEK_SET) == 0 ? (long long)cbSize : 0;
    return fd;
}

RawFile CreateRawOutput(const char* szPath)
{
    return open(szPath, O_WRONLY | O_CREAT | O_TRUNC, 0666);
}

long long ReadRaw(RawFile fd, char* pb, long long cb)
{
    return (long long)read(fd, pb, (size_t)cb);
}

long long WriteRaw(RawFile fd, const char* pb, long long cb)
{
    return (long long)write(fd, pb, (size_t)cb);
}

bool CloseRaw(RawFile fd)
{
    return close(fd) == 0;
}
#endif

int CopyRaw(const char* szIn, const char* szOut, long long cbOutput)
{
    long long cbInput = 0;
    RawFile fileIn = OpenRawInput(szIn, &cbInput);
    RawFile fileOut = CreateRawOutput(szOut);
    if (fileIn == NO_FILE || fileOut == NO_FILE || cbInput <= 0)
    {
        return 1;
    }
    memset(s_acOut, '0', sizeof(s_acOut));
    long long cbRead = 0;
    long long cbWritten = 0;
    long long cb;
    while ((cb = ReadRaw(fileIn, s_acIn, sizeof(s_acIn))) > 0)
    {
        cbRead += cb;
        // Output in step with the input, as a converter would write it.
        long long cbDue = cbOutput * cbRead / cbInput - cbWritten;
        while (cbDue > 0)
        {
            long long cbChunk =
                WriteRaw(fileOut, s_acOut, cbDue < BUFFER_SIZE ? cbDue : BUFFER_SIZE);
            if (cbChunk <= 0)
            {
                return 1;
            }
            cbDue -= cbChunk;
            cbWritten += cbChunk;
        }
    }
    CloseRaw(fileIn);
    return CloseRaw(fileOut) ? 0 : 1;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc == 5 && (strcmp(argv[1], "lines") == 0 || strcmp(argv[1], "durable") == 0))
    {
        return CopyLines(argv[2], argv[3], atol(argv[4]), strcmp(argv[1], "durable") == 0);
    }
    if (argc == 5 && strcmp(argv[1], "raw") == 0)
    {
        return CopyRaw(argv[2], argv[3], atoll(argv[4]));
    }
    fprintf(stderr,
            "usage: io_floor lines|durable IN OUT BYTES_PER_LINE | raw IN OUT OUTPUT_BYTES\n");
    return 2;
}
