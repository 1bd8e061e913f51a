// The index of a word's lowest set bit, which the byte searches and the
// scan's masks turn into a position: the compilers' own instruction where
// they have one, a de Bruijn multiplication elsewhere.
#ifndef LOWESTSETBIT_H
#define LOWESTSETBIT_H

#include <cstdint>

#if defined(_MSC_VER) && !defined(__clang__) && defined(_M_X64)
#include <intrin.h>
#endif

namespace m2q
{

// bits must not be zero.
inline int LowestSetBit(uint64_t bits)
{
#if defined(__GNUC__)
    return __builtin_ctzll(bits);
#elif defined(_MSC_VER) && defined(_M_X64)
    unsigned long iBit;
    _BitScanForward64(&iBit, bits);
    return int(iBit);
#else
    // The lowest set bit alone, times a de Bruijn sequence, leaves a
    // different six-bit pattern at the top for each position.
    static const unsigned char POSITIONS[64] = {
        0,  1,  48, 2,  57, 49, 28, 3,  61, 58, 50, 42, 38, 29, 17, 4,  62, 55, 59, 36, 53, 51,
        43, 22, 45, 39, 33, 30, 24, 18, 12, 5,  63, 47, 56, 27, 60, 41, 37, 16, 54, 35, 52, 21,
        44, 32, 23, 11, 46, 26, 40, 15, 34, 20, 31, 10, 25, 14, 19, 9,  13, 8,  7,  6};
    return POSITIONS[((bits & (0 - bits)) * 0x03f79d71b4cb0a89u) >> 58];
#endif
}

} // namespace m2q

#endif // LOWESTSETBIT_H
