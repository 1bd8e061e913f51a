#include "PositionConversion.h"

#include <cmath>
#include <cstring>

#include "ExactCosine.h"
#include "FastLineScan.h"

namespace
{

constexpr double EARTH_RADIUS = 6371000;
constexpr double RAD_TO_DEG = 57.29577951308232;
constexpr double DEG_TO_RAD = 0.017453292519943295;
constexpr double HALF_PI = 1.5707963267948966;

// A GNSS position is new when it differs from that of the last written line;
// the very first line counts as new only with a real latitude and longitude.
bool IsNewGnssPosition(const ConversionState* pState)
{
    const PositionRecord* pRec = &pState->record;
    return (pState->cPositions == 0 && pRec->lat != 0.0 && pRec->lon != 0.0) ||
           pState->x_gnss_prev != pRec->x_gnss || pState->y_gnss_prev != pRec->y_gnss;
}

// Decimals of each column, as the reference format prints them.
const int POSITION_COLUMN_DECIMALS[POSITION_COLUMNS] = {3, 3, 8, 8, 8, 8, 3, 3, 3, 3, 3,
                                                        3, 4, 4, 4, 4, 3, 3, 4, 4, 4, 4};

// Where the scan stores each number, in the order of the line.
double PositionRecord::*const POSITION_FIELDS[POSITION_FIELDS_FULL] = {
    &PositionRecord::lat,
    &PositionRecord::lon,
    &PositionRecord::x_gnss,
    &PositionRecord::y_gnss,
    &PositionRecord::estim_heading,
    &PositionRecord::acc_heading,
    &PositionRecord::u1,
    &PositionRecord::u2,
    &PositionRecord::sog,
    &PositionRecord::dvl_forward,
    &PositionRecord::dvl_starboard};

// The layout of a line, POSITION_FIELDS_FULL, POSITION_FIELDS_NO_DVL or 0 for
// an invalid line; the record keeps whatever the scans stored.
typedef int (*LineScanner)(ConversionState* pState, const char* szLine);
typedef void (*ColumnsWriter)(ConversionState* pState, FILE* pFileOut,
                              const double adColumns[POSITION_COLUMNS]);
// cos(DEG_TO_RAD * lat) of the record.
typedef double (*LatitudeCosine)(ConversionState* pState);

int ScanLineReference(ConversionState* pState, const char* szLine)
{
    PositionRecord* pRecord = &pState->record;
    if (ScanPositionLayout(szLine, POSITION_FIELDS_FULL, pRecord) == POSITION_FIELDS_FULL)
    {
        return POSITION_FIELDS_FULL;
    }
    if (ScanPositionLayout(szLine, POSITION_FIELDS_NO_DVL, pRecord) < POSITION_FIELDS_NO_DVL)
    {
        return 0;
    }
    return POSITION_FIELDS_NO_DVL;
}

// The output column of each field that is printed as read, -1 for those
// printed as computed.
const int POSITION_FIELD_COLUMNS[POSITION_FIELDS_FULL] = {2, 4, 6, 8, -1, -1, 12, 14, 16, 18, 20};

// Scans a line into adValues, the first numbers taken from the kept prefix
// when the line begins with its text: the same characters give the same
// numbers. Otherwise the prefix of this line is kept for the next ones.
// Returns how many numbers were stored; those from *piFirstText on were
// read from the line, with their texts in aNumbers.
int ScanWithPrefix(const char* szLine, PositionPrefix* pPrefix,
                   double adValues[POSITION_FIELDS_FULL],
                   ScannedNumber aNumbers[POSITION_FIELDS_FULL], int* piFirstText)
{
    if (pPrefix->cbText > 0 && strncmp(szLine, pPrefix->acText, size_t(pPrefix->cbText)) == 0)
    {
        memcpy(adValues, pPrefix->adValues, sizeof(pPrefix->adValues));
        *piFirstText = POSITION_PREFIX_FIELDS;
        int cRest = ScanSemicolonNumbersWithTexts(
            szLine + pPrefix->cbText, adValues + POSITION_PREFIX_FIELDS,
            aNumbers + POSITION_PREFIX_FIELDS, POSITION_FIELDS_FULL - POSITION_PREFIX_FIELDS);
        // Nothing but white space after the prefix ends the scan there.
        return POSITION_PREFIX_FIELDS + (cRest > 0 ? cRest : 0);
    }
    *piFirstText = 0;
    int cStored = ScanSemicolonNumbersWithTexts(szLine, adValues, aNumbers, POSITION_FIELDS_FULL);
    // A number stored after the prefix's last one proves the ';' after it.
    if (cStored > POSITION_PREFIX_FIELDS)
    {
        int cbText = int(aNumbers[POSITION_PREFIX_FIELDS - 1].pEnd + 1 - szLine);
        pPrefix->cbText = cbText <= POSITION_PREFIX_TEXT_MAX ? cbText : 0;
        memcpy(pPrefix->acText, szLine, size_t(pPrefix->cbText));
        memcpy(pPrefix->adValues, adValues, sizeof(pPrefix->adValues));
    }
    return cStored;
}

// A value printed as read needs no formatting when it was written as the
// column prints it, but for missing zeros: its text is kept for the column.
void KeepColumnTexts(ConversionState* pState, const double* adValues, const ScannedNumber* aNumbers,
                     int iFirst, int cStored)
{
    for (int i = iFirst; i < cStored; ++i)
    {
        int iColumn = POSITION_FIELD_COLUMNS[i];
        if (iColumn >= 0)
        {
            (void)TakeFixedTextOfDecimal(&pState->aColumnTexts[iColumn], adValues[i],
                                         aNumbers[i].pBegin, aNumbers[i].cIntegerDigits,
                                         aNumbers[i].cFractionDigits,
                                         POSITION_COLUMN_DECIMALS[iColumn]);
        }
    }
}

// One scan does for both layouts: the 9-number scan would read the same
// first nine numbers again and store the same values.
int ScanLineFast(ConversionState* pState, const char* szLine)
{
    double adValues[POSITION_FIELDS_FULL];
    ScannedNumber aNumbers[POSITION_FIELDS_FULL];
    int iFirstText;
    int cStored = ScanWithPrefix(szLine, &pState->gnssPrefix, adValues, aNumbers, &iFirstText);
    for (int i = 0; i < cStored; ++i)
    {
        pState->record.*POSITION_FIELDS[i] = adValues[i];
    }
    KeepColumnTexts(pState, adValues, aNumbers, iFirstText, cStored);
    if (cStored == POSITION_FIELDS_FULL)
    {
        return POSITION_FIELDS_FULL;
    }
    return cStored >= POSITION_FIELDS_NO_DVL ? POSITION_FIELDS_NO_DVL : 0;
}

void WritePositionColumnsFast(ConversionState* pState, FILE* pFileOut,
                              const double adColumns[POSITION_COLUMNS])
{
    const char* pLine;
    int cbLine = FormatPositionColumnsRemembered(pState, adColumns, &pLine);
    fwrite(pLine, 1, size_t(cbLine), pFileOut);
}

void WritePositionColumnsReference(ConversionState* /*pState*/, FILE* pFileOut,
                                   const double adColumns[POSITION_COLUMNS])
{
    WritePositionColumns(pFileOut, adColumns);
}

double LatitudeCosineReference(ConversionState* pState)
{
    return cos(DEG_TO_RAD * pState->record.lat);
}

// The fast path's cosine is correctly rounded, so that every system writes
// the same column (runtimes' cos differ in the last bit, and some lose
// digits near pi/2). The latitude changes only with a new fix; the same
// bits give the same cosine.
double LatitudeCosineRemembered(ConversionState* pState)
{
    uint64_t latBits;
    memcpy(&latBits, &pState->record.lat, sizeof(latBits));
    if (!pState->bLatCosine || pState->latCosineBits != latBits)
    {
        pState->latCosine = ComputeCosine(DEG_TO_RAD * pState->record.lat);
        pState->latCosineBits = latBits;
        pState->bLatCosine = true;
    }
    return pState->latCosine;
}

void FillColumnsWithCosine(const ConversionState* pState, double cosLat,
                           double adColumns[POSITION_COLUMNS])
{
    const PositionRecord* pRec = &pState->record;
    double acc_gnss_xy = IsNewGnssPosition(pState) ? acc_gnss : max_uncertainty;
    // The metric uncertainties become degrees on the sphere; a degree of
    // longitude shrinks with the cosine of the latitude.
    double acc_lat = acc_gnss_xy / EARTH_RADIUS * RAD_TO_DEG;
    double acc_lon = acc_gnss_xy / EARTH_RADIUS * RAD_TO_DEG / cosLat;

    adColumns[0] = (double)pState->cPositions * dt;
    adColumns[1] = dt;
    adColumns[2] = pRec->lat;
    adColumns[3] = acc_lat;
    adColumns[4] = pRec->lon;
    adColumns[5] = acc_lon;
    adColumns[6] = pRec->x_gnss;
    adColumns[7] = acc_gnss_xy;
    adColumns[8] = pRec->y_gnss;
    adColumns[9] = acc_gnss_xy;
    adColumns[10] = HALF_PI - pRec->estim_heading;
    adColumns[11] = pRec->acc_heading / 2.0;
    adColumns[12] = pRec->u1;
    adColumns[13] = 0.0;
    adColumns[14] = pRec->u2;
    adColumns[15] = 0.0;
    adColumns[16] = pRec->sog;
    adColumns[17] = acc_sog;
    adColumns[18] = pRec->dvl_forward;
    adColumns[19] = pState->acc_dvl;
    adColumns[20] = pRec->dvl_starboard;
    adColumns[21] = pState->acc_dvl;
}

void ConvertLineWith(ConversionState* pState, const char* szLine, FILE* pFileOut,
                     LineScanner pfnScan, LatitudeCosine pfnCosine, ColumnsWriter pfnWrite)
{
    int cLayout = pfnScan(pState, szLine);
    if (cLayout == 0)
    {
        printf("Skipping an invalid line in the CSV file.\n");
        return;
    }
    if (cLayout == POSITION_FIELDS_NO_DVL)
    {
        // Once the DVL has dropped out, its readings are never trusted again.
        pState->acc_dvl = max_uncertainty;
    }

    double adColumns[POSITION_COLUMNS];
    FillColumnsWithCosine(pState, pfnCosine(pState), adColumns);
    pfnWrite(pState, pFileOut, adColumns);

    pState->x_gnss_prev = pState->record.x_gnss;
    pState->y_gnss_prev = pState->record.y_gnss;
    pState->cPositions++;
}

} // namespace

void InitConversionState(ConversionState* pState)
{
    *pState = ConversionState();
    pState->acc_dvl = 0.02;
}

int ScanPositionLayout(const char* szLine, int cFields, PositionRecord* pRecord)
{
    if (cFields == POSITION_FIELDS_FULL)
    {
        return sscanf(szLine, "%lf;%lf;%lf;%lf;%lf;%lf;%lf;%lf;%lf;%lf;%lf", &pRecord->lat,
                      &pRecord->lon, &pRecord->x_gnss, &pRecord->y_gnss, &pRecord->estim_heading,
                      &pRecord->acc_heading, &pRecord->u1, &pRecord->u2, &pRecord->sog,
                      &pRecord->dvl_forward, &pRecord->dvl_starboard);
    }
    return sscanf(szLine, "%lf;%lf;%lf;%lf;%lf;%lf;%lf;%lf;%lf", &pRecord->lat, &pRecord->lon,
                  &pRecord->x_gnss, &pRecord->y_gnss, &pRecord->estim_heading,
                  &pRecord->acc_heading, &pRecord->u1, &pRecord->u2, &pRecord->sog);
}

void FillPositionColumns(const ConversionState* pState, double adColumns[POSITION_COLUMNS])
{
    FillColumnsWithCosine(pState, cos(DEG_TO_RAD * pState->record.lat), adColumns);
}

void WritePositionColumns(FILE* pFileOut, const double adColumns[POSITION_COLUMNS])
{
    const double* adCol = adColumns;
    fprintf(pFileOut,
            "%.3f;%.3f;%.8f;%.8f;%.8f;%.8f;%.3f;%.3f;%.3f;%.3f;%.3f;%.3f;"
            "%.4f;%.4f;%.4f;%.4f;%.3f;%.3f;%.4f;%.4f;%.4f;%.4f\n",
            adCol[0], adCol[1], adCol[2], adCol[3], adCol[4], adCol[5], adCol[6], adCol[7],
            adCol[8], adCol[9], adCol[10], adCol[11], adCol[12], adCol[13], adCol[14], adCol[15],
            adCol[16], adCol[17], adCol[18], adCol[19], adCol[20], adCol[21]);
}

char* FormatPositionColumns(char* pOut, const double adColumns[POSITION_COLUMNS])
{
    return FormatFixedRow(pOut, adColumns, POSITION_COLUMN_DECIMALS, POSITION_COLUMNS, ';', '\n');
}

int FormatPositionColumnsRemembered(ConversionState* pState,
                                    const double adColumns[POSITION_COLUMNS], const char** ppLine)
{
    return FormatFixedRowRemembered(&pState->columnText, adColumns, POSITION_COLUMN_DECIMALS,
                                    POSITION_COLUMNS, ';', '\n', pState->aColumnTexts, ppLine);
}

void ConvertPositionLineFast(ConversionState* pState, const char* szLine, FILE* pFileOut)
{
    ConvertLineWith(pState, szLine, pFileOut, ScanLineFast, LatitudeCosineRemembered,
                    WritePositionColumnsFast);
}

void ConvertPositionLineReference(ConversionState* pState, const char* szLine, FILE* pFileOut)
{
    ConvertLineWith(pState, szLine, pFileOut, ScanLineReference, LatitudeCosineReference,
                    WritePositionColumnsReference);
}

// The reference build of the tool keeps the plain path, so that both can
// be run side by side on the same log.
void ConvertPositionLine(ConversionState* pState, const char* szLine, FILE* pFileOut)
{
#ifdef M2Q_REFERENCE_CONVERSION
    ConvertPositionLineReference(pState, szLine, pFileOut);
#else
    ConvertPositionLineFast(pState, szLine, pFileOut);
#endif
}
