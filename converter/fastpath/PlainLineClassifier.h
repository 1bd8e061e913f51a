// Tells in one pass over a log line whether it is the common line: eleven
// plain decimals and nothing else, and where each of them stands. Such a
// line takes the lean road, which copies the numbers' texts instead of
// reading their values; every other line goes to the full scan.
//
// A plain decimal is an optional '-', integer digits without a needless
// leading zero ("0" alone, or a first digit 1 to 9), a point and at least
// one decimal: "-12.345", "0.5"; not "+1.5", "007.5", ".5", "5", "5." or
// "1.5e3". The line is accepted when it is exactly:
//   F;F;F;F;F;F;F;F;F;F;F  then an optional '\r', then '\n' or a zero,
// every field F a plain decimal of at most PLAIN_FIELD_MAX characters, the
// terminator ('\n' or the zero) within the first PLAIN_LINE_MAX bytes and
// before cbAvailable. No white space, no other byte, no twelfth number.
#ifndef PLAINLINECLASSIFIER_H
#define PLAINLINECLASSIFIER_H

#include <cstddef>
#include <cstdint>

// Set where ClassifyPlainLineAvx2 is built: x86-64 compilers that can
// target AVX2 for one function, unless the portable kernels are asked for.
#if (defined(__x86_64__) || defined(_M_X64)) && !defined(M2Q_PORTABLE_KERNELS) &&                  \
    (defined(__GNUC__) || defined(__clang__) || defined(_MSC_VER))
#define M2Q_HAVE_AVX2_CLASSIFIER 1
#endif

namespace m2q
{

enum
{
    PLAIN_LINE_FIELDS = 11,
    // Bytes of a line, its terminator included, that the classification
    // looks at: a longer line is never plain.
    PLAIN_LINE_MAX = 128,
    // Characters of a field, its sign included.
    PLAIN_FIELD_MAX = 16,
    // Room for the offsets of the fields: a 16-byte register's worth, of
    // which the last five mean nothing.
    PLAIN_FIELD_SLOTS = 16
};

// Where each field stands in the line, as offsets from its start, one array
// an offset so that a register takes all the fields' at once: its first
// character (the '-' when it has one), its point, and the byte after its
// last digit (the ';', or the '\r', '\n' or zero after the last field).
struct PlainLine
{
    alignas(16) uint8_t aiBegin[PLAIN_FIELD_SLOTS];
    alignas(16) uint8_t aiPoint[PLAIN_FIELD_SLOTS];
    alignas(16) uint8_t aiEnd[PLAIN_FIELD_SLOTS];
    // Offset of the terminator: the '\n' or the zero that ends the line.
    uint8_t iTerminator;
    // The terminator itself, '\n' or '\0'.
    char chTerminator;
};

// Classifies the line at pLine, of which at most cbAvailable bytes count:
// true, with *pLine filled, when it is plain as above; false otherwise, with
// *pLine in no particular state.
// Reads the line in blocks from its start and stops after the block that
// holds its first '\n' or zero, or that reaches cbAvailable or
// PLAIN_LINE_MAX: the caller keeps 64 readable bytes (SCAN_LINE_SLACK) after
// whichever of those comes first. Bytes from cbAvailable on never count,
// whatever they hold.
typedef bool (*PlainLineClassifier)(const char* pLine, size_t cbAvailable, PlainLine* pPlain);

// The SSE2 version wherever the compiler targets it, the portable one
// (64-bit words) elsewhere or with M2Q_PORTABLE_KERNELS (Sse2Switch.h).
bool ClassifyPlainLine(const char* pLine, size_t cbAvailable, PlainLine* pPlain);

// The AVX2 version, on x86-64 compilers that can build it; only to be
// called where the processor has AVX2, BMI1 and POPCNT.
bool ClassifyPlainLineAvx2(const char* pLine, size_t cbAvailable, PlainLine* pPlain);

// The best version this processor runs: AVX2 where it has it (with BMI1
// and POPCNT) and the build has that version, otherwise ClassifyPlainLine. Asks the processor
// each time it is called: a conversion calls it once, at its start.
PlainLineClassifier ChoosePlainLineClassifier(void);

} // namespace m2q

#endif // PLAINLINECLASSIFIER_H
