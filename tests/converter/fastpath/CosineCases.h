// The cosine's cases with their results, and the text of a result's bits,
// shared by the exact cosine's and the table cosine's tests.
#ifndef COSINECASES_H
#define COSINECASES_H

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>

struct CosineCase
{
    const char* szName;
    uint64_t argumentBits;
    uint64_t expectedBits;
};

// Listed by name, not as a dump of the row's bytes.
inline void PrintTo(const CosineCase& c, std::ostream* pOs)
{
    *pOs << c.szName;
}

// Results of glibc's cos on Linux, except the rows named GlibcMisrounds:
// there glibc is one unit off (eight for NearestToMultipleOfHalfPi), and
// the value is the nearest double to cos, checked at 2400 bits.
inline const CosineCase COSINE_CASES[] = {
    {"PlusZero", 0x0000000000000000u, 0x3ff0000000000000u},
    {"MinusZero", 0x8000000000000000u, 0x3ff0000000000000u},
    {"SmallestSubnormal", 0x0000000000000001u, 0x3ff0000000000000u},
    {"LargestBelowTwoToMinus27", 0x3e3fffffffffffffu, 0x3ff0000000000000u},
    {"TwoToMinus27", 0x3e40000000000000u, 0x3ff0000000000000u},
    {"Half", 0x3fe0000000000000u, 0x3fec1528065b7d50u},
    {"One", 0x3ff0000000000000u, 0x3fe14a280fb5068cu},
    {"BelowQuarterPi", 0x3fe921fb54442d17u, 0x3fe6a09e667f3bcdu},
    {"QuarterPi", 0x3fe921fb54442d18u, 0x3fe6a09e667f3bcdu},
    {"BelowThreeQuarterPi", 0x4002d97c7f3321d1u, 0xbfe6a09e667f3bc9u},
    {"ThreeQuarterPi", 0x4002d97c7f3321d2u, 0xbfe6a09e667f3bccu},
    {"HalfPiIsLatitude90", 0x3ff921fb54442d18u, 0x3c91a62633145c07u},
    {"LatitudeMinus90", 0xbff921fb54442d18u, 0x3c91a62633145c07u},
    {"BelowHalfPi", 0x3ff921fb54442d17u, 0x3cb469898cc51702u},
    {"GlibcMisroundsAboveHalfPi", 0x3ff921fb54442d19u, 0xbca72cece675d1fdu},
    {"Latitude89_99999999", 0x3ff921fb54382eaeu, 0x3de7fcd48d313199u},
    {"Latitude89_9", 0x3ff91ad538033f40u, 0x3f5c98701025ea45u},
    {"Latitude60", 0x3ff0c152382d7365u, 0x3fe0000000000001u},
    {"Latitude48_3582", 0x3feb0220dc9cf1f7u, 0x3fe54359eca6cfa1u},
    {"Pi", 0x400921fb54442d18u, 0xbff0000000000000u},
    {"ThreeHalvesPi", 0x4012d97c7f3321d2u, 0xbcaa79394c9e8a0au},
    {"TwoPi", 0x401921fb54442d18u, 0x3ff0000000000000u},
    {"MillionHalfPi", 0x4137f7ec53a8d491u, 0x3ff0000000000000u},
    {"Latitude1e17", 0x4318cd7888532b66u, 0x3fb8f2c40a78e31du},
    {"Latitude1e22", 0x4422ec430581f40cu, 0xbfeffc5ff95ecf40u},
    {"TenToThe22", 0x4480f0cf064dd592u, 0x3fe0be2cef01c8f4u},
    {"TenToThe300", 0x7e37e43c8800759cu, 0xbfe2699022adc4c1u},
    {"LargestDouble", 0x7fefffffffffffffu, 0xbfefffe62ecfab75u},
    {"GlibcMisroundsNearestToMultipleOfHalfPi", 0x7506ac5b262ca1ffu, 0xbc214ae72e6ba22fu},
    {"GlibcMisroundsNearZero", 0x3f7797fa9ba7a4b8u, 0x3fefffdd357234d9u},
    {"GlibcMisroundsNearTwo", 0x3ffd6d6c06d4a65fu, 0xbfd0f9246f6c7b59u},
    {"GlibcMisroundsLatitude", 0xbff69fad385a0680u, 0x3fc3fd6853f6ab79u},
    {"GlibcMisroundsLarge", 0x61ef7db7dee5fd30u, 0x3fdede0b0e0e3d05u},
    // A NaN comes back quiet with its sign and payload; an infinity gives
    // the NaN with the sign bit set.
    {"PlusInfinity", 0x7ff0000000000000u, 0xfff8000000000000u},
    {"MinusInfinity", 0xfff0000000000000u, 0xfff8000000000000u},
    {"QuietNan", 0x7ff8000000000000u, 0x7ff8000000000000u},
    {"MinusQuietNan", 0xfff8000000000000u, 0xfff8000000000000u},
    {"NanWithPayload", 0x7ff8000000012345u, 0x7ff8000000012345u},
    {"SignallingNan", 0x7ff0000000000001u, 0x7ff8000000000001u},
    {"MinusSignallingNan", 0xfff4000000000000u, 0xfffc000000000000u},
};

struct PoleCase
{
    const char* szName;
    const char* szLatitude;
    const char* szNewFix;  // column 6 with a new GNSS position
    const char* szSameFix; // and on the line after, with the same position
};

inline void PrintTo(const PoleCase& c, std::ostream* pOs)
{
    *pOs << c.szName;
}

// Column 6 as the Linux build writes it; every system must write the same.
inline const PoleCase POLE_CASES[] = {
    {"North", "90", "367175910043.97076416", "5879246167150332928.00000000"},
    {"South", "-90", "367175910043.97076416", "5879246167150332928.00000000"},
    {"NearNorth", "89.99999999", "128818.35423870", "2062648432806.53247070"},
    {"NearSouth", "-89.9", "0.01288184", "206264.91096689"},
    {"Sixty", "60", "0.00004497", "720.00000000"},
    {"TenToThe17", "1e17", "0.00023070", "3694.03870362"},
    {"TenToThe22", "1e22", "-0.00002249", "-360.15937673"},
    {"PlusInfinity", "inf", "-nan", "-nan"},
    {"MinusInfinity", "-inf", "-nan", "-nan"},
    {"MinusNan", "-nan", "-nan", "-nan"},
};

// A double's bits in hexadecimal, for comparing results in the tests' output.
inline std::string FormatBits(uint64_t bits)
{
    char szText[24];
    snprintf(szText, sizeof(szText), "%016llx", (unsigned long long)bits);
    return szText;
}

#endif // COSINECASES_H
