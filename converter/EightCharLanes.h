// Eight characters at once, as the bytes of a uint64_t with the first
// character in the lowest byte: the ground the fast scan and the fast
// fixed-point text share.
#ifndef EIGHTCHARLANES_H
#define EIGHTCHARLANES_H

#include <cstdint>
#include <cstring>

// The byte order the lanes need; elsewhere the callers take their
// one-character paths.
inline bool IsLittleEndian()
{
    const uint16_t one = 1;
    unsigned char chFirstByte;
    memcpy(&chFirstByte, &one, 1);
    return chFirstByte == 1;
}

inline uint64_t LoadEightChars(const char* p)
{
    uint64_t chars;
    memcpy(&chars, p, sizeof(chars));
    return chars;
}

// The index of the first byte whose top bit is set in flags, which holds
// nothing but top bits and at least one: that bit isolated is 2^(8k+7), and
// multiplying 2^(8k) by the bytes 7, 6, ..., 0 brings k to the top byte.
inline int IndexOfFirstFlaggedByte(uint64_t flags)
{
    uint64_t lowest = flags & (0 - flags);
    return int(((lowest >> 7) * 0x0001020304050607u) >> 56);
}

#endif // EIGHTCHARLANES_H
