// Step 1 of the fast scan reads the 16 bytes where a number starts at once:
// which of them are digits, and the value of the digits before and after the
// point. With SSE2 in one register; elsewhere the same from 64-bit words.
#ifndef DIGITBLOCK_H
#define DIGITBLOCK_H

#include <cstdint>
#include <cstring>

#include "Sse2Switch.h"

namespace m2q
{

namespace fastscan
{

// Eight bytes as one number, the first one lowest, in any byte order.
inline uint64_t LoadWord(const char* p)
{
    unsigned char ab[8];
    memcpy(ab, p, sizeof(ab));
    return uint64_t(ab[0]) | uint64_t(ab[1]) << 8 | uint64_t(ab[2]) << 16 | uint64_t(ab[3]) << 24 |
           uint64_t(ab[4]) << 32 | uint64_t(ab[5]) << 40 | uint64_t(ab[6]) << 48 |
           uint64_t(ab[7]) << 56;
}

// The value of eight digit values 0 to 9, one a byte, the first one lowest:
// neighbouring digits, then pairs, then fours are joined by multiply-adds
// that never overflow their fields.
inline uint32_t JoinEightDigits(uint64_t digits)
{
    digits = digits * 10 + (digits >> 8);
    const uint64_t PAIRS = 0x000000ff000000ff;
    digits = (((digits & PAIRS) * (100 + (uint64_t(1) << 32) * 1000000)) +
              (((digits >> 16) & PAIRS) * (1 + (uint64_t(1) << 32) * 10000))) >>
             32;
    return uint32_t(digits);
}

#ifdef M2Q_HAVE_SSE2

// The 16 bytes where a number starts, as digit values (a byte less '0'),
// and which of them are not digits: bit k for byte k, and bits 16 and up all
// set, so that a count of trailing zeros never runs past the 16 bytes.
struct DigitBlock
{
    __m128i digits;
    uint32_t nonDigits;
};

inline DigitBlock LoadDigitBlock(const char* p)
{
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i digits = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
    // Unsigned, a digit's value is at most 9 and every other byte's more.
    __m128i isDigit = _mm_cmpeq_epi8(_mm_min_epu8(digits, _mm_set1_epi8(9)), digits);
    return {digits, ~uint32_t(_mm_movemask_epi8(isDigit))};
}

// 16 bytes of ones, then 16 zeros: 16 bytes loaded from the (16 - k)-th on
// keep the first k bytes of a block.
alignas(16) inline constexpr unsigned char BLOCK_LOW_BYTES[32] = {
    0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0};

inline __m128i LoadLowBytes(unsigned cBytes)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(BLOCK_LOW_BYTES + 16 - cBytes));
}

// The first 16 digits of a plain number, cDigits of them with the point
// after cInteger and zeros after the last, as two integers of eight: the
// decimals moved down a byte onto the point and everything after them
// cleared; then neighbouring digits, pairs and fours joined by 16-bit
// multiply-adds (each sum stays below 10^4 * 9999 + 9999 < 2^31).
inline void ReadDigitHalves(const DigitBlock& block, unsigned cInteger, unsigned cDigits,
                            double* pFirst, double* pSecond)
{
    __m128i integerBytes = LoadLowBytes(cInteger);
    __m128i fractionBytes = _mm_andnot_si128(integerBytes, LoadLowBytes(cDigits));
    __m128i joined = _mm_or_si128(_mm_and_si128(block.digits, integerBytes),
                                  _mm_and_si128(_mm_srli_si128(block.digits, 1), fractionBytes));
    const __m128i TEN_ONE = _mm_set1_epi32(0x0001000a);
    __m128i zero = _mm_setzero_si128();
    __m128i pairs = _mm_packs_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(joined, zero), TEN_ONE),
                                    _mm_madd_epi16(_mm_unpackhi_epi8(joined, zero), TEN_ONE));
    __m128i fours = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00010064));
    __m128i eights = _mm_madd_epi16(_mm_packs_epi32(fours, fours), _mm_set1_epi32(0x00012710));
    __m128d halves = _mm_cvtepi32_pd(eights);
    *pFirst = _mm_cvtsd_f64(halves);
    *pSecond = _mm_cvtsd_f64(_mm_unpackhi_pd(halves, halves));
}

#else // no SSE2: the same from 64-bit words

// 0x80 in each byte of word that is not a decimal digit: its high half is
// not 3, or its low half is 10 or more. No step carries from one byte into
// the next.
inline uint64_t FlagNonDigitBytes(uint64_t word)
{
    const uint64_t ONES = 0x0101010101010101;
    uint64_t highHalves = (word & (0xf0 * ONES)) ^ (0x30 * ONES);
    uint64_t highNotThree =
        (((highHalves & (0x7f * ONES)) + 0x7f * ONES) | highHalves) & (0x80 * ONES);
    uint64_t lowAboveNine = ((word & (0x0f * ONES)) + 0x06 * ONES) & (0x10 * ONES);
    return highNotThree | (lowAboveNine << 3);
}

// Each byte's flag moved to bit k for byte k: the multiplier's terms put
// flag k at bit 56 + k and no two terms meet, so nothing carries.
inline uint32_t GatherByteFlags(uint64_t flags)
{
    return uint32_t(((flags >> 7) * 0x0102040810204080) >> 56);
}

struct DigitBlock
{
    const char* p;
    uint32_t nonDigits;
};

inline DigitBlock LoadDigitBlock(const char* p)
{
    return {p, GatherByteFlags(FlagNonDigitBytes(LoadWord(p))) |
                   GatherByteFlags(FlagNonDigitBytes(LoadWord(p + 8))) << 8 | 0xffff0000u};
}

// The first k bytes of a word, k up to 8.
inline uint64_t LowBytes(unsigned cBytes)
{
    return cBytes >= 8 ? ~uint64_t(0) : (uint64_t(1) << (8 * cBytes)) - 1;
}

// As the SSE2 way, from three words: the first eight bytes, the same one
// byte on (the decimals moved down onto the point) and the eight after them.
// The digit values come by xor, which no borrow crosses.
inline void ReadDigitHalves(const DigitBlock& block, unsigned cInteger, unsigned cDigits,
                            double* pFirst, double* pSecond)
{
    const uint64_t ASCII_ZEROS = 0x3030303030303030;
    uint64_t integerBytes = LowBytes(cInteger);
    uint64_t joined = (LoadWord(block.p) & integerBytes) | (LoadWord(block.p + 1) & ~integerBytes);
    *pFirst = double(JoinEightDigits((joined ^ ASCII_ZEROS) & LowBytes(cDigits)));
    unsigned cSecond = cDigits > 8 ? cDigits - 8 : 0;
    *pSecond = double(JoinEightDigits((LoadWord(block.p + 9) ^ ASCII_ZEROS) & LowBytes(cSecond)));
}

#endif

} // namespace fastscan

} // namespace m2q

#endif // DIGITBLOCK_H
