// Per-line figures of the fast and the plain path on the lines of a log made
// by make_benchmark_log: the scan alone, the text alone, and the whole
// conversion of a line written to the null device; the fixed-point text of
// the columns that take it most, a value at a time; the reason a bad line's
// note gives; the cosine of the lines' latitudes, ours and the runtime's.
//   bench_position_line LOG [--benchmark_...]
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "ExactCosine.h"
#include "FastLineScan.h"
#include "LineDiagnosis.h"
#include "PositionColumnTable.h"
#include "PositionConversionInternal.h"

using namespace m2q;

namespace
{

std::vector<std::string> g_astrLines;
size_t g_cbLines = 0;

bool LoadDataLines(const char* szPath)
{
    FILE* pFile = fopen(szPath, "rb");
    if (pFile == nullptr)
    {
        return false;
    }
    char acLine[4096];
    while (g_astrLines.size() < 100000 && fgets(acLine, sizeof(acLine), pFile) != nullptr)
    {
        if (acLine[0] != '%' && acLine[0] != '#')
        {
            g_astrLines.push_back(acLine);
            g_cbLines += strlen(acLine);
        }
    }
    fclose(pFile);
    return !g_astrLines.empty();
}

void CountLines(benchmark::State& state)
{
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(g_astrLines.size()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(g_cbLines));
}

void ScanFast(benchmark::State& state)
{
    double adValues[POSITION_FIELDS_FULL];
    ScannedNumber aNumbers[POSITION_FIELDS_FULL];
    for (auto _ : state)
    {
        for (const std::string& strLine : g_astrLines)
        {
            benchmark::DoNotOptimize(ScanSemicolonNumbersWithTexts(strLine.c_str(), adValues,
                                                                   aNumbers, POSITION_FIELDS_FULL));
            benchmark::DoNotOptimize(adValues);
        }
    }
    CountLines(state);
}

void ScanReference(benchmark::State& state)
{
    PositionRecord record = PositionRecord();
    for (auto _ : state)
    {
        for (const std::string& strLine : g_astrLines)
        {
            benchmark::DoNotOptimize(
                ScanPositionLayout(strLine.c_str(), POSITION_FIELDS_FULL, &record));
            benchmark::DoNotOptimize(record);
        }
    }
    CountLines(state);
}

// The columns of every line, as the conversion computes them.
std::vector<double> AllColumns()
{
    std::vector<double> adColumns;
    ConversionState conversion;
    InitConversionState(&conversion);
    for (const std::string& strLine : g_astrLines)
    {
        ScanPositionLayout(strLine.c_str(), POSITION_FIELDS_FULL, &conversion.record);
        double adLine[POSITION_COLUMNS];
        FillPositionColumns(&conversion, adLine);
        adColumns.insert(adColumns.end(), adLine, adLine + POSITION_COLUMNS);
        conversion.x_gnss_prev = conversion.record.x_gnss;
        conversion.y_gnss_prev = conversion.record.y_gnss;
        conversion.cPositions++;
    }
    return adColumns;
}

void FormatFast(benchmark::State& state)
{
    std::vector<double> adColumns = AllColumns();
    char acLine[POSITION_LINE_TEXT_MAX];
    for (auto _ : state)
    {
        for (size_t i = 0; i < adColumns.size(); i += POSITION_COLUMNS)
        {
            benchmark::DoNotOptimize(FormatPositionColumns(acLine, &adColumns[i]));
            benchmark::ClobberMemory();
        }
    }
    CountLines(state);
}

void FormatReference(benchmark::State& state)
{
    std::vector<double> adColumns = AllColumns();
    FILE* pNull = fopen("/dev/null", "w");
    for (auto _ : state)
    {
        for (size_t i = 0; i < adColumns.size(); i += POSITION_COLUMNS)
        {
            WritePositionColumns(pNull, &adColumns[i]);
        }
    }
    fclose(pNull);
    CountLines(state);
}

// The values of every line's columns from these sources, each with D
// decimals.
template <int D> std::vector<double> ColumnValues(std::initializer_list<ColumnSource> sources)
{
    std::vector<double> adColumns = AllColumns();
    std::vector<double> adValues;
    for (size_t iLine = 0; iLine < adColumns.size(); iLine += POSITION_COLUMNS)
    {
        for (int i = 0; i < POSITION_COLUMNS; ++i)
        {
            for (ColumnSource source : sources)
            {
                if (POSITION_COLUMN_TABLE[i].source == source &&
                    POSITION_COLUMN_TABLE[i].cDecimals == D)
                {
                    adValues.push_back(adColumns[iLine + size_t(i)]);
                }
            }
        }
    }
    return adValues;
}

template <int D>
void MeasureFixedText(benchmark::State& state, std::initializer_list<ColumnSource> sources)
{
    std::vector<double> adValues = ColumnValues<D>(sources);
    char acText[FIXED_TEXT_MAX];
    for (auto _ : state)
    {
        for (double value : adValues)
        {
            benchmark::DoNotOptimize(FormatFixedDecimals<D>(acText, value));
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(adValues.size()));
}

// The heading's two columns, computed on every line.
void FixedTextHeading(benchmark::State& state)
{
    MeasureFixedText<3>(state, {SOURCE_HEADING, SOURCE_HALF_ACC_HEADING});
}

// The longitude's uncertainty, computed from the latitude's cosine.
void FixedTextLongitudeUncertainty(benchmark::State& state)
{
    MeasureFixedText<8>(state, {SOURCE_ACC_LON});
}

// Each pass over the lines starts as a run does, the fast path remembering
// nothing yet.
void ConvertFast(benchmark::State& state)
{
    FILE* pNull = fopen("/dev/null", "w");
    static FastConversionState fast;
    for (auto _ : state)
    {
        ConversionState conversion;
        InitConversionState(&conversion);
        InitFastConversionState(&fast);
        for (const std::string& strLine : g_astrLines)
        {
            ConvertPositionLineFast(&conversion, &fast, strLine.c_str(), pNull);
        }
    }
    fclose(pNull);
    CountLines(state);
}

void ConvertReference(benchmark::State& state)
{
    FILE* pNull = fopen("/dev/null", "w");
    for (auto _ : state)
    {
        ConversionState conversion;
        InitConversionState(&conversion);
        for (const std::string& strLine : g_astrLines)
        {
            ConvertPositionLineReference(&conversion, strLine.c_str(), pNull);
        }
    }
    fclose(pNull);
    CountLines(state);
}

// The lines spoilt as a bad log's are, in turns: with a decimal comma (the
// numbers stop at the first), and cut after 8 numbers (they stop at the end).
std::vector<std::string> SpoiltLines()
{
    std::vector<std::string> astrSpoilt;
    for (size_t i = 0; i < g_astrLines.size(); ++i)
    {
        std::string strLine = g_astrLines[i];
        if (i % 2 == 0)
        {
            for (char& ch : strLine)
            {
                ch = ch == '.' ? ',' : ch;
            }
        }
        else
        {
            size_t iAt = 0;
            for (int cSemicolons = 0; cSemicolons < 8 && iAt != std::string::npos; ++cSemicolons)
            {
                iAt = strLine.find(';', iAt + 1);
            }
            strLine = strLine.substr(0, iAt) + "\n";
        }
        astrSpoilt.push_back(strLine);
    }
    return astrSpoilt;
}

// Why a bad line was skipped, as its note tells it.
void DiagnoseBadLine(benchmark::State& state)
{
    std::vector<std::string> astrSpoilt = SpoiltLines();
    char szWhy[160];
    for (auto _ : state)
    {
        for (const std::string& strLine : astrSpoilt)
        {
            DescribeInvalidLine(strLine.c_str(), szWhy, sizeof(szWhy));
            benchmark::DoNotOptimize(szWhy);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(astrSpoilt.size()));
}

// The radians of every line's latitude, repeats included: the conversion
// itself takes the cosine only when the latitude changes.
std::vector<double> GetLatitudeRadians()
{
    std::vector<double> adRadians;
    for (const std::string& strLine : g_astrLines)
    {
        double adValues[POSITION_FIELDS_FULL];
        ScannedNumber aNumbers[POSITION_FIELDS_FULL];
        if (ScanSemicolonNumbersWithTexts(strLine.c_str(), adValues, aNumbers,
                                          POSITION_FIELDS_FULL) > 0)
        {
            adRadians.push_back(0.017453292519943295 * adValues[0]);
        }
    }
    return adRadians;
}

void MeasureCosine(benchmark::State& state, double (*pfnCosine)(double))
{
    std::vector<double> adRadians = GetLatitudeRadians();
    for (auto _ : state)
    {
        for (double x : adRadians)
        {
            benchmark::DoNotOptimize(pfnCosine(x));
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(adRadians.size()));
}

void CosineExact(benchmark::State& state)
{
    MeasureCosine(state, ComputeCosine);
}

double ComputeRuntimeCosine(double x)
{
    return cos(x);
}

void CosineRuntime(benchmark::State& state)
{
    MeasureCosine(state, ComputeRuntimeCosine);
}

} // namespace

BENCHMARK(ScanFast)->Unit(benchmark::kMillisecond);
BENCHMARK(ScanReference)->Unit(benchmark::kMillisecond);
BENCHMARK(FormatFast)->Unit(benchmark::kMillisecond);
BENCHMARK(FormatReference)->Unit(benchmark::kMillisecond);
BENCHMARK(FixedTextHeading);
BENCHMARK(FixedTextLongitudeUncertainty);
BENCHMARK(ConvertFast)->Unit(benchmark::kMillisecond);
BENCHMARK(ConvertReference)->Unit(benchmark::kMillisecond);
BENCHMARK(DiagnoseBadLine)->Unit(benchmark::kMillisecond);
BENCHMARK(CosineExact)->Unit(benchmark::kMillisecond);
BENCHMARK(CosineRuntime)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (argc != 2 || !LoadDataLines(argv[1]))
    {
        fprintf(stderr, "Usage : bench_position_line LOG [--benchmark_...]\n");
        return 2;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
