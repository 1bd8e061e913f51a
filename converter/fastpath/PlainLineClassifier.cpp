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
//    loaded leave their bits clear.
// 2. Each block gives one bit a byte for ';', '.', '-', '0', the digits and
//    the terminators ('\n' and the zero), put at the block's place in masks
//    of 128 bits (two 64-bit words, PlainLineMasks.h), so that every later
//    step looks at the whole line at once.
// 3. The terminator is the lowest terminator bit below cbLimit: none, and
//    the line is not plain (it is longer than PLAIN_LINE_MAX, or does not
//    end before cbAvailable). Every byte below it was loaded (its block or
//    an earlier one). The body is the bytes before it, without a '\r' right
//    before it; all masks are cut to the body, so nothing from the
//    terminator on, and nothing from cbAvailable on, ever counts.
// 4. Checks over the whole body at once, each a mask that must be empty:
//    field starts are byte 0 and the bytes after each ';'; a number starts
//    at its field's start, or after the '-' there.
//    a. Any byte that is not a digit, ';', '.' or '-': white space, '+',
//       'e', a '\r' anywhere but before the terminator, ...
//    b. A '-' anywhere but at a field's start ("--1.5", "1-2").
//    c. A number that does not start with a digit: an empty field, ".5",
//       "-", "-.5", a ';' at the body's end (the number then starts at the
//       body's end, which has no digit bit).
//    d. A '.' without a digit after it ("5.", "1..5", a '.' ending the
//       body) or before it.
//    e. A '0' starting a number without a '.' after it ("007.5", "00.5"):
//       with c, the integer digits are "0" alone or start with 1 to 9.
//    What is left is fields of digits and points, each with an optional
//    sign first and a digit right after it.
// 5. One loop over the eleven fields takes each field's end (the lowest
//    separator left, or the body's end when none is) and its point (the
//    lowest point left), and asks that the point lie strictly inside the
//    field and the field be at most PLAIN_FIELD_MAX characters. The points
//    taken rise and each lies in its own field; with no point left after
//    the eleventh, every field has exactly one, with a digit before it (the
//    number's first, by c, or more) and after it (by d). The eleventh field
//    must end at the body's end: a twelfth separator would end it sooner,
//    and with fewer than ten separators some field begins after the body's
//    end and cannot hold a point before its end. An empty mask gives bit
//    127 instead of a lowest bit, where no separator or point can be (the
//    body ends at 127 at the latest), so that it fails the field.
// Steps 3 to 5 are in PlainLineMasks.h, shared by the versions; 1 and 2
// here for SSE2 (or, with no SSE2 or with M2Q_PORTABLE_KERNELS, for 64-bit
// words: Sse2Switch.h) and in PlainLineClassifierAvx2.cpp for AVX2.
#include "PlainLineClassifier.h"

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

bool ClassifyPlainLine(const char* pLine, size_t cbAvailable, PlainLine* pPlain)
{
    const size_t cbLimit = LimitPlainLine(cbAvailable);
    const __m128i SEMICOLONS = _mm_set1_epi8(';');
    const __m128i POINTS = _mm_set1_epi8('.');
    const __m128i MINUSES = _mm_set1_epi8('-');
    const __m128i ZEROS = _mm_set1_epi8('0');
    const __m128i NINES = _mm_set1_epi8(9);
    const __m128i NEWLINES = _mm_set1_epi8('\n');
    const __m128i NULS = _mm_setzero_si128();
    PlainLineMasks masks = {};
    for (size_t iFirst = 0; iFirst < cbLimit; iFirst += 16)
    {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pLine + iFirst));
        // Unsigned, a digit less '0' is at most 9 and every other byte more.
        __m128i values = _mm_sub_epi8(bytes, ZEROS);
        __m128i isDigit = _mm_cmpeq_epi8(_mm_min_epu8(values, NINES), values);
        uint32_t ends = uint32_t(_mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi8(bytes, NEWLINES), _mm_cmpeq_epi8(bytes, NULS))));
        AddBlockBits(&masks.semicolons, iFirst,
                     uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, SEMICOLONS))));
        AddBlockBits(&masks.points, iFirst,
                     uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, POINTS))));
        AddBlockBits(&masks.minuses, iFirst,
                     uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, MINUSES))));
        AddBlockBits(&masks.zeros, iFirst,
                     uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, ZEROS))));
        AddBlockBits(&masks.digits, iFirst, uint32_t(_mm_movemask_epi8(isDigit)));
        AddBlockBits(&masks.ends, iFirst, ends);
        if (ends != 0)
        {
            break;
        }
    }
    return FinishPlainLine(masks, pLine, cbLimit, pPlain);
}

#else // no SSE2: the same masks from 64-bit words

namespace
{

// 0x80 in each byte of word equal to ch: the byte x of word ^ ch is zero
// exactly when x & 0x7f plus 0x7f leaves bit 7 clear and x has it clear
// too. No step carries from one byte into the next.
uint64_t FlagBytesEqual(uint64_t word, unsigned char ch)
{
    const uint64_t ONES = 0x0101010101010101;
    uint64_t x = word ^ (ONES * ch);
    uint64_t nonZero = (((x & (0x7f * ONES)) + 0x7f * ONES) | x) & (0x80 * ONES);
    return nonZero ^ (0x80 * ONES);
}

} // namespace

bool ClassifyPlainLine(const char* pLine, size_t cbAvailable, PlainLine* pPlain)
{
    using namespace fastscan;
    const size_t cbLimit = LimitPlainLine(cbAvailable);
    const uint64_t HIGHS = 0x8080808080808080;
    PlainLineMasks masks = {};
    for (size_t iFirst = 0; iFirst < cbLimit; iFirst += 8)
    {
        uint64_t word = LoadWord(pLine + iFirst);
        uint32_t ends = GatherByteFlags(FlagBytesEqual(word, '\n') | FlagBytesEqual(word, 0));
        AddBlockBits(&masks.semicolons, iFirst, GatherByteFlags(FlagBytesEqual(word, ';')));
        AddBlockBits(&masks.points, iFirst, GatherByteFlags(FlagBytesEqual(word, '.')));
        AddBlockBits(&masks.minuses, iFirst, GatherByteFlags(FlagBytesEqual(word, '-')));
        AddBlockBits(&masks.zeros, iFirst, GatherByteFlags(FlagBytesEqual(word, '0')));
        AddBlockBits(&masks.digits, iFirst, GatherByteFlags(FlagNonDigitBytes(word) ^ HIGHS));
        AddBlockBits(&masks.ends, iFirst, ends);
        if (ends != 0)
        {
            break;
        }
    }
    return FinishPlainLine(masks, pLine, cbLimit, pPlain);
}

#endif

#ifdef M2Q_HAVE_AVX2_CLASSIFIER

namespace
{

// Whether this processor runs AVX2 and its system saves the 256-bit
// registers. GCC's and Clang's check initialises its record first, so it
// answers from a global constructor too, before the runtime's own did.
bool ProcessorHasAvx2()
{
#if defined(__GNUC__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
#else
    int aInfo[4];
    __cpuid(aInfo, 0);
    if (aInfo[0] < 7)
    {
        return false;
    }
    __cpuid(aInfo, 1);
    const int OSXSAVE_AND_AVX = (1 << 27) | (1 << 28);
    if ((aInfo[2] & OSXSAVE_AND_AVX) != OSXSAVE_AND_AVX)
    {
        return false;
    }
    // The system saves the XMM and YMM registers on a switch.
    if ((_xgetbv(0) & 6) != 6)
    {
        return false;
    }
    __cpuidex(aInfo, 7, 0);
    return (aInfo[1] & (1 << 5)) != 0;
#endif
}

} // namespace

#endif

PlainLineClassifier ChoosePlainLineClassifier(void)
{
#ifdef M2Q_HAVE_AVX2_CLASSIFIER
    if (ProcessorHasAvx2())
    {
        return ClassifyPlainLineAvx2;
    }
#endif
    return ClassifyPlainLine;
}

} // namespace m2q
