// Takes a file out of the page cache, so that the next run reads it from the
// disk as a log just copied off the robot would be: its dirty pages written
// first (fdatasync), since the kernel drops only clean ones, then all of them
// dropped with posix_fadvise(POSIX_FADV_DONTNEED). Prints how many of the
// file's pages mincore found in the cache before and after, so that a
// benchmark can tell a cold run from one the kernel kept warm (a file system
// without a page cache of its own, such as tmpfs, drops nothing).
//   evict_file_cache FILE
// Output: "FILE: BEFORE of TOTAL pages cached before, AFTER after"; exit
// code 0 when the pages were dropped, 1 when a call failed, 2 on bad usage.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

const long long PAGES_PER_CALL = 1 << 16;

// The number of the file's pages in the page cache, or -1 if mincore fails.
// A mapping that is never touched reads nothing in.
long long CountCachedPages(int fd, long long cbFile, long long cbPage)
{
    if (cbFile == 0)
    {
        return 0;
    }
    void* pMap = mmap(nullptr, (size_t)cbFile, PROT_READ, MAP_SHARED, fd, 0);
    if (pMap == MAP_FAILED)
    {
        return -1;
    }
    static unsigned char s_abResident[PAGES_PER_CALL];
    long long cPages = (cbFile + cbPage - 1) / cbPage;
    long long cCached = 0;
    for (long long iPage = 0; iPage < cPages && cCached >= 0; iPage += PAGES_PER_CALL)
    {
        long long c = cPages - iPage < PAGES_PER_CALL ? cPages - iPage : PAGES_PER_CALL;
        long long cb = iPage + c < cPages ? c * cbPage : cbFile - iPage * cbPage;
        if (mincore((char*)pMap + iPage * cbPage, (size_t)cb, s_abResident) != 0)
        {
            cCached = -1;
            break;
        }
        for (long long i = 0; i < c; ++i)
        {
            cCached += s_abResident[i] & 1;
        }
    }
    munmap(pMap, (size_t)cbFile);
    return cCached;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: evict_file_cache FILE\n");
        return 2;
    }
    int fd = open(argv[1], O_RDONLY);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0)
    {
        perror(argv[1]);
        return 1;
    }
    long long cbPage = sysconf(_SC_PAGESIZE);
    long long cbFile = (long long)st.st_size;
    long long cBefore = CountCachedPages(fd, cbFile, cbPage);
    // posix_fadvise returns its error rather than setting errno.
    int iError = fdatasync(fd) != 0 ? errno : posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    if (iError != 0)
    {
        fprintf(stderr, "%s: %s\n", argv[1], strerror(iError));
        close(fd);
        return 1;
    }
    long long cAfter = CountCachedPages(fd, cbFile, cbPage);
    close(fd);
    if (cBefore < 0 || cAfter < 0)
    {
        fprintf(stderr, "%s: mincore failed\n", argv[1]);
        return 1;
    }
    printf("%s: %lld of %lld pages cached before, %lld after\n", argv[1], cBefore,
           (cbFile + cbPage - 1) / cbPage, cAfter);
    return 0;
}
