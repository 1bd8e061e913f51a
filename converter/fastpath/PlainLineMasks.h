// The part of the whole-line classification that every version shares: the
// line's byte classes as masks of up to 128 bits, one bit a byte, and the
// checks of steps 3 to 6 of PlainLineClassifier.cpp over them. Each version
// (SSE2, AVX2, 64-bit words) only builds the masks, its own way.
#ifndef PLAINLINEMASKS_H
#define PLAINLINEMASKS_H

#include <cstddef>
#include <cstdint>

#include "LowestSetBit.h"
#include "Sse2Switch.h"
#include "PlainLineClassifier.h"

namespace m2q
{

namespace plainline
{

// Bit k for byte k of the line, in two words (no 128-bit integer on every
// compiler): bits 0 to 63 in aWords[0], 64 to 127 in aWords[1].
struct LineBits
{
    uint64_t aWords[2];
};

inline LineBits And(LineBits a, LineBits b)
{
    return {{a.aWords[0] & b.aWords[0], a.aWords[1] & b.aWords[1]}};
}

inline LineBits Or(LineBits a, LineBits b)
{
    return {{a.aWords[0] | b.aWords[0], a.aWords[1] | b.aWords[1]}};
}

// The bits of a that b does not have.
inline LineBits AndNot(LineBits a, LineBits b)
{
    return {{a.aWords[0] & ~b.aWords[0], a.aWords[1] & ~b.aWords[1]}};
}

// Each byte's bit moved onto the byte after it, or before it.
inline LineBits ShiftToNext(LineBits a)
{
    return {{a.aWords[0] << 1, a.aWords[1] << 1 | a.aWords[0] >> 63}};
}

inline LineBits ShiftToPrevious(LineBits a)
{
    return {{a.aWords[0] >> 1 | a.aWords[1] << 63, a.aWords[1] >> 1}};
}

inline bool IsEmpty(LineBits a)
{
    return (a.aWords[0] | a.aWords[1]) == 0;
}

// Bytes 0 to cBytes - 1, cBytes up to 128.
inline LineBits FirstBytes(size_t cBytes)
{
    const uint64_t ALL = ~uint64_t(0);
    return {{cBytes >= 64 ? ALL : (uint64_t(1) << cBytes) - 1,
             cBytes <= 64    ? 0
             : cBytes >= 128 ? ALL
                             : (uint64_t(1) << (cBytes - 64)) - 1}};
}

// Byte iByte alone, iByte below 128.
inline LineBits OneByte(unsigned iByte)
{
    uint64_t bit = uint64_t(1) << (iByte % 64);
    return {{iByte < 64 ? bit : 0, iByte < 64 ? 0 : bit}};
}

// Lists the offsets of a's bits, lowest first, into aiOut: all of them when
// they are at most cMax, cMax + 1 otherwise, of which cMax are listed.
inline int ListBits(LineBits a, uint8_t* aiOut, int cMax)
{
    int c = 0;
    for (int iWord = 0; iWord < 2; ++iWord)
    {
        for (uint64_t word = a.aWords[iWord]; word != 0; word &= word - 1)
        {
            if (c == cMax)
            {
                return cMax + 1;
            }
            aiOut[c++] = uint8_t(64 * iWord + LowestSetBit(word));
        }
    }
    return c;
}

// Fills in where the fields begin, after the separators that end them,
// and checks that each has its point inside, a character before it and a
// digit after it, and at most PLAIN_FIELD_MAX characters. The slots past
// the fields count for nothing.
inline bool CheckFieldOffsets(PlainLine* pPlain)
{
#ifdef M2Q_HAVE_SSE2
    const __m128i ONE = _mm_set1_epi8(1);
    __m128i ends = _mm_load_si128(reinterpret_cast<const __m128i*>(pPlain->aiEnd));
    __m128i points = _mm_load_si128(reinterpret_cast<const __m128i*>(pPlain->aiPoint));
    // Each field begins a byte after the end of the one before; the first
    // at 0.
    __m128i begins = _mm_slli_si128(_mm_add_epi8(ends, ONE), 1);
    _mm_store_si128(reinterpret_cast<__m128i*>(pPlain->aiBegin), begins);
    // Offsets stay below 128: signed comparisons of bytes are right.
    __m128i bad = _mm_or_si128(_mm_cmpgt_epi8(ONE, _mm_sub_epi8(points, begins)),
                               _mm_cmpgt_epi8(ONE, _mm_sub_epi8(ends, points)));
    bad = _mm_or_si128(
        bad, _mm_cmpgt_epi8(_mm_sub_epi8(ends, begins), _mm_set1_epi8(char(PLAIN_FIELD_MAX))));
    return (_mm_movemask_epi8(bad) & ((1 << PLAIN_LINE_FIELDS) - 1)) == 0;
#else
    bool bPlain = true;
    for (int iField = 0; iField < PLAIN_LINE_FIELDS; ++iField)
    {
        unsigned iBegin = iField == 0 ? 0 : unsigned(pPlain->aiEnd[iField - 1]) + 1;
        unsigned iPoint = pPlain->aiPoint[iField];
        unsigned iEnd = pPlain->aiEnd[iField];
        pPlain->aiBegin[iField] = uint8_t(iBegin);
        bPlain &=
            (iBegin < iPoint) & (iPoint < iEnd) & (iEnd - iBegin <= unsigned(PLAIN_FIELD_MAX));
    }
    return bPlain;
#endif
}

// The byte classes of the line's loaded blocks (step 2).
struct PlainLineMasks
{
    LineBits semicolons;
    LineBits points;
    LineBits minuses;
    LineBits zeros;  // the digit '0', also in digits
    LineBits digits; // '0' to '9'
    LineBits ends;   // '\n' and the zero byte
};

// A block's bits for bytes iFirst on, iFirst a multiple of the block's
// size (8, 16 or 32), so the block's bits fall into one word.
inline void AddBlockBits(LineBits* pBits, size_t iFirst, uint64_t bits)
{
    pBits->aWords[iFirst / 64] |= bits << (iFirst % 64);
}

// The bytes of the line that the classification looks at.
inline size_t LimitPlainLine(size_t cbAvailable)
{
    return cbAvailable < size_t(PLAIN_LINE_MAX) ? cbAvailable : size_t(PLAIN_LINE_MAX);
}

// Steps 3 to 6 over masks built from the blocks of pLine up to the one
// holding its first terminator, or up to cbLimit (LimitPlainLine).
inline bool FinishPlainLine(const PlainLineMasks& masks, const char* pLine, size_t cbLimit,
                            PlainLine* pPlain)
{
    // Step 3: the terminator, and the body before it and its '\r'.
    LineBits ends = And(masks.ends, FirstBytes(cbLimit));
    if (IsEmpty(ends))
    {
        return false;
    }
    const unsigned iTerminator = ends.aWords[0] != 0 ? unsigned(LowestSetBit(ends.aWords[0]))
                                                     : 64 + unsigned(LowestSetBit(ends.aWords[1]));
    const unsigned iBodyEnd = iTerminator - (iTerminator > 0 && pLine[iTerminator - 1] == '\r');
    const LineBits body = FirstBytes(iBodyEnd);
    const LineBits semicolons = And(masks.semicolons, body);
    const LineBits points = And(masks.points, body);
    const LineBits minuses = And(masks.minuses, body);
    const LineBits digits = And(masks.digits, body);
    const LineBits zeros = And(masks.zeros, body);

    // Step 4: the checks over the whole body at once.
    const LineBits FIRST_BYTE = {{1, 0}};
    const LineBits fieldStarts = Or(ShiftToNext(semicolons), FIRST_BYTE);
    const LineBits numberStarts = Or(AndNot(fieldStarts, minuses), ShiftToNext(minuses));
    LineBits faults = AndNot(body, Or(Or(digits, semicolons), Or(points, minuses)));
    faults = Or(faults, AndNot(minuses, fieldStarts));
    faults = Or(faults, AndNot(numberStarts, digits));
    faults = Or(faults, AndNot(ShiftToNext(points), digits));
    faults = Or(faults, AndNot(ShiftToPrevious(points), digits));
    faults = Or(faults, AndNot(ShiftToNext(And(zeros, numberStarts)), points));
    bool bPlain = IsEmpty(faults);

    // Step 5: the points and the field ends (the separators and the body's
    // end), each listed in order: eleven of each, or the line has another
    // count of fields. The i-th point inside the i-th field for every i then
    // puts exactly one point in each (CheckFieldOffsets).
    if (!bPlain || ListBits(points, pPlain->aiPoint, PLAIN_LINE_FIELDS) != PLAIN_LINE_FIELDS ||
        ListBits(Or(semicolons, OneByte(iBodyEnd)), pPlain->aiEnd, PLAIN_LINE_FIELDS) !=
            PLAIN_LINE_FIELDS)
    {
        return false;
    }
    bPlain = CheckFieldOffsets(pPlain);
    pPlain->iTerminator = uint8_t(iTerminator);
    pPlain->chTerminator = pLine[iTerminator];
    return bPlain;
}

} // namespace plainline

} // namespace m2q

#endif // PLAINLINEMASKS_H
