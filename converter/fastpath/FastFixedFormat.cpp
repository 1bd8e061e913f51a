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
//    decimals is n = round(m * 5^d / 2^s), s = -(e + d), rounded half to
//    even (10^d = 5^d * 2^d). The common case is a normal double (m has
//    its leading bit) whose s lies from c to 63, c the number of bits of
//    5^d: one comparison of the biased exponent, of which 64 - s is a
//    difference, from 1 to 64 - c, any other exponent wrapping beyond.
//    a. 5^d * 2^(64-s) < 2^(c + 64 - s) <= 2^64 fits one word, and
//       m * 5^d * 2^(64-s) = (m * 5^d / 2^s) * 2^64 exactly: one 64 x 64 ->
//       128-bit product (the compiler's where it has one) whose high word
//       is q = floor(m * 5^d / 2^s) < 2^(53 + c - s) <= 2^53, and whose low
//       word L holds the bits shifted out, L / 2^64 the fraction.
//    b. Half to even without a branch: q + 1 is the rounding exactly when
//       L > 2^63, or L = 2^63 and q is odd, that is when L + (2^63 - 1) +
//       (q & 1) >= 2^64: the carry out of that sum, whose addend is at most
//       2^63, so that the wrapped sum is below L exactly when it carries.
//    Integer arithmetic all along, so exact. Everything else, rarely met
//    (infinities and NaNs, zeros, subnormals, values below 2^(-11-d) or of
//    2^(53-c-d) and more), takes step 5.
// 4. The digits of n: its integer part n / 10^d and its decimals n mod 10^d,
//    divisions by a constant, which compilers make multiplications; no
//    loop, no digit count by trial:
//    a. a table made when compiling holds ".000" to ".999", four bytes
//       each (4 KB): the point and three decimals are one entry, the last k
//       digits of a number below 1000 the four bytes from k before its end;
//    b. an integer part of one digit (n < 10^(d+1), a 32-bit division for
//       up to 8 decimals) is one byte; of two or three digits, the end of
//       its entry;
//    c. a longer part takes eight digits at once, one a byte of a word:
//       the halves of four digits in 32-bit lanes, their pairs in 16-bit
//       lanes, the digits in bytes, each division by 100 or 10 a
//       multiplication and a shift exact in the lane's range (x * 10486 >>
//       20 = x / 100 for x < 10^4, x * 103 >> 10 = x / 10 for x < 100) that
//       never carries out of its lane. Its leading zeros are the word's
//       lowest bytes of value 0, counted by its lowest set bit and shifted
//       out; a part of more than eight digits takes whole words for the rest;
//    d. the point and the first three decimals are one entry (the decimals
//       times 10^(3-d) for fewer), and every further three the end of one,
//       the last one or two digits the same or one byte.
//    Words are built lowest byte first and stored byte by byte, which
//    compilers make one store on a machine of that order; stores past the
//    text reach at most 7 bytes beyond it (FIXED_TEXT_SLACK), and the next
//    text overwrites them.
// 5. The rare values, out of line: infinities and NaNs by their name; any
//    other through the product m * 5^d in two words and a shift of any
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
#include <type_traits>

#include "DoubleBits.h"
#include "LowestSetBit.h"

#if defined(_MSC_VER) && (defined(_M_X64) || defined(_M_ARM64))
#include <intrin.h>
#endif

// The rare roads are kept out of line, so that the common one needs no
// registers saved.
#if defined(__GNUC__)
#define M2Q_OUT_OF_LINE __attribute__((noinline))
#elif defined(_MSC_VER)
#define M2Q_OUT_OF_LINE __declspec(noinline)
#else
#define M2Q_OUT_OF_LINE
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

// The shortest shift of the common case (step 3): c, the number of bits of
// 5^d, so that 5^d * 2^(64-s) fits a word.
constexpr int ShortestCommonShift(int cDecimals)
{
    int cBits = 0;
    for (uint32_t five = POWERS_OF_FIVE[cDecimals]; five != 0; five >>= 1)
    {
        ++cBits;
    }
    return cBits;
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

// a * b in full: the compiler's wide product where it has one; elsewhere
// (and where M2Q_PORTABLE_KERNELS asks, as a test does) from the four
// products of the 32-bit halves, whose sums never overflow.
inline Uint128 MultiplyWide(uint64_t a, uint64_t b)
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
    const uint64_t LOW_HALF = 0xffffffffu;
    uint64_t lowLow = (a & LOW_HALF) * (b & LOW_HALF);
    uint64_t lowHigh = (a & LOW_HALF) * (b >> 32);
    uint64_t highLow = (a >> 32) * (b & LOW_HALF);
    uint64_t highHigh = (a >> 32) * (b >> 32);
    uint64_t middle = (lowLow >> 32) + (lowHigh & LOW_HALF) + (highLow & LOW_HALF);
    return Uint128{highHigh + (lowHigh >> 32) + (highLow >> 32) + (middle >> 32),
                   (middle << 32) | (lowLow & LOW_HALF)};
#endif
}

// round(m * 5^D / 2^s) for the common case of step 3, cShiftUp = 64 - s,
// half to even without a branch (step 3b).
template <int D> inline uint64_t ScaleCommon(uint64_t m, unsigned cShiftUp)
{
    Uint128 product = MultiplyWide(m, uint64_t(POWERS_OF_FIVE[D]) << cShiftUp);
    uint64_t sum = product.lo + ((uint64_t(1) << 63) - 1 + (product.hi & 1));
    return product.hi + (sum < product.lo ? 1 : 0);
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
// as values 0 to 9, the first lowest (step 4c).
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

// Writes the digits of n, 1 to 99999999, at p; returns their end (step 4c).
inline char* WriteShortInteger(char* p, uint32_t n)
{
    uint64_t digits = SpreadEightDigits(n);
    int cLeadingZeros = LowestSetBit(digits) / 8;
    StoreWord(p, (digits + ASCII_ZEROS) >> (8 * cLeadingZeros));
    return p + 8 - cLeadingZeros;
}

// The same for n of 10^8 or more: its leading digits, then whole words.
inline char* WriteLongInteger(char* p, uint64_t n)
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

// ".000" to ".999", four bytes each, and three more: the point and three
// digits of n are the four bytes at 4n, the last k digits the four at
// 4n + 4 - k (step 4a).
struct PointAndDigitTriples
{
    char ac[4 * 1000 + 3];
};

constexpr PointAndDigitTriples MakePointAndDigitTriples()
{
    PointAndDigitTriples table = {};
    for (int i = 0; i < 1000; ++i)
    {
        table.ac[4 * i] = '.';
        table.ac[4 * i + 1] = char('0' + i / 100);
        table.ac[4 * i + 2] = char('0' + i / 10 % 10);
        table.ac[4 * i + 3] = char('0' + i % 10);
    }
    return table;
}

constexpr PointAndDigitTriples POINT_AND_DIGIT_TRIPLES = MakePointAndDigitTriples();

// Stores the last cChars characters (1 to 4) of n's entry, n below 1000, at
// p, and 4 - cChars bytes more.
inline void StoreLastOfTriple(char* p, uint32_t n, int cChars)
{
    memcpy(p, POINT_AND_DIGIT_TRIPLES.ac + 4 * size_t(n) + (4 - cChars), 4);
}

// Writes the N digits of n, below 10^N, at p, three at a time; returns
// their end.
template <int N> inline char* WriteDigitGroups(char* p, uint32_t n)
{
    if constexpr (N == 1)
    {
        *p = char('0' + n);
    }
    else if constexpr (N <= 3)
    {
        StoreLastOfTriple(p, n, N);
    }
    else
    {
        constexpr uint32_t REST = uint32_t(POWERS_OF_TEN[N - 3]);
        StoreLastOfTriple(p, n / REST, 3);
        return WriteDigitGroups<N - 3>(p + 3, n % REST);
    }
    return p + N;
}

// Writes the point and the D digits of decimals, below 10^D, at p; returns
// their end (step 4d).
template <int D> inline char* WriteDecimals(char* p, uint32_t decimals)
{
    if constexpr (D == 0)
    {
        (void)decimals;
        return p;
    }
    else if constexpr (D <= 3)
    {
        StoreLastOfTriple(p, decimals * uint32_t(POWERS_OF_TEN[3 - D]), 4);
        return p + 1 + D;
    }
    else
    {
        constexpr uint32_t REST = uint32_t(POWERS_OF_TEN[D - 3]);
        StoreLastOfTriple(p, decimals / REST, 4);
        return WriteDigitGroups<D - 3>(p + 4, decimals % REST);
    }
}

// The same with an integer part of 10^8 or more, out of line.
template <int D>
M2Q_OUT_OF_LINE char* WriteLongScaled(char* pOut, uint64_t integerPart, uint32_t decimals)
{
    return WriteDecimals<D>(WriteLongInteger(pOut, integerPart), decimals);
}

// Writes scaled / 10^D with D decimals (step 4), the integer part by its
// length (steps 4b and 4c).
template <int D> inline char* WriteScaled(char* pOut, uint64_t scaled)
{
    constexpr uint64_t ONE = POWERS_OF_TEN[D];
    if (scaled < 10 * ONE)
    {
        // One integer digit, the most common part; 32 bits where they hold.
        typedef typename std::conditional<D <= 8, uint32_t, uint64_t>::type Short;
        Short digit = Short(scaled) / Short(ONE);
        *pOut = char('0' + digit);
        return WriteDecimals<D>(pOut + 1, uint32_t(Short(scaled) - digit * Short(ONE)));
    }
    uint64_t integerPart = scaled / ONE;
    // Fewer than ten decimals always fit 32 bits.
    uint32_t decimals = uint32_t(scaled - integerPart * ONE);
    char* p;
    if (integerPart < 1000)
    {
        int cDigits = integerPart < 100 ? 2 : 3;
        StoreLastOfTriple(pOut, uint32_t(integerPart), cDigits);
        p = pOut + cDigits;
    }
    else if (integerPart < POWERS_OF_TEN[8])
    {
        p = WriteShortInteger(pOut, uint32_t(integerPart));
    }
    else
    {
        return WriteLongScaled<D>(pOut, integerPart, decimals);
    }
    return WriteDecimals<D>(p, decimals);
}

// The text of |value| for the values the common case leaves (step 5).
template <int D> M2Q_OUT_OF_LINE char* FormatRareMagnitude(char* pOut, uint64_t bits)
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
    // 64 - s = 64 + e + D = the biased exponent - (1075 - 64 - D); from 1 to
    // 64 - S_MIN in the common case, where a wrap below 0 makes it large.
    unsigned cShiftUp = unsigned(bits << 1 >> 53) - unsigned(1075 - 64 - D);
    if (cShiftUp - 1 <= 63 - S_MIN)
    {
        return WriteScaled<D>(pOut,
                              ScaleCommon<D>((bits & FRACTION_BITS) | IMPLICIT_BIT, cShiftUp));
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
