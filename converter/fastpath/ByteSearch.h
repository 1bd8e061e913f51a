// The search for a line's end in a block of the log. The C library's memchr
// would do, but some runtimes (Wine's msvcrt among them) look at one byte at
// a time, and a log is searched through every byte. SSE2, which every
// x86-64 processor has, compares sixteen at once; elsewhere eight go through
// one 64-bit word.
// What the block reader with this search saves, measured: docs/fast-path.md.
#ifndef BYTESEARCH_H
#define BYTESEARCH_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "LowestSetBit.h"
#include "Sse2Switch.h"

namespace m2q
{

// The first ch in [p, p + cb), null for none: one byte at a time, which
// never reads outside the range.
inline const char* FindBytePlainly(const char* p, size_t cb, char ch)
{
    for (const char* pEnd = p + cb; p < pEnd; ++p)
    {
        if (*p == ch)
        {
            return p;
        }
    }
    return nullptr;
}

// The same, eight bytes a word. A byte equal to ch is a zero byte of
// word ^ pattern; (x - 0x01..01) & ~x & 0x80..80 marks the lowest zero byte
// exactly (marks above it may be false, from the borrow, and are never
// looked at). Loaded with memcpy, so any alignment and byte order: the
// bytes are put in little-endian order first.
inline const char* FindByteByWords(const char* p, size_t cb, char ch)
{
    const uint64_t ONES = 0x0101010101010101u;
    const uint64_t HIGHS = 0x8080808080808080u;
    const uint64_t pattern = ONES * (unsigned char)ch;
    const char* pEnd = p + cb;
    for (; pEnd - p >= 8; p += 8)
    {
        unsigned char ab[8];
        memcpy(ab, p, 8);
        uint64_t word = 0;
        for (int i = 7; i >= 0; --i)
        {
            word = (word << 8) | ab[i];
        }
        uint64_t x = word ^ pattern;
        uint64_t marks = (x - ONES) & ~x & HIGHS;
        if (marks != 0)
        {
            return p + LowestSetBit(marks) / 8;
        }
    }
    return FindBytePlainly(p, size_t(pEnd - p), ch);
}

#ifdef M2Q_HAVE_SSE2
// Sixteen bytes a compare; the tail below sixteen goes by words.
inline const char* FindByteSse2(const char* p, size_t cb, char ch)
{
    const __m128i pattern = _mm_set1_epi8(ch);
    const char* pEnd = p + cb;
    for (; pEnd - p >= 16; p += 16)
    {
        __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        unsigned mask = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(block, pattern)));
        if (mask != 0)
        {
            return p + LowestSetBit(mask);
        }
    }
    return FindByteByWords(p, size_t(pEnd - p), ch);
}
#endif

// The first ch in [p, p + cb), null for none; reads nothing outside.
inline const char* FindByte(const char* p, size_t cb, char ch)
{
#ifdef M2Q_HAVE_SSE2
    return FindByteSse2(p, cb, ch);
#else
    return FindByteByWords(p, cb, ch);
#endif
}

} // namespace m2q

#endif // BYTESEARCH_H
