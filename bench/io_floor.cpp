// What a conversion would cost if converting cost nothing: the same reads
// and the same amount of writing, with no work in between. The benchmark
// puts the tool beside these two floors.
//   io_floor lines IN OUT BYTES_PER_LINE   fgets each line, fwrite a line of
//                                          that many bytes, 1 MiB buffers
//   io_floor raw IN OUT OUTPUT_BYTES       1 MiB read() calls, write() of the
//                                          output's size in proportion
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace
{

const long long BUFFER_SIZE = 1 << 20;
const int LINE_BUFFER_SIZE = 4096;
char s_acIn[BUFFER_SIZE];
char s_acOut[BUFFER_SIZE];

int CopyLines(const char* szIn, const char* szOut, long cbPerLine)
{
    FILE* pIn = fopen(szIn, "rb");
    FILE* pOut = fopen(szOut, "w");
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
    return fclose(pOut) == 0 ? 0 : 1;
}

int CopyRaw(const char* szIn, const char* szOut, long long cbOutput)
{
    int fdIn = open(szIn, O_RDONLY);
    int fdOut = open(szOut, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    off_t cbInput = fdIn < 0 ? 0 : lseek(fdIn, 0, SEEK_END);
    if (fdIn < 0 || fdOut < 0 || cbInput <= 0 || lseek(fdIn, 0, SEEK_SET) != 0)
    {
        return 1;
    }
    memset(s_acOut, '0', sizeof(s_acOut));
    long long cbRead = 0;
    long long cbWritten = 0;
    ssize_t cb;
    while ((cb = read(fdIn, s_acIn, sizeof(s_acIn))) > 0)
    {
        cbRead += cb;
        // Output in step with the input, as a converter would write it.
        long long cbDue = cbOutput * cbRead / cbInput - cbWritten;
        while (cbDue > 0)
        {
            ssize_t cbChunk =
                write(fdOut, s_acOut, (size_t)(cbDue < BUFFER_SIZE ? cbDue : BUFFER_SIZE));
            if (cbChunk <= 0)
            {
                return 1;
            }
            cbDue -= cbChunk;
            cbWritten += cbChunk;
        }
    }
    close(fdIn);
    return close(fdOut) == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc == 5 && strcmp(argv[1], "lines") == 0)
    {
        return CopyLines(argv[2], argv[3], atol(argv[4]));
    }
    if (argc == 5 && strcmp(argv[1], "raw") == 0)
    {
        return CopyRaw(argv[2], argv[3], atoll(argv[4]));
    }
    fprintf(stderr, "usage: io_floor lines IN OUT BYTES_PER_LINE | raw IN OUT OUTPUT_BYTES\n");
    return 2;
}
