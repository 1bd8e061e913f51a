// The conversion of a line below its one-call face (PositionConversion.h):
// both ways of converting a line, the fast one's memos and the steps they
// share. The tool's and the library's line conversions call them, and so do
// the tests, benchmarks and fuzzers that hold the two ways side by side.
#ifndef POSITIONCONVERSIONINTERNAL_H
#define POSITIONCONVERSIONINTERNAL_H

#include <cstdint>
#include <cstdio>

#include "FastFixedFormat.h"
#include "PlainLineClassifier.h"
#include "PositionConversion.h"

namespace m2q
{

// Scans szLine with the layout of cFields numbers (POSITION_FIELDS_FULL or
// POSITION_FIELDS_NO_DVL) into the record; returns how many numbers were
// stored (EOF when the line ends before the first one).
int ScanPositionLayout(const char* szLine, int cFields, PositionRecord* pRecord);

// Computes the 22 output columns of the record as the state now stands.
void FillPositionColumns(const ConversionState* pState, double adColumns[POSITION_COLUMNS]);

// Writes one output line of the 22 columns through fprintf.
void WritePositionColumns(FILE* pFileOut, const double adColumns[POSITION_COLUMNS]);

// The longest text of one output line: 22 numbers of at most FIXED_TEXT_MAX
// characters, each followed by ';' or the line end.
enum
{
    POSITION_LINE_TEXT_MAX = POSITION_COLUMNS * (FIXED_TEXT_MAX + 1)
};

// Writes the text of one output line of the 22 columns, "\n" included, at
// pOut (room for POSITION_LINE_TEXT_MAX characters; no terminating zero).
// Returns the end of the text.
char* FormatPositionColumns(char* pOut, const double adColumns[POSITION_COLUMNS]);

// The one message of a line that holds neither layout, on standard output.
void ReportInvalidLine(void);

// The conversion through the standard library's formatted input and output
// alone: the reference that the fast path is measured and tested against.
// False for a line that holds neither layout, reported as ReportInvalidLine
// does.
bool ConvertPositionLineReference(ConversionState* pState, const char* szLine, FILE* pFileOut);

// The GNSS part of the last line the fast path scanned (the first four
// numbers, each ';' included) and its numbers: the position is fixed less
// often than lines come, so most lines begin the same way.
enum
{
    POSITION_PREFIX_FIELDS = 4,
    POSITION_PREFIX_TEXT_MAX = 64,
    // The columns made from the prefix alone, with their separators.
    POSITION_PREFIX_COLUMNS_TEXT_MAX = 128
};

// Where a number of the prefix stands in its text, and its shape, as the
// scan told it (ScannedNumber).
struct PositionPrefixNumber
{
    int iBegin;
    int cIntegerDigits;
    int cFractionDigits;
};

// The text of the columns that depend on nothing but the prefix's numbers
// and on whether the line's position is new, for a stale one.
struct PositionPrefixColumns
{
    int cbText; // 0: none kept
    char acText[POSITION_PREFIX_COLUMNS_TEXT_MAX];
};

struct PositionPrefix
{
    char acText[POSITION_PREFIX_TEXT_MAX];
    // 0xFF for each byte of acText past the text, 0 for the text's: a line
    // readable that far is compared with the text a register at a time.
    uint8_t acPastText[POSITION_PREFIX_TEXT_MAX];
    int cbText; // 0: none kept
    double adValues[POSITION_PREFIX_FIELDS];
    PositionPrefixNumber aNumbers[POSITION_PREFIX_FIELDS];
    // Its longitude's value not yet read from its text: the lean road, which
    // reads no longitude, kept it (TakePrefixLongitude).
    bool bLonPending;
    // Made from this prefix for a stale position. A new one's are not kept:
    // a line that begins with the last line's prefix has that line's
    // position, and is new only after a line that was not written, or with
    // a NaN in its position, so its text would seldom be read again.
    PositionPrefixColumns staleColumns;
    // The latitude's cosine, once a line with this prefix needed it.
    bool bCosineKept;
    double cosLat;
};

// The last text of a column whose value seldom changes, with the value's
// bits.
enum
{
    REMEMBERED_TEXT_MAX = 24
};
struct RememberedText
{
    uint64_t bits;
    int cbText; // 0: none kept
    char acText[REMEMBERED_TEXT_MAX];
};

// The time column's text up to its hundredths, which change every line:
// the whole seconds and the point, kept for the count of positions / 20
// that they print.
struct TimeText
{
    uint32_t cTwentieths; // the count / 20 that acText prints, plus 1; 0: none
    int cbText;
    char acText[16];
};

// The fields of the last line taken on the lean road that no rule read,
// the longitude and those from u1 on, kept as their characters: their
// values go into the record only when something needs them
// (SettleFastRecord).
enum
{
    LEAN_PENDING_FIRST = 6, // u1
    LEAN_PENDING_FIELDS = POSITION_FIELDS_FULL - LEAN_PENDING_FIRST
};
struct PendingTexts
{
    bool bPending;
    // A field's characters, and room for the words its digits are read in.
    char aacText[LEAN_PENDING_FIELDS][PLAIN_FIELD_MAX + 8];
    char acLonText[PLAIN_FIELD_MAX + 8];
};

// Each field's length and its column's, taken once for all the fields of
// the line on the lean road (PositionLean.cpp): a field printed as read is
// its characters, then the zeros its column adds after its decimals, which
// make its integer part, the point and the column's decimals. They live
// here rather than on the stack so that a column reads its length with one
// load: a local copy was kept in a register and stored again for every
// byte taken from it.
struct LeanLengths
{
    uint8_t acbText[PLAIN_FIELD_SLOTS];
    uint8_t acbColumn[PLAIN_FIELD_SLOTS];
};

// What the fast path remembers from line to line. Every entry is keyed by
// what it was made from (characters, or a value's bits), so it holds
// whatever the run's state is. Zero-filled, it remembers nothing.
struct FastConversionState
{
    PositionPrefix gnssPrefix;
    RememberedText accDvlText;
    // Set while the log's lines come without DVL readings, which the lean
    // road never takes: the scan's road converts them without a look at
    // the whole line first, until a line of 11 numbers comes again.
    bool bLeanRests;
    TimeText time;
    PendingTexts pending;
    // Not kept from line to line: the lengths of the line being converted.
    LeanLengths leanLengths;
    // The classification of whole lines this processor runs best; null
    // until InitFastConversionState chooses it.
    PlainLineClassifier pfnClassifyLine;
};

void InitFastConversionState(FastConversionState* pFast);

// Puts the values of the fields the lean road kept as characters into the
// record, which then holds what the reference's record holds, and forgets
// them. Every road that reads the record calls it first.
void SettleFastRecord(ConversionState* pState, FastConversionState* pFast);

// The same into a record of the caller's, forgetting nothing: for those who
// compare states along the way.
void TakePendingValues(const FastConversionState* pFast, PositionRecord* pRecord);

// Reads the kept prefix's longitude from its text where the lean road left
// it there (PositionPrefix::bLonPending), before its values are used.
void ReadPrefixLongitude(PositionPrefix* pPrefix);

inline void TakePrefixLongitude(PositionPrefix* pPrefix)
{
    if (pPrefix->bLonPending)
    {
        ReadPrefixLongitude(pPrefix);
    }
}

// Whether a line is to be offered to the lean road: not while the log's
// lines come without DVL readings (FastConversionState::bLeanRests).
inline bool TakesLeanRoad(const FastConversionState* pFast)
{
#if defined(M2Q_FAST_NO_LEAN_ROAD)
    (void)pFast;
    return false;
#elif defined(M2Q_FAST_NO_LEAN_REST)
    (void)pFast;
    return true;
#else
    return !pFast->bLeanRests;
#endif
}

// The lean road, for a plain line (PlainLineClassifier.h) at pLine that
// ClassifyPlainLine took into *pPlain: its numbers' texts are copied where
// their columns print them as read, and only the numbers a rule reads are
// turned into values. Returns the length of the output line, as
// ConvertPositionLineFastText does, or 0 for a line whose numbers have more
// digits than the road takes: that line is for the other roads, and nothing
// has changed.
int ConvertPlainPositionLine(ConversionState* pState, FastConversionState* pFast, const char* pLine,
                             const PlainLine* pPlain, char acLine[POSITION_LINE_TEXT_MAX]);

// Where the output of a run of lean lines goes: each line after the last,
// from pOut on, none started past pOutLast, which leaves room for the
// longest and a second character of its line end; each ended by szLineEnd,
// "\n" or "\r\n", instead of the text's "\n".
struct PlainLinesOutput
{
    char* pOut;
    char* pOutLast;
    const char* szLineEnd;
};

// The lean road for the lines at pLines, cbHeld bytes of a log followed by
// SCAN_LINE_SLACK readable bytes, one after the other while each is a plain
// line ended by '\n' that the road takes and pOutput has room for it.
// Returns the length of the lines taken, their line ends included, and puts
// their count in *pcLines; pOutput->pOut is moved past their output.
size_t ConvertPlainPositionLines(ConversionState* pState, FastConversionState* pFast,
                                 const char* pLines, size_t cbHeld, PlainLinesOutput* pOutput,
                                 unsigned long* pcLines);

// The conversion with the fast scan and fixed-point text. It gives the same
// bytes and the same state as the reference, except that a NaN with the
// sign bit set prints "-nan" on every system.
void ConvertPositionLineFast(ConversionState* pState, FastConversionState* pFast,
                             const char* szLine, FILE* pFileOut);

// The same into acLine, printing nothing: returns the length of the output
// line, "\n" included, or 0 for a line that holds neither layout.
int ConvertPositionLineFastText(ConversionState* pState, FastConversionState* pFast,
                                const char* szLine, char acLine[POSITION_LINE_TEXT_MAX]);

// The same for a line followed by SCAN_LINE_SLACK readable bytes after its
// terminating zero, as the log reader's lines are: read where it stands.
int ConvertPositionLineFastTextInPlace(ConversionState* pState, FastConversionState* pFast,
                                       const char* szLine, char acLine[POSITION_LINE_TEXT_MAX]);

// The same on the scan's road alone, for a line the lean road was offered
// already.
int ConvertPositionLineScanTextInPlace(ConversionState* pState, FastConversionState* pFast,
                                       const char* szLine, char acLine[POSITION_LINE_TEXT_MAX]);

} // namespace m2q

#endif // POSITIONCONVERSIONINTERNAL_H
