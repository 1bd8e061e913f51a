// Conversion of one navigation log line into one 22-column line of the quelt
// data loader's input: eleven quantities, each followed by its uncertainty.
#ifndef POSITIONCONVERSION_H
#define POSITIONCONVERSION_H

#include <cstdint>
#include <cstdio>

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

// What spans lines for a whole run. The record is never made afresh, so the
// DVL fields keep their last values on lines that do not supply them.
struct ConversionState
{
    PositionRecord record;
    uint32_t cPositions;
    double x_gnss_prev;
    double y_gnss_prev;
    double acc_dvl;
    // Lines taken without DVL readings, and how many numbers the last of
    // them held: 9, or 10 when its 10th was stored as the forward reading.
    // For the notes on them; the conversion itself does not read these.
    uint32_t cNoDvlLines;
    int cLastNoDvlNumbers;
};

// Time step per written line, also the time column's uncertainty.
constexpr double DT = 0.05;
// Uncertainty in metres of a GNSS position that was freshly measured.
constexpr double ACC_GNSS = 2.5;
constexpr double ACC_SOG = 0.1;
// One Earth circumference in metres: the uncertainty of a stale quantity.
constexpr double MAX_UNCERTAINTY = 40030173.59204114;

void InitConversionState(ConversionState* pState);

// Converts one data line: writes its output line and advances the state, or
// reports the line as invalid on standard output and leaves the state as it
// was. The program links one of two bodies: the tool the fast conversion,
// morlek2queltdataloader_reference the plain one it is checked against.
// szLine must stand in a buffer with 64 readable bytes after its zero (the
// fast scan's slack), as the log reader's lines do.
void ConvertPositionLine(ConversionState* pState, const char* szLine, FILE* pFileOut);

// Writes whatever that body still holds of the lines it converted into
// pFileOut; call before the stream is checked or closed.
void FinishPositionLines(FILE* pFileOut);

// Whether that body gathers its lines in blocks of its own, each line ended
// as the system's text files end theirs, and wants a stream that writes
// bytes as they are, with no buffer; otherwise it writes each line, "\n"
// ended, to a buffered text stream.
bool PositionLinesEndThemselves(void);

#endif // POSITIONCONVERSION_H
