// The part of the whole-line classification that every version shares: the
// line's byte classes as masks of up to 128 bits, one bit a byte, and the
// checks of steps 3 to 6 of PlainLineClassifier.cpp over them. Each version
// (SSE2, AVX2, 64-bit words) only builds the masks, its own way.
#ifndef PLAINLINEMASKS_H
#define PLAINLINEMASKS_H

#include <cstddef>
#include <cstdint>

#include "LowestSetBit.h"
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

// The lowest set bit of a; 127 when a is empty (step 6 says why that
// does).
inline unsigned LowestMark(LineBits a)
{
    return a.aWords[0] != 0 ? unsigned(LowestSetBit(a.aWords[0]))
                            : 64 + unsigned(LowestSetBit(a.aWords[1] | (uint64_t(1) << 63)));
}

// a without its lowest bit; empty stays empty. The low word's borrow, when
// it is empty, takes the high word's lowest bit instead.
inline LineBits WithoutLowestMark(LineBits a)
{
    uint64_t borrow = a.aWords[0] == 0 ? 1 : 0;
    return {{a.aWords[0] & (a.aWords[0] - 1), a.aWords[1] & (a.aWords[1] - borrow)}};
}

// Bit k set where bits 0 to k of a hold an odd number of set bits: a
// running xor, doubled in reach at each step within each word, then the
// low word's parity carried over the high one.
inline LineBits RunningParity(LineBits a)
{
    uint64_t low = a.aWords[0];
    uint64_t high = a.aWords[1];
    for (unsigned cBits = 1; cBits < 64; cBits *= 2)
    {
        low ^= low << cBits;
        high ^= high << cBits;
    }
    return {{low, high ^ (0 - (low >> 63))}};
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
    // end) in turns, a point first: the odd-numbered marks, counted from
    // one, are the points.
    const LineBits fieldEnds = Or(semicolons, OneByte(iBodyEnd));
    LineBits marks = Or(points, fieldEnds);
    const LineBits oddMarks = RunningParity(marks);
    bPlain &= IsEmpty(AndNot(points, oddMarks)) && IsEmpty(And(fieldEnds, oddMarks));

    // Step 6: the fields, each the next two marks, its point and its end.
    unsigned iBegin = 0;
    unsigned cbWidest = 0;
    for (int iField = 0; iField < PLAIN_LINE_FIELDS; ++iField)
    {
        unsigned iPoint = LowestMark(marks);
        marks = WithoutLowestMark(marks);
        unsigned iEnd = LowestMark(marks);
        marks = WithoutLowestMark(marks);
        unsigned cbField = iEnd - iBegin;
        cbWidest = cbField > cbWidest ? cbField : cbWidest;
        pPlain->aFields[iField] = {uint8_t(iBegin), uint8_t(iPoint), uint8_t(iEnd)};
        iBegin = iEnd + 1;
    }
    bPlain &= cbWidest <= unsigned(PLAIN_FIELD_MAX) && iBegin == iBodyEnd + 1;
    pPlain->iTerminator = uint8_t(iTerminator);
    pPlain->chTerminator = pLine[iTerminator];
    return bPlain;
}

} // namespace plainline

} // namespace m2q

#endif // PLAINLINEMASKS_H
