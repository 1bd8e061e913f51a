// The part of the whole-line classification that every version shares: the
// line's byte classes as masks of up to 128 bits, one bit a byte, and the
// checks of steps 3 to 5 of PlainLineClassifier.cpp over them. Each version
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

// The bits from bit cBits on, moved down to bit 0; cBits from 1 to 63.
inline LineBits ShiftDown(LineBits a, unsigned cBits)
{
    return {{a.aWords[0] >> cBits | a.aWords[1] << (64 - cBits), a.aWords[1] >> cBits}};
}

// Byte iByte alone, iByte below 128.
inline LineBits OneByte(unsigned iByte)
{
    uint64_t bit = uint64_t(1) << (iByte % 64);
    return {{iByte < 64 ? bit : 0, iByte < 64 ? 0 : bit}};
}

// The number of set bits: pairs, fours and bytes summed in place, then the
// bytes by one multiplication (no POPCNT on every x86-64 processor).
inline unsigned CountBits(uint64_t bits)
{
    bits -= (bits >> 1) & 0x5555555555555555;
    bits = (bits & 0x3333333333333333) + ((bits >> 2) & 0x3333333333333333);
    bits = (bits + (bits >> 4)) & 0x0f0f0f0f0f0f0f0f;
    return unsigned((bits * 0x0101010101010101) >> 56);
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

// Steps 3 to 5 over masks built from the blocks of pLine up to the one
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
    LineBits points = And(masks.points, body);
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

    // Step 5: the fields, each from the lowest field end and point at or
    // after its start. The masks are moved down past each field, so that the
    // next one starts at bit 0 and a field of PLAIN_FIELD_MAX characters at
    // most ends in the low word; bit 63 stands for "none there", which
    // fails every field it is taken for. A longer field fails too, and the
    // move is cut at PLAIN_FIELD_MAX + 1 so that it stays a defined shift.
    bPlain &=
        CountBits(points.aWords[0]) + CountBits(points.aWords[1]) == unsigned(PLAIN_LINE_FIELDS);
    const uint64_t NONE_THERE = uint64_t(1) << 63;
    LineBits fieldEnds = Or(semicolons, OneByte(iBodyEnd));
    unsigned iBegin = 0;
    for (int iField = 0; iField < PLAIN_LINE_FIELDS; ++iField)
    {
        unsigned cbField = unsigned(LowestSetBit(fieldEnds.aWords[0] | NONE_THERE));
        unsigned iPoint = unsigned(LowestSetBit(points.aWords[0] | NONE_THERE));
        bPlain &= iPoint < cbField && cbField <= unsigned(PLAIN_FIELD_MAX);
        pPlain->aFields[iField] = {uint8_t(iBegin), uint8_t(iBegin + iPoint),
                                   uint8_t(iBegin + cbField)};
        unsigned cbMove =
            (cbField < unsigned(PLAIN_FIELD_MAX) ? cbField : unsigned(PLAIN_FIELD_MAX)) + 1;
        fieldEnds = ShiftDown(fieldEnds, cbMove);
        points = ShiftDown(points, cbMove);
        iBegin += cbMove;
    }
    bPlain &= iBegin == iBodyEnd + 1;
    pPlain->iTerminator = uint8_t(iTerminator);
    pPlain->chTerminator = pLine[iTerminator];
    return bPlain;
}

} // namespace plainline

} // namespace m2q

#endif // PLAINLINEMASKS_H
