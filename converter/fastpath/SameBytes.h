// Whether two runs of bytes are the same, eight at a time: some runtimes'
// memcmp and strncmp go a byte at a time, and the GNSS prefix of every line
// is compared with the last one's.
#ifndef SAMEBYTES_H
#define SAMEBYTES_H

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace m2q
{

// The cb bytes at pA and pB, both readable that far: eight at a time, the
// last eight overlapping those before where cb is no multiple of eight.
// Equality does not depend on the byte order of the words.
inline bool SameBytes(const char* pA, const char* pB, size_t cb)
{
    uint64_t diff = 0;
    if (cb < 8)
    {
        for (size_t i = 0; i < cb; ++i)
        {
            diff |= uint64_t(uint8_t(pA[i]) ^ uint8_t(pB[i]));
        }
        return diff == 0;
    }
    uint64_t a;
    uint64_t b;
    for (size_t i = 0; i + 8 < cb; i += 8)
    {
        memcpy(&a, pA + i, 8);
        memcpy(&b, pB + i, 8);
        diff |= a ^ b;
    }
    memcpy(&a, pA + cb - 8, 8);
    memcpy(&b, pB + cb - 8, 8);
    return (diff | (a ^ b)) == 0;
}

} // namespace m2q

#endif // SAMEBYTES_H
