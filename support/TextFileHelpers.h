// Text-file and path helpers, compiled into each program that includes them.
// Paths are plain byte strings; '/' and '\\' both separate directories, so
// the same code serves Windows and POSIX paths alike.
#ifndef TEXTFILEHELPERS_H
#define TEXTFILEHELPERS_H

#include <cstdio>
#include <cstring>

// Ends szPath where its last '.' stands, unless that '.' is the first
// character (".profile" keeps its name). Separators are not looked at, so
// "dir.d/file" becomes "dir".
inline void CutFileExtension(char* szPath)
{
    size_t n = strlen(szPath);
    for (size_t i = n; i-- > 0;)
    {
        if (szPath[i] == '.')
        {
            if (i >= 1)
            {
                memset(szPath + i, 0, n - i);
            }
            return;
        }
    }
}

// Drops everything up to the last separator before the final character, so
// a trailing separator stays: "a/b/" becomes "b/".
inline void CutFileDirectory(char* szPath)
{
    size_t n = strlen(szPath);
    if (n < 2)
    {
        return;
    }
    for (size_t i = n - 1; i-- > 0;)
    {
        if (szPath[i] == '/' || szPath[i] == '\\')
        {
            memmove(szPath, szPath + i + 1, n - i);
            return;
        }
    }
}

// Fills szFileOutPath with the input path less its extension followed by
// szSuffix, and szName with the same less its directory part. The caller
// guarantees that both buffers are large enough.
inline void DeriveOutputPathAndName(const char* szFileInPath, const char* szSuffix,
                                    char* szFileOutPath, char* szName)
{
    strcpy(szFileOutPath, szFileInPath);
    CutFileExtension(szFileOutPath);
    strcpy(szName, szFileOutPath);
    strcat(szFileOutPath, szSuffix);
    CutFileDirectory(szName);
}

inline bool IsCommentLine(const char* szLine)
{
    return szLine[0] == '%' || szLine[0] == '#' || (szLine[0] == '/' && szLine[1] == '/');
}

// Reads the next data line into szLine, passing over comment lines. Returns
// null at end of file, on a read error, at an end-of-data line ('$') and
// when the buffer cannot hold a character besides its terminating zero; the
// caller tells a read error from the end with ferror. A line longer than the
// buffer comes back in pieces, each judged by its own first characters.
inline char* ReadDataLine(FILE* pFile, char* szLine, int cbLine)
{
    if (cbLine < 2)
    {
        return nullptr;
    }
    char* szRead;
    do
    {
        szRead = fgets(szLine, cbLine, pFile);
    } while (szRead != nullptr && IsCommentLine(szLine));

    if (szRead == nullptr || szLine[0] == '$')
    {
        return nullptr;
    }
    return szLine;
}

#endif // TEXTFILEHELPERS_H
