// The fast fixed-point text of a value. Each value goes through these steps,
// in order, and leaves at the first that gives its text:
// 1. A plain decimal v the value was read from (WriteTextOfDecimal, in the
//    header): v's own characters and the missing zeros. Exact when v has no
//    more decimals than the column prints and v * 10^d stays below 10^15:
//    the value then lies within 2^-53 |v| of v, so value * 10^d lies less
//    than 1/2 from the integer v * 10^d, which is therefore the rounding
//    printf makes.
// 2. The sign: a '-' stored in any case and kept, by advancing past it, when
//    the sign bit is set. Every later step writes the text of |value|.
// 3. A finite value is exactly m * 2^e, m below 2^53, and its text with d
//    decimals is round(m * 5^d / 2^s), s = -(e + d), rounded half to even:
//    10^d = 5^d * 2^d, so one multiplication and one shift. The common
//    case takes one comparison of the biased exponent: a normal double (m
//    has its leading bit, so m >= 2^52) whose s lies from S_MIN(d) to 63,
//    where 5^d < 2^c(d) and S_MIN(d) = max(1, c(d) - 10):
//    a. with 4 decimals or fewer, 5^d < 2^10, so m * 5^d < 2^63 stays in one
//       word; otherwise the product is taken in two words, with the
//       compiler's 64 x 64 -> 128-bit product where it has one. Either way
//       the quotient q = floor(m * 5^d / 2^s) < 2^(53 + c(d) - s) <= 2^63.
//    b. Half to even without a branch: with r the s bits shifted out and
//       h = 2^(s-1), q + 1 is the rounding exactly when r > h, or r = h and
//       q is odd, that is when r + (h - 1) + (q & 1) >= 2^s; that sum stays
//       below 2^s + 2^(s-1) <= 2^64 - 2^62, so bit s of it is the carry into
//       q, and q + 1 <= 2^63 fits as well.
//    Integer arithmetic all along, so exact. Everything else, rarely met
//    (infinities and NaNs by their name, zeros, subnormals, values too
//    small or too large for the common case), takes step 5.
// 4. The digits of the scaled integer n, its integer part n / 10^d and its
//    decimals n mod 10^d (divisions by a constant, which compilers make
//    multiplications), without a loop:
//    a. eight digits at once, each in a byte of one word: the two halves of
//       four digits in 32-bit lanes, their pairs in 16-bit lanes, the digits
//       in bytes, each division by 100 or 10 a multiplication and a shift
//       that is exact for the lane's range (x * 10486 >> 20 = x / 100 for
//       x < 10^4, x * 103 >> 10 = x / 10 for x < 100) and never carries out
//       of its lane;
//    b. the integer part's leading zeros are the word's lowest bytes of
//       value 0, counted by its lowest set bit, and shifted out; a single
//       digit, the most common integer part, is stored alone; a part of
//       more than eight digits takes whole words of eight for the rest;
//    c. the point and up to three decimals are four bytes of a table made
//       when compiling, ".000" to ".999" (4 KB), at n mod 10^d times
//       10^(3-d); the point and four to seven decimals go out as one word:
//       the digits of n mod 10^d times 10^(7-d), whose first byte is 0 and
//       becomes the point; eight or nine decimals add one store.
//    Words are built lowest byte first and stored byte by byte, which
//    compilers make one store on a machine of that order; bytes stored past
//    the text are at most FIXED_TEXT_SLACK and the next text overwrites them.
// 5. The rare values, out of line: infinities and NaNs by their name; any
//    other through the same product in two words and a shift of any
//    length, rounded the same way with branches; a value whose scaled
//    integer passes 64 bits goes to std::to_chars, exact too.
// Assumptions: IEEE doubles, and for step 1 a scan that rounds to nearest
// (FastLineScan.cpp); printf's text in the C locale, exact digits rounded
// half to even.
// What this saves against printf, measured: docs/fast-path.md.
#include "FastFixedFormatInternal.h"

#include <charconv>
#include <cstdint>
#include <cstring>

#include "DoubleBits.h"
#include "LowestSetBit.h"

#if defined(_MSC_VER) && !defined(__clang__) && (defined(_M_X64) || defined(_M_ARM64))
#include <intrin.h>
#endif

namespace m2q
{

namespace
{

constexpr uint32_t POWERS_OF_FIVE[FIXED_DECIMALS_MAX + 1] = {1,    5,     25,    125,    625,
                                                             3125, 15625, 78125, 390625, 1953125};

constexpr uint64_t POWERS_OF_TEN[20] = {1u,
                                        10u,
                                        100u,
                                        1000u,
                                        10000u,
                                        100000u,
                                        1000000u,
                                        10000000u,
                                        100000000u,
                                        1000000000u,
                                        10000000000u,
                                        100000000000u,
                                        1000000000000u,
                                        10000000000000u,
                                        100000000000000u,
                                        1000000000000000u,
                                        10000000000000000u,
                                        100000000000000000u,
                                        1000000000000000000u,
                                        10000000000000000000u};

constexpr uint64_t FRACTION_BITS = (uint64_t(1) << 52) - 1;
constexpr uint64_t IMPLICIT_BIT = uint64_t(1) << 52;
constexpr uint64_t SIGN_BIT = uint64_t(1) << 63;
constexpr uint64_t ASCII_ZEROS = 0x3030303030303030u;

// The shortest shift of the common case (step 3): 5^d < 2^(10 + S_MIN),
// so that m * 5^d / 2^s stays below 2^63.
constexpr int ShortestCommonShift(int cDecimals)
{
    int cBits = 0;
    for (uint32_t five = POWERS_OF_FIVE[cDecimals]; five != 0; five >>= 1)
    {
        ++cBits;
    }
    return cBits - 10 > 1 ? cBits - 10 : 1;
}

struct Uint128
{
    uint64_t hi;
    uint64_t lo;
};

#if defined(__SIZEOF_INT128__) && !defined(M2Q_PORTABLE_KERNELS)
#define M2Q_HAVE_NATIVE_UINT128 1
__extension__ typedef unsigned __int128 NativeUint128;
#endif

// a * b in full, for b below 2^32: the compiler's wide product where it has
// one; elsewhere (and where M2Q_PORTABLE_KERNELS asks, as a test does) two
// partial products, neither of which overflows.
inline Uint128 MultiplyWide(uint64_t a, uint32_t b)
{
#if defined(M2Q_HAVE_NATIVE_UINT128)
    NativeUint128 product = NativeUint128(a) * b;
    return Uint128{uint64_t(product >> 64), uint64_t(product)};
#elif defined(_MSC_VER) && defined(_M_X64) && !defined(M2Q_PORTABLE_KERNELS)
    uint64_t hi;
    uint64_t lo = _umul128(a, b, &hi);
    return Uint128{hi, lo};
#elif defined(_MSC_VER) && defined(_M_ARM64) && !defined(M2Q_PORTABLE_KERNELS)
    return Uint128{__umulh(a, b), a * b};
#else
    uint64_t loPart = (a & 0xffffffffu) * b;
    uint64_t hiPart = (a >> 32) * b;
    uint64_t lo = loPart + (hiPart << 32);
    uint64_t carry = lo < loPart ? 1 : 0;
    return Uint128{(hiPart >> 32) + carry, lo};
#endif
}

// round(m * 5^D / 2^cShift) for the common case of step 3, half to even
// without a branch (step 3b).
template <int D> inline uint64_t ScaleCommon(uint64_t m, unsigned cShift)
{
    uint64_t halfLess = (uint64_t(1) << (cShift - 1)) - 1;
    if constexpr (D <= 4)
    {
        // q + carry at once: the product stays below 2^63.
        uint64_t product = m * POWERS_OF_FIVE[D];
        return (product + halfLess + ((product >> cShift) & 1)) >> cShift;
    }
    else
    {
        Uint128 product = MultiplyWide(m, POWERS_OF_FIVE[D]);
        uint64_t q = (product.lo >> cShift) | (product.hi << (64 - cShift));
        uint64_t rem = product.lo & (2 * halfLess + 1);
        return q + ((rem + halfLess + (q & 1)) >> cShift);
    }
}

// n / 2^cShift rounded to the nearest integer, ties to the even one, for
// cShift of 1 or more. False when the result does not fit in 64 bits.
bool ShiftRightRounded(Uint128 n, int cShift, uint64_t* pResult)
{
    if (cShift >= 128)
    {
        // n stays below 2^75: far less than half of 2^cShift.
        *pResult = 0;
        return true;
    }
    uint64_t q;
    uint64_t remHi;
    uint64_t remLo;
    uint64_t halfHi;
    uint64_t halfLo;
    if (cShift < 64)
    {
        if ((n.hi >> cShift) != 0)
        {
            return false;
        }
        q = (n.lo >> cShift) | (n.hi << (64 - cShift));
        remHi = 0;
        remLo = n.lo & ((uint64_t(1) << cShift) - 1);
        halfHi = 0;
        halfLo = uint64_t(1) << (cShift - 1);
    }
    else if (cShift == 64)
    {
        q = n.hi;
        remHi = 0;
        remLo = n.lo;
        halfHi = 0;
        halfLo = uint64_t(1) << 63;
    }
    else
    {
        int cHiShift = cShift - 64;
        q = n.hi >> cHiShift;
        remHi = n.hi & ((uint64_t(1) << cHiShift) - 1);
        remLo = n.lo;
        halfHi = uint64_t(1) << (cHiShift - 1);
        halfLo = 0;
    }
    bool bAboveHalf = remHi > halfHi || (remHi == halfHi && remLo > halfLo);
    bool bHalf = remHi == halfHi && remLo == halfLo;
    if (bAboveHalf || (bHalf && (q & 1) != 0))
    {
        if (q == UINT64_MAX)
        {
            return false;
        }
        ++q;
    }
    *pResult = q;
    return true;
}

// round(m * 2^e * 10^cDecimals) exactly, for any m below 2^53 and e, with
// 10^d taken as 5^d * 2^d so that one multiplication is needed (step 5).
// False when the value is too large for 64 bits, which leaves it to the
// general formatter.
bool ScaleToFixedPoint(uint64_t m, int e, int cDecimals, uint64_t* pScaled)
{
    if (m == 0)
    {
        *pScaled = 0;
        return true;
    }
    int cShift = -(e + cDecimals);
    if (cShift <= 0)
    {
        return false;
    }
    return ShiftRightRounded(MultiplyWide(m, POWERS_OF_FIVE[cDecimals]), cShift, pScaled);
}

// Stores the eight bytes of word at p, the lowest first, in any byte order.
inline void StoreWord(char* p, uint64_t word)
{
    unsigned char ab[8] = {(unsigned char)(word),       (unsigned char)(word >> 8),
                           (unsigned char)(word >> 16), (unsigned char)(word >> 24),
                           (unsigned char)(word >> 32), (unsigned char)(word >> 40),
                           (unsigned char)(word >> 48), (unsigned char)(word >> 56)};
    memcpy(p, ab, sizeof(ab));
}

// The eight digits of n, below 10^8, with their leading zeros: one a byte
// as values 0 to 9, the first lowest (step 4a).
inline uint64_t SpreadEightDigits(uint32_t n)
{
    const uint64_t LANE_PAIRS = 0x0000007f0000007fu;
    const uint64_t LANE_DIGITS = 0x000f000f000f000fu;
    uint64_t halves = uint64_t(n / 10000) | uint64_t(n % 10000) << 32;
    uint64_t hundreds = ((halves * 10486) >> 20) & LANE_PAIRS;
    uint64_t pairs = hundreds | (halves - hundreds * 100) << 16;
    uint64_t tens = ((pairs * 103) >> 10) & LANE_DIGITS;
    return tens | ((pairs - tens * 10) << 8);
}

// Writes the digits of n, 1 to 99999999, at p; returns their end (step 4b).
inline char* WriteShortInteger(char* p, uint32_t n)
{
    uint64_t digits = SpreadEightDigits(n);
    int cLeadingZeros = LowestSetBit(digits) / 8;
    StoreWord(p, (digits + ASCII_ZEROS) >> (8 * cLeadingZeros));
    return p + 8 - cLeadingZeros;
}

// The same for n of 10^8 or more: its leading digits, then whole words.
char* WriteLongInteger(char* p, uint64_t n)
{
    uint64_t high = n / POWERS_OF_TEN[8];
    if (high < POWERS_OF_TEN[8])
    {
        p = WriteShortInteger(p, uint32_t(high));
    }
    else
    {
        p = WriteShortInteger(p, uint32_t(high / POWERS_OF_TEN[8]));
        StoreWord(p, SpreadEightDigits(uint32_t(high % POWERS_OF_TEN[8])) + ASCII_ZEROS);
        p += 8;
    }
    StoreWord(p, SpreadEightDigits(uint32_t(n % POWERS_OF_TEN[8])) + ASCII_ZEROS);
    return p + 8;
}

inline char* WriteIntegerDigits(char* p, uint64_t n)
{
    if (n < 10)
    {
        *p = char('0' + n);
        return p + 1;
    }
    if (n < POWERS_OF_TEN[8])
    {
        return WriteShortInteger(p, uint32_t(n));
    }
    return WriteLongInteger(p, n);
}

// ".000" to ".999", four bytes each: a point and up to three decimals in
// one load and one store.
struct PointAndThreeDigits
{
    char ac[1000][4];
};

constexpr PointAndThreeDigits MakePointAndThreeDigits()
{
    PointAndThreeDigits table = {};
    for (int i = 0; i < 1000; ++i)
    {
        table.ac[i][0] = '.';
        table.ac[i][1] = char('0' + i / 100);
        table.ac[i][2] = char('0' + i / 10 % 10);
        table.ac[i][3] = char('0' + i % 10);
    }
    return table;
}

constexpr PointAndThreeDigits POINT_AND_THREE_DIGITS = MakePointAndThreeDigits();

// Writes the point and the D digits of decimals, below 10^D, at p; returns
// their end (step 4c).
template <int D> inline char* WriteDecimals(char* p, uint32_t decimals)
{
    if constexpr (D == 0)
    {
        (void)decimals;
        return p;
    }
    else if constexpr (D <= 3)
    {
        memcpy(p, POINT_AND_THREE_DIGITS.ac[decimals * uint32_t(POWERS_OF_TEN[3 - D])], 4);
    }
    else if constexpr (D <= 7)
    {
        // The point in the first byte, digit zeros in the others.
        const uint64_t POINT_AND_ZEROS = ASCII_ZEROS - '0' + '.';
        uint32_t shifted = decimals * uint32_t(POWERS_OF_TEN[7 - D]);
        StoreWord(p, SpreadEightDigits(shifted) + POINT_AND_ZEROS);
    }
    else
    {
        char* pDigits = p + 1 + (D - 8);
        *p = '.';
        if constexpr (D == 9)
        {
            p[1] = char('0' + decimals / POWERS_OF_TEN[8]);
            decimals %= uint32_t(POWERS_OF_TEN[8]);
        }
        StoreWord(pDigits, SpreadEightDigits(decimals) + ASCII_ZEROS);
    }
    return p + 1 + D;
}

// Writes scaled / 10^D with D decimals (step 4).
template <int D> inline char* WriteScaled(char* pOut, uint64_t scaled)
{
    uint64_t integerPart = scaled / POWERS_OF_TEN[D];
    // Fewer than ten decimals always fit 32 bits.
    uint32_t decimals = uint32_t(scaled - integerPart * POWERS_OF_TEN[D]);
    return WriteDecimals<D>(WriteIntegerDigits(pOut, integerPart), decimals);
}

// The text of |value| for the values the common case leaves (step 5); out of
// line, so that the common case needs no registers saved.
template <int D>
#if defined(__GNUC__)
__attribute__((noinline))
#elif defined(_MSC_VER)
__declspec(noinline)
#endif
char* FormatRareMagnitude(char* pOut, uint64_t bits)
{
    int iBiasedExponent = int((bits >> 52) & 0x7ff);
    uint64_t fraction = bits & FRACTION_BITS;
    if (iBiasedExponent == 0x7ff)
    {
        memcpy(pOut, fraction != 0 ? "nan" : "inf", 3);
        return pOut + 3;
    }
    // value = m * 2^e exactly; subnormals have no implicit leading bit.
    uint64_t m = iBiasedExponent == 0 ? fraction : fraction | IMPLICIT_BIT;
    int e = (iBiasedExponent == 0 ? 1 : iBiasedExponent) - 1075;
    uint64_t scaled;
    if (ScaleToFixedPoint(m, e, D, &scaled))
    {
        return WriteScaled<D>(pOut, scaled);
    }
    // Too large for 64-bit digits: the exact general formatter writes the
    // same bytes, only more slowly; the sign is written already.
    double magnitude = DoubleOfBits(bits & ~SIGN_BIT);
    return std::to_chars(pOut, pOut + FIXED_TEXT_MAX - 1, magnitude, std::chars_format::fixed, D)
        .ptr;
}

typedef char* (*FixedFormatter)(char* pOut, double value);
const FixedFormatter FIXED_FORMATTERS[FIXED_DECIMALS_MAX + 1] = {
    FormatFixedDecimals<0>, FormatFixedDecimals<1>, FormatFixedDecimals<2>, FormatFixedDecimals<3>,
    FormatFixedDecimals<4>, FormatFixedDecimals<5>, FormatFixedDecimals<6>, FormatFixedDecimals<7>,
    FormatFixedDecimals<8>, FormatFixedDecimals<9>};

} // namespace

template <int D> char* FixedDecimalWriter<D>::Format(char* pOut, double value)
{
    static_assert(D >= 0 && D <= FIXED_DECIMALS_MAX, "0 to FIXED_DECIMALS_MAX decimals");
    constexpr unsigned S_MIN = unsigned(ShortestCommonShift(D));
    uint64_t bits = BitsOfDouble(value);
    *pOut = '-';
    pOut += bits >> 63;
    // s = -(e + D) = 1075 - D - the biased exponent; a wrap makes it large.
    unsigned cShift = unsigned(1075 - D) - unsigned((bits >> 52) & 0x7ff);
    if (cShift - S_MIN <= 63 - S_MIN)
    {
        return WriteScaled<D>(pOut, ScaleCommon<D>((bits & FRACTION_BITS) | IMPLICIT_BIT, cShift));
    }
    return FormatRareMagnitude<D>(pOut, bits);
}

template <int D> char* FixedDecimalWriter<D>::FormatScaled(char* pOut, uint64_t scaled)
{
    return WriteScaled<D>(pOut, scaled);
}

template struct FixedDecimalWriter<0>;
template struct FixedDecimalWriter<1>;
template struct FixedDecimalWriter<2>;
template struct FixedDecimalWriter<3>;
template struct FixedDecimalWriter<4>;
template struct FixedDecimalWriter<5>;
template struct FixedDecimalWriter<6>;
template struct FixedDecimalWriter<7>;
template struct FixedDecimalWriter<8>;
template struct FixedDecimalWriter<9>;

char* FormatFixed(char* pOut, double value, int cDecimals)
{
    if (cDecimals < 0 || cDecimals > FIXED_DECIMALS_MAX)
    {
        return pOut;
    }
    return FIXED_FORMATTERS[cDecimals](pOut, value);
}

char* FormatFixedRow(char* pOut, const double* adValues, const int* acDecimals, int cValues,
                     char chSeparator, char chLast)
{
    for (int i = 0; i < cValues; ++i)
    {
        pOut = FormatFixed(pOut, adValues[i], acDecimals[i]);
        *pOut++ = i + 1 < cValues ? chSeparator : chLast;
    }
    return pOut;
}

} // namespace m2q
