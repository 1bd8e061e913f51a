// Conversion of one navigation log line into one 22-column line of the quelt
// data loader's input: eleven quantities, each followed by its uncertainty.
#ifndef POSITIONCONVERSION_H
#define POSITIONCONVERSION_H

#include <cstdint>
#include <cstdio>

#include "FastFixedFormat.h"

// The fields of one log line, in the order the log holds them.
struct PositionRecord
{
    double lat;
    double lon;
    double x_gnss;
    double y_gnss;
    double estim_heading;
    double acc_heading;
    double u1;
    double u2;
    double sog;
    double dvl_forward;
    double dvl_starboard;
};

enum
{
    POSITION_FIELDS_FULL = 11,  // every field, DVL readings included
    POSITION_FIELDS_NO_DVL = 9, // the DVL dropped out
    POSITION_COLUMNS = 22
};

enum
{
    POSITION_PREFIX_FIELDS = 4,
    POSITION_PREFIX_TEXT_MAX = 64
};
struct PositionPrefix
{
    int cbText; // 0: none kept
    char acText[POSITION_PREFIX_TEXT_MAX];
    double adValues[POSITION_PREFIX_FIELDS];
};

// What spans lines for a whole run. The record is never made afresh, so the
// DVL fields keep their last values on lines that do not supply them.
struct ConversionState
{
    PositionRecord record;
    uint32_t cPositions;
    double x_gnss_prev;
    double y_gnss_prev;
    double acc_dvl;
    // The fast path's text of the last written lines: most columns repeat
    // from line to line.
    FixedRowText columnText;
    // The GNSS part of the last line the fast path scanned (the first four
    // numbers, each ';' included) and its numbers: the position is fixed
    // less often than lines come, so most lines begin the same way.
    PositionPrefix gnssPrefix;
    // The fast path's texts of the record's values, made from the characters
    // they were read from, at the columns that print them.
    FixedKnownText aColumnTexts[POSITION_COLUMNS];
    // The fast path's cosine of the latitude, kept with the latitude's bits.
    bool bLatCosine;
    uint64_t latCosineBits;
    double latCosine;
};

// Time step per written line, also the time column's uncertainty.
constexpr double dt = 0.05;
// Uncertainty in metres of a GNSS position that was freshly measured.
constexpr double acc_gnss = 2.5;
constexpr double acc_sog = 0.1;
// One Earth circumference in metres: the uncertainty of a stale quantity.
constexpr double max_uncertainty = 40030173.59204114;

void InitConversionState(ConversionState* pState);

// Scans szLine with the layout of cFields numbers (POSITION_FIELDS_FULL or
// POSITION_FIELDS_NO_DVL) into the record; returns how many numbers were
// stored (EOF when the line ends before the first one).
int ScanPositionLayout(const char* szLine, int cFields, PositionRecord* pRecord);

// Computes the 22 output columns of the record as the state now stands.
void FillPositionColumns(const ConversionState* pState, double adColumns[POSITION_COLUMNS]);

// Writes one output line of the 22 columns.
void WritePositionColumns(FILE* pFileOut, const double adColumns[POSITION_COLUMNS]);

// Converts one data line: writes its output line and advances the state, or
// reports the line as invalid on standard output and leaves the state as it was.
// The tool's path: the fast one, or the reference in the reference build.
void ConvertPositionLine(ConversionState* pState, const char* szLine, FILE* pFileOut);

// The conversion with the fast scan and fixed-point text. It gives the same
// bytes as the reference, except that a NaN with the sign bit set prints
// "-nan" on every system.
void ConvertPositionLineFast(ConversionState* pState, const char* szLine, FILE* pFileOut);

// The conversion through the standard library's formatted input and output
// alone: the reference that the fast path is measured and tested against.
void ConvertPositionLineReference(ConversionState* pState, const char* szLine, FILE* pFileOut);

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

// The same through the texts of the last written line that the state keeps:
// sets *ppLine to the text, which stays valid through the next line too, and returns
// its length.
int FormatPositionColumnsRemembered(ConversionState* pState,
                                    const double adColumns[POSITION_COLUMNS], const char** ppLine);

#endif // POSITIONCONVERSION_H
