// The whole-line classification of the common line (PlainLineClassifier.h).
// A line goes through these steps; the first that finds a fault rejects it,
// and the later ones only look at what the earlier ones bounded:
// 1. Blocks of the line are loaded from its start: 16 bytes with SSE2, 32
//    with AVX2 (PlainLineClassifierAvx2.cpp), 8 as a 64-bit word elsewhere.
//    A block is loaded only when it starts before cbLimit = min(cbAvailable,
//    PLAIN_LINE_MAX) and no earlier block held a '\n' or a zero, so the last
//    one loaded starts at the first terminator, at cbAvailable or at
//    PLAIN_LINE_MAX at the latest and ends less than 32 bytes after it:
//    inside the 64 readable bytes the caller keeps there. Blocks never
//    loaded leave their bits clear. Each block's place is a constant of its
//    own copy of the code, so the masks stay in registers.
// 2. Each block gives one bit a byte for ';', '.', '-', '0' and the digits,
//    put at the block's place in masks of 128 bits (two 64-bit words,
//    PlainLineMasks.h), so that every later step looks at the whole line at
//    once; the first block with a terminator ('\n' or the zero) gives its
//    place and is the last loaded.
// 3. The terminator must stand below cbLimit, or the line is not plain (it
//    is longer than PLAIN_LINE_MAX, or does not end before cbAvailable).
//    Every byte below it was loaded (its block or an earlier one). The body
//    is the bytes before it, without a '\r' right before it; the checks and
//    the listings are cut to the body, so nothing from the terminator on,
//    and nothing from cbAvailable on, ever counts. The byte at the body's
//    end, '\r' or the terminator, is neither a digit nor a '-'.
// 4. Checks over the whole body at once, each byte against the one after
//    it (the masks moved down by a bit), all in one mask that must be
//    empty (one SSE2 register for both words where there is SSE2):
//    a. Any byte that is not a digit, ';', '.' or '-': white space, '+',
//       'e', a '\r' anywhere but before the terminator, ...
//    b. A '-' after anything but a ';' ("--1.5", "1-2", "1.-5"): a '-'
//       stands at byte 0 or right after a separator.
//    c. A ';', '.' or '-' followed by neither a digit nor a '-', or a '.'
//       or '-' followed by a '-' (b): after a '.' or a '-' comes a digit,
//       after a ';' a digit or a '-'. So no field is empty or ends in a
//       mark ("1;;2", "5.", "-", "1..5", a ';' or '.' ending the body), and
//       the body ends in a digit.
//    d. A '0' starting a number (at byte 0, after a ';' or after a '-')
//       followed by a digit ("007.5", "-05.5"): the integer digits are "0"
//       alone or start with 1 to 9.
//    What is left is fields of digits and points, each with an optional
//    '-' first, a digit after the '-' and after each point, and a digit
//    last.
// 5. The points and the field ends (the separators and the body's end)
//    are listed apart, each lowest first (a count of trailing zeros, then
//    the bit cleared): exactly eleven of each, or the line has another
//    count of fields ("5", "1.5.2", a twelfth number). Where a count of
//    bits is one instruction (AVX2), each mask is counted first and then
//    listed four bits at a time without a test between them; elsewhere
//    a bit at a time into room for all 128.
// 6. A field begins a byte after the end of the one before (the first at
//    0), all eleven at once in one register where there is SSE2. Each must
//    hold its own point, the i-th one, with a character before it and a
//    digit after it, and have at most PLAIN_FIELD_MAX characters. As the
//    points are as many as the fields and in order, each field then holds
//    exactly one, not at its start: the byte before it is then a digit (a
//    '-' and a '.' are followed by digits, by c), and so is the one after
//    it. A field that starts with a ';' or a '.' (";1.5", ".5" first)
//    fails here, as does "1.5;;".
// Steps 3 to 6 are in PlainLineMasks.h, shared by the versions; 1 and 2
// here for SSE2 (or, with no SSE2 or with M2Q_PORTABLE_KERNELS, for 64-bit
// words: Sse2Switch.h) and in PlainLineClassifierAvx2.cpp for AVX2.
#include "PlainLineClassifier.h"

#include <utility>

#include "PlainLineMasks.h"
#include "Sse2Switch.h"

#ifndef M2Q_HAVE_SSE2
#include "DigitBlock.h"
#endif

#ifdef M2Q_HAVE_AVX2_CLASSIFIER
#if defined(_MSC_VER) && !defined(__GNUC__)
#include <intrin.h>
#include <immintrin.h>
#endif
#endif

namespace m2q
{

using namespace plainline;

#ifdef M2Q_HAVE_SSE2

namespace
{

// The block of 16 bytes at I, when it starts before cbLimit; whether the
// next one is to be loaded. I is a constant, so that the masks stay in
// registers and each block's bits go to their place by a fixed shift.
template <size_t I> bool AddBlockSse2(const char* pLine, size_t cbLimit, PlainLineMasks* pMasks)
{
    if (I >= cbLimit)
    {
        return false;
    }
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pLine + I));
    // A digit plus 0x80 - '0' is 0x80 to 0x89, as a signed byte below -118;
    // every other byte lands above.
    __m128i isDigit =
        _mm_cmplt_epi8(_mm_add_epi8(bytes, _mm_set1_epi8(char(0x80 - '0'))), _mm_set1_epi8(-118));
    BlockBits block;
    block.semicolons = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(';'))));
    block.points = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('.'))));
    block.minuses = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('-'))));
    block.zeros = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('0'))));
    block.digits = uint32_t(_mm_movemask_epi8(isDigit));
    block.ends = uint32_t(_mm_movemask_epi8(_mm_or_si128(
        _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')), _mm_cmpeq_epi8(bytes, _mm_setzero_si128()))));
    return AddBlockBits(pMasks, I, block);
}

// The blocks at 0, 16, 32, ... in turn, each only while the ones before it
// found no terminator.
template <size_t... K>
void AddBlocksSse2(const char* pLine, size_t cbLimit, PlainLineMasks* pMasks,
                   std::index_sequence<K...>)
{
    (void)(AddBlockSse2<K * 16>(pLine, cbLimit, pMasks) && ...);
}

} // namespace

bool ClassifyPlainLine(const char* pLine, size_t cbAvailable, PlainLine* pPlain)
{
    const size_t cbLimit = LimitPlainLine(cbAvailable);
    PlainLineMasks masks = {};
    masks.iTerminator = PLAIN_LINE_MAX;
    AddBlocksSse2(pLine, cbLimit, &masks, std::make_index_sequence<PLAIN_LINE_MAX / 16>());
    return FinishPlainLineThroughRoom(masks, pLine, cbLimit, pPlain);
}

#else // no SSE2: the same masks from 64-bit words

namespace
{

const uint64_t ONES = 0x0101010101010101;

// 0x80 in each byte of a word that is zero, given the word's low seven
// bits of each byte (low7) and the word itself: low7 plus 0x7f sets bit 7
// of exactly the bytes whose low bits are not all clear, the word's own
// bit 7 the rest; no sum carries into the next byte.
inline uint64_t FlagZeroBytes(uint64_t low7, uint64_t word)
{
    return ~((low7 + 0x7f * ONES) | word) & (0x80 * ONES);
}

// 0x80 in each byte of word equal to ch, ch below 0x80: the bytes of word
// ^ ch that are zero, whose low seven bits are low7 ^ ch and bit 7 the
// word's.
inline uint64_t FlagBytesEqual(uint64_t low7, uint64_t word, unsigned char ch)
{
    return FlagZeroBytes(low7 ^ (ONES * ch), word);
}

// The word of 8 bytes at I, as AddBlockSse2 does with 16.
template <size_t I> bool AddBlockWord(const char* pLine, size_t cbLimit, PlainLineMasks* pMasks)
{
    using namespace fastscan;
    if (I >= cbLimit)
    {
        return false;
    }
    const uint64_t HIGHS = 0x80 * ONES;
    const uint64_t word = LoadWord(pLine + I);
    const uint64_t low7 = word & (0x7f * ONES);
    BlockBits block;
    block.semicolons = GatherByteFlags(FlagBytesEqual(low7, word, ';'));
    block.points = GatherByteFlags(FlagBytesEqual(low7, word, '.'));
    block.minuses = GatherByteFlags(FlagBytesEqual(low7, word, '-'));
    block.zeros = GatherByteFlags(FlagBytesEqual(low7, word, '0'));
    block.digits = GatherByteFlags(FlagNonDigitBytes(word) ^ HIGHS);
    // Flags at bit 7 of each byte: the lowest one's byte is its bit over 8.
    uint64_t ends = FlagBytesEqual(low7, word, '\n') | FlagZeroBytes(low7, word);
    block.ends = ends == 0 ? 0 : uint32_t(1) << (LowestSetBit(ends) / 8);
    return AddBlockBits(pMasks, I, block);
}

template <size_t... K>
void AddBlockWords(const char* pLine, size_t cbLimit, PlainLineMasks* pMasks,
                   std::index_sequence<K...>)
{
    (void)(AddBlockWord<K * 8>(pLine, cbLimit, pMasks) && ...);
}

} // namespace

bool ClassifyPlainLine(const char* pLine, size_t cbAvailable, PlainLine* pPlain)
{
    const size_t cbLimit = LimitPlainLine(cbAvailable);
    PlainLineMasks masks = {};
    masks.iTerminator = PLAIN_LINE_MAX;
    AddBlockWords(pLine, cbLimit, &masks, std::make_index_sequence<PLAIN_LINE_MAX / 8>());
    return FinishPlainLineThroughRoom(masks, pLine, cbLimit, pPlain);
}

#endif

#if defined(M2Q_HAVE_AVX2_CLASSIFIER) && !defined(M2Q_FAST_NO_AVX2)

namespace
{

// Whether this processor runs AVX2, and with it the counts of bits the
// AVX2 version takes (BMI1's tzcnt and blsr, popcnt), and its system saves
// the 256-bit registers. GCC's and Clang's check initialises its record
// first, so it answers from a global constructor too, before the runtime's
// own did.
bool ProcessorHasAvx2()
{
#if defined(__GNUC__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("bmi") != 0 &&
           __builtin_cpu_supports("popcnt") != 0;
#else
    int aInfo[4];
    __cpuid(aInfo, 0);
    if (aInfo[0] < 7)
    {
        return false;
    }
    __cpuid(aInfo, 1);
    const int POPCNT_OSXSAVE_AND_AVX = (1 << 23) | (1 << 27) | (1 << 28);
    if ((aInfo[2] & POPCNT_OSXSAVE_AND_AVX) != POPCNT_OSXSAVE_AND_AVX)
    {
        return false;
    }
    // The system saves the XMM and YMM registers on a switch.
    if ((_xgetbv(0) & 6) != 6)
    {
        return false;
    }
    __cpuidex(aInfo, 7, 0);
    const int BMI1_AND_AVX2 = (1 << 3) | (1 << 5);
    return (aInfo[1] & BMI1_AND_AVX2) == BMI1_AND_AVX2;
#endif
}

} // namespace

#endif

PlainLineClassifier ChoosePlainLineClassifier(void)
{
    // Built without the choice, to measure what AVX2 saves: SSE2 always.
#if defined(M2Q_HAVE_AVX2_CLASSIFIER) && !defined(M2Q_FAST_NO_AVX2)
    if (ProcessorHasAvx2())
    {
        return ClassifyPlainLineAvx2;
    }
#endif
    return ClassifyPlainLine;
}

} // namespace m2q
