// The fast conversion of a line, which gives the same bytes and the same
// state as the reference (PositionReference.cpp).
//
// A line on the fast path, in order:
// 1. The GNSS prefix: when the line begins with the same characters as the
//    last line scanned, up to the ';' after its fourth number, those four
//    numbers are the ones read then. Exact: the same characters give the
//    same numbers, and the ';' after them proves the scan went on.
// 2. The scan (FastLineScan.cpp) reads the other numbers as sscanf's "%lf"
//    would, and tells which ones are written the plain way.
// 3. The columns are written one after another, each by the road its
//    source takes, chosen when compiling from POSITION_COLUMN_TABLE:
//    a. a field printed as read, written the plain way with no more
//       decimals than its column and at most 15 digits once its column's
//       decimals are filled: its own characters, zeros added
//       (FastFixedFormat.h says why that is exact); any other: its value
//       formatted (FastFixedFormat.cpp);
//    b. a constant of the run (dt, acc_sog, the zeros) or of whether the
//       position is new (acc_lat, acc_gnss): its text made once, when the
//       program starts, from the value the reference computes;
//    c. a quantity computed from the record and the state (the time, the
//       heading, half of acc_heading, acc_lon): computed as the reference
//       computes it, in the same order of operations, and formatted;
//    d. the DVL's uncertainty: the text of the same bits last time, or
//       formatted anew.
// 4. The columns made from the prefix alone, from the latitude to the last
//    GNSS uncertainty, are kept as one text with the prefix for a stale
//    position: while the line begins with the prefix, the same numbers and
//    the same newness give the same text. A new position's text is written
//    each time: a line that begins with the last line's prefix has its
//    position, and is seldom new (PositionPrefix says when). The latitude's
//    cosine, which both texts need, is kept with the prefix once taken.
// Assumptions: those of the scan and the fixed-point text (the C locale,
// round-to-nearest); nothing of the byte order.
// What each layer saves, measured, and the switches that build them out:
// docs/fast-path.md.
#include "PositionConversionInternal.h"

#include <cstring>

#include "FastLineScan.h"
#include "PositionColumnTable.h"
#include "PositionColumnWriters.h"

namespace m2q
{

namespace
{

// How the numbers of a line were found: how many were stored, from which
// one on their texts are in the scan's list, and whether the kept prefix
// holds the line's first numbers.
struct LineScan
{
    int cStored;
    int iFirstText;
    bool bPrefixHolds;
};

// Where a line stands: alone, or with SCAN_LINE_SLACK readable bytes after
// its zero, which lets it be read in place, as a log reader's lines are.
enum LineRoom
{
    LINE_ALONE,
    LINE_WITH_SLACK
};

// Keeps the beginning of szLine, up to the ';' after its fourth number, as
// the prefix for the next lines; forgets what was made from the last one.
void KeepPrefix(LineRoom room, PositionPrefix* pPrefix, const char* szLine, const double* adValues,
                const ScannedNumber* aNumbers)
{
    StartPrefix(pPrefix, szLine, int(aNumbers[POSITION_PREFIX_FIELDS - 1].pEnd + 1 - szLine),
                room == LINE_WITH_SLACK);
    for (int i = 0; i < POSITION_PREFIX_FIELDS; ++i)
    {
        KeepPrefixNumber(pPrefix, i, adValues[i], int(aNumbers[i].pBegin - szLine),
                         aNumbers[i].cIntegerDigits, aNumbers[i].cFractionDigits);
    }
}

int ScanNumbers(LineRoom room, const char* szLine, double* adValues, ScannedNumber* aNumbers,
                int cNumbers)
{
    return room == LINE_WITH_SLACK
               ? ScanSemicolonNumbersInPlace(szLine, adValues, aNumbers, cNumbers)
               : ScanSemicolonNumbersWithTexts(szLine, adValues, aNumbers, cNumbers);
}

// Whether the line begins with the prefix's text. That text holds no zero,
// so where every byte matches the line is at least as long. With slack, the
// first POSITION_PREFIX_TEXT_MAX bytes of the line are readable whatever its
// length, and are compared at once (RoomBeginsWithPrefix).
bool BeginsWithPrefix(LineRoom room, const char* szLine, const PositionPrefix* pPrefix)
{
    if (room == LINE_ALONE)
    {
        return strncmp(szLine, pPrefix->acText, size_t(pPrefix->cbText)) == 0;
    }
    return RoomBeginsWithPrefix(szLine, pPrefix);
}

// Scans a line into adValues, the first numbers taken from the kept prefix
// when the line begins with its text: the same characters give the same
// numbers. Otherwise the prefix of this line is kept for the next ones.
void ScanWithPrefix(LineRoom room, const char* szLine, PositionPrefix* pPrefix,
                    double adValues[POSITION_FIELDS_FULL],
                    ScannedNumber aNumbers[POSITION_FIELDS_FULL], LineScan* pScan)
{
    if (B_KEEP_PREFIX && pPrefix->cbText > 0 && BeginsWithPrefix(room, szLine, pPrefix))
    {
        TakePrefixLongitude(pPrefix);
        memcpy(adValues, pPrefix->adValues, sizeof(pPrefix->adValues));
        int cRest = ScanNumbers(room, szLine + pPrefix->cbText, adValues + POSITION_PREFIX_FIELDS,
                                aNumbers + POSITION_PREFIX_FIELDS,
                                POSITION_FIELDS_FULL - POSITION_PREFIX_FIELDS);
        // Nothing but white space after the prefix ends the scan there.
        pScan->cStored = POSITION_PREFIX_FIELDS + (cRest > 0 ? cRest : 0);
        pScan->iFirstText = POSITION_PREFIX_FIELDS;
        pScan->bPrefixHolds = true;
        return;
    }
    pScan->cStored = ScanNumbers(room, szLine, adValues, aNumbers, POSITION_FIELDS_FULL);
    pScan->iFirstText = 0;
    pScan->bPrefixHolds = false;
    // A number stored after the prefix's last one proves the ';' after it.
    if (B_KEEP_PREFIX && pScan->cStored > POSITION_PREFIX_FIELDS)
    {
        KeepPrefix(room, pPrefix, szLine, adValues, aNumbers);
        pScan->bPrefixHolds = pPrefix->cbText > 0;
    }
}

// One scan does for both layouts: the 9-number scan would read the same
// first nine numbers again and store the same values.
int ScanLineFast(LineRoom room, PositionRecord* pRecord, FastConversionState* pFast,
                 const char* szLine, ScannedNumber aNumbers[POSITION_FIELDS_FULL], LineScan* pScan)
{
    double adValues[POSITION_FIELDS_FULL];
    ScanWithPrefix(room, szLine, &pFast->gnssPrefix, adValues, aNumbers, pScan);
    for (int i = 0; i < pScan->cStored; ++i)
    {
        pRecord->*RECORD_FIELDS[i] = adValues[i];
    }
    // At most POSITION_FIELDS_FULL: 11, 10 or 9 numbers, as TakeLineLayout
    // takes them.
    return pScan->cStored >= POSITION_FIELDS_NO_DVL ? pScan->cStored : 0;
}

// The longest text of a column, its separator included.
constexpr int LongestColumnText(int iColumn)
{
    return 1 + 309 + 1 + POSITION_COLUMN_TABLE[iColumn].cDecimals + 1;
}

// The kept text is copied whole from where its columns begin; the other
// roads store at most CONSTANT_TEXT_MAX bytes from where a column begins.
constexpr bool LineHasRoomForWholeCopies()
{
    int cbBefore = 0;
    for (int i = 0; i < PREFIX_COLUMNS_FIRST; ++i)
    {
        cbBefore += LongestColumnText(i);
    }
    int cbAll = 0;
    for (int i = 0; i < POSITION_COLUMNS; ++i)
    {
        cbAll += LongestColumnText(i);
    }
    return cbBefore + POSITION_PREFIX_COLUMNS_TEXT_MAX <= POSITION_LINE_TEXT_MAX &&
           cbAll + CONSTANT_TEXT_MAX <= POSITION_LINE_TEXT_MAX &&
           int(CONSTANT_TEXT_MAX) >= int(REMEMBERED_TEXT_MAX) &&
           int(CONSTANT_TEXT_MAX) >= int(FIXED_TEXT_SLACK);
}
static_assert(LineHasRoomForWholeCopies(), "a line's room holds the whole-word copies");

// The prefix's own characters stand for its numbers' texts.
void TakePrefixTexts(const PositionPrefix* pPrefix, ScannedNumber aNumbers[POSITION_FIELDS_FULL])
{
    for (int i = 0; i < POSITION_PREFIX_FIELDS; ++i)
    {
        aNumbers[i].pBegin = pPrefix->acText + pPrefix->aNumbers[i].iBegin;
        aNumbers[i].pEnd = nullptr;
        aNumbers[i].cIntegerDigits = pPrefix->aNumbers[i].cIntegerDigits;
        aNumbers[i].cFractionDigits = pPrefix->aNumbers[i].cFractionDigits;
    }
}

char* WritePrefixColumns(char* pOut, LineColumns* pLine, ScannedNumber* aNumbers, bool bPrefixHolds)
{
    PositionPrefix* pPrefix = &pLine->pFast->gnssPrefix;
    bool bKeptForLine = bPrefixHolds && !pLine->bNewGnss;
    char* pKept = CopyKeptPrefixColumns(pOut, pPrefix, bKeptForLine);
    if (pKept != nullptr)
    {
        return pKept;
    }
    if (bPrefixHolds && pLine->iFirstText > 0)
    {
        TakePrefixTexts(pPrefix, aNumbers);
        pLine->iFirstText = 0;
    }
    pLine->cosLat = PrefixLatitudeCosine(pPrefix, pLine->pState->record.lat, bPrefixHolds);
    char* pEnd = WriteColumns<PREFIX_COLUMNS_FIRST, PREFIX_COLUMNS_END>(pOut, pLine);
    KeepPrefixColumns(pPrefix, pOut, pEnd, bKeptForLine);
    return pEnd;
}

} // namespace

void InitFastConversionState(FastConversionState* pFast)
{
    *pFast = FastConversionState();
    pFast->pfnClassifyLine = ChoosePlainLineClassifier();
}

namespace
{

int ConvertLineText(LineRoom room, ConversionState* pState, FastConversionState* pFast,
                    const char* szLine, char acLine[POSITION_LINE_TEXT_MAX])
{
    // A line of 9 or 10 numbers prints the DVL's last values.
    SettleFastRecord(pState, pFast);
    ScannedNumber aNumbers[POSITION_FIELDS_FULL];
    LineScan scan;
    if (!TakeLineLayout(pState,
                        ScanLineFast(room, &pState->record, pFast, szLine, aNumbers, &scan)))
    {
        return 0;
    }
    pFast->bLeanRests = scan.cStored < POSITION_FIELDS_FULL;
    LineColumns line = {
        pState, pFast, aNumbers, scan.iFirstText, scan.cStored, IsNewGnssPosition(pState), 0.0};
    char* pEnd = WriteColumns<0, PREFIX_COLUMNS_FIRST>(acLine, &line);
    pEnd = WritePrefixColumns(pEnd, &line, aNumbers, scan.bPrefixHolds);
    pEnd = WriteColumns<PREFIX_COLUMNS_END, POSITION_COLUMNS>(pEnd, &line);
    AdvanceAfterWrittenLine(pState);
    return int(pEnd - acLine);
}

} // namespace

int ConvertPositionLineFastText(ConversionState* pState, FastConversionState* pFast,
                                const char* szLine, char acLine[POSITION_LINE_TEXT_MAX])
{
    return ConvertLineText(LINE_ALONE, pState, pFast, szLine, acLine);
}

int ConvertPositionLineFastTextInPlace(ConversionState* pState, FastConversionState* pFast,
                                       const char* szLine, char acLine[POSITION_LINE_TEXT_MAX])
{
    // The common line takes the lean road; the zero ends it within the
    // classification's reach, or it is no plain line.
    PlainLine plain;
    if (TakesLeanRoad(pFast) && pFast->pfnClassifyLine(szLine, PLAIN_LINE_MAX, &plain))
    {
        int cchLine = ConvertPlainPositionLine(pState, pFast, szLine, &plain, acLine);
        if (cchLine > 0)
        {
            return cchLine;
        }
    }
    return ConvertLineText(LINE_WITH_SLACK, pState, pFast, szLine, acLine);
}

int ConvertPositionLineScanTextInPlace(ConversionState* pState, FastConversionState* pFast,
                                       const char* szLine, char acLine[POSITION_LINE_TEXT_MAX])
{
    return ConvertLineText(LINE_WITH_SLACK, pState, pFast, szLine, acLine);
}

void ConvertPositionLineFast(ConversionState* pState, FastConversionState* pFast,
                             const char* szLine, FILE* pFileOut)
{
    char acLine[POSITION_LINE_TEXT_MAX];
    int cchLine = ConvertPositionLineFastText(pState, pFast, szLine, acLine);
    if (cchLine == 0)
    {
        ReportInvalidLine();
        return;
    }
    fwrite(acLine, 1, size_t(cchLine), pFileOut);
}

} // namespace m2q
