// Compares ComputeCosine with the runtime's cos, bit for bit, on tens of
// millions of arguments: multiples of pi/2 and their neighbours, the
// radians of latitudes written with up to 8 decimals (read with strtod, as
// the log is read), powers of ten, subnormals and random doubles of every
// exponent. It also checks the fast road against the slow one on a share of
// them. Prints counts per kind; writes the arguments where cos differs, with
// both results, to DIFFERENCES (default: none written) for checking at
// higher precision.
//   check_cosine [SCALE [DIFFERENCES]]   SCALE 1 (default) is about 60 million
// With --table, compares the table's cosine (ComputeCosineByTable) with
// ComputeCosine instead, and counts the arguments whose rounding the table's
// evaluation left undecided: on the latitudes of LOG (a log's first column,
// taken where it changes, as the conversion takes a new cosine), on a sweep
// of latitudes and on random ones.
//   check_cosine --table [LOG]
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "DoubleBits.h"
#include "ExactCosine.h"
#include "TableCosine.h"

using namespace m2q;

namespace
{

struct Counts
{
    const char* szKind;
    uint64_t cArguments;
    uint64_t cDifferent;
    uint64_t cSlowChecked;
    uint64_t cSlowDifferent;
    uint64_t aRoads[4];
};

FILE* g_pDifferences = nullptr;

// SplitMix64, as the benchmark log uses.
uint64_t NextRandom(uint64_t* pState)
{
    uint64_t z = (*pState += 0x9e3779b97f4a7c15u);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
    return z ^ (z >> 31);
}

void CheckArgument(Counts* pCounts, double x, bool bSlowToo)
{
    double dOurs;
    int iRoad = ComputeCosineWithRoad(x, &dOurs);
    double dSystem = cos(x);
    ++pCounts->cArguments;
    ++pCounts->aRoads[iRoad];
    if (BitsOfDouble(dOurs) != BitsOfDouble(dSystem))
    {
        ++pCounts->cDifferent;
        if (g_pDifferences != nullptr)
        {
            fprintf(g_pDifferences, "%a %a %a\n", x, dSystem, dOurs);
        }
    }
    if (bSlowToo)
    {
        double dSlow;
        int iSlowRoad = ComputeCosineSlowly(x, &dSlow);
        ++pCounts->cSlowChecked;
        if (BitsOfDouble(dSlow) != BitsOfDouble(dOurs) || iSlowRoad == COSINE_ROAD_UNDECIDED)
        {
            ++pCounts->cSlowDifferent;
            fprintf(stderr, "check_cosine: slow road %a (road %d) for %a, fast %a\n", dSlow,
                    iSlowRoad, x, dOurs);
        }
    }
}

void CheckWithNeighbours(Counts* pCounts, double x, int cNeighbours, bool bSlowToo)
{
    uint64_t bits = BitsOfDouble(x);
    for (int i = -cNeighbours; i <= cNeighbours; ++i)
    {
        double y = DoubleOfBits(bits + uint64_t(int64_t(i)));
        if (std::isfinite(y))
        {
            CheckArgument(pCounts, y, bSlowToo);
        }
    }
}

void PrintCounts(const Counts* pCounts)
{
    printf("%-34s %11llu arguments, %8llu differ from cos; roads special %llu, fast %llu, "
           "slow %llu, undecided %llu; slow road checked on %llu, %llu differ\n",
           pCounts->szKind, (unsigned long long)pCounts->cArguments,
           (unsigned long long)pCounts->cDifferent, (unsigned long long)pCounts->aRoads[0],
           (unsigned long long)pCounts->aRoads[1], (unsigned long long)pCounts->aRoads[2],
           (unsigned long long)pCounts->aRoads[3], (unsigned long long)pCounts->cSlowChecked,
           (unsigned long long)pCounts->cSlowDifferent);
    fflush(stdout);
}

// The latitude of iValue units of 10^-8 degrees, written and read back as
// the log holds it.
double ReadLatitude(int64_t iValue)
{
    char szText[32];
    uint64_t magnitude = uint64_t(iValue < 0 ? -iValue : iValue);
    snprintf(szText, sizeof(szText), "%s%llu.%08llu", iValue < 0 ? "-" : "",
             (unsigned long long)(magnitude / 100000000u),
             (unsigned long long)(magnitude % 100000000u));
    return strtod(szText, nullptr);
}

constexpr double DEG_TO_RAD = 0.017453292519943295;

void CheckLatitudes(Counts* pCounts, int64_t iFrom, int64_t iTo, int64_t iStep)
{
    for (int64_t i = iFrom; i <= iTo; i += iStep)
    {
        CheckArgument(pCounts, DEG_TO_RAD * ReadLatitude(i), i % (iStep * 512) == 0);
    }
}

struct TableCounts
{
    const char* szKind;
    uint64_t cArguments;
    uint64_t cInRange; // below the table's limit
    uint64_t cUndecided;
    uint64_t cDifferent;
};

void CheckTableArgument(TableCounts* pCounts, double x)
{
    double dTable;
    bool bProven = TryCosineByTable(x, &dTable);
    ++pCounts->cArguments;
    if (fabs(x) < 1.5078125)
    {
        ++pCounts->cInRange;
        pCounts->cUndecided += bProven ? 0 : 1;
    }
    double dExact = ComputeCosine(x);
    if (BitsOfDouble(ComputeCosineByTable(x)) != BitsOfDouble(dExact) ||
        (bProven && BitsOfDouble(dTable) != BitsOfDouble(dExact)))
    {
        ++pCounts->cDifferent;
        fprintf(stderr, "check_cosine: table %a for %a, exact %a\n", dTable, x, dExact);
    }
}

uint64_t PrintTableCounts(const TableCounts* pCounts)
{
    printf("%-40s %11llu arguments, %11llu below the limit, %8llu undecided (%.4f %%), "
           "%llu differ\n",
           pCounts->szKind, (unsigned long long)pCounts->cArguments,
           (unsigned long long)pCounts->cInRange, (unsigned long long)pCounts->cUndecided,
           pCounts->cInRange > 0 ? 100.0 * double(pCounts->cUndecided) / double(pCounts->cInRange)
                                 : 0.0,
           (unsigned long long)pCounts->cDifferent);
    fflush(stdout);
    return pCounts->cDifferent;
}

int CheckTableCosine(const char* szLog)
{
    uint64_t cDifferent = 0;
    if (szLog != nullptr)
    {
        FILE* pLog = fopen(szLog, "r");
        if (pLog == nullptr)
        {
            fprintf(stderr, "check_cosine: %s: cannot open\n", szLog);
            return 2;
        }
        TableCounts counts = {"the log's latitudes where they change", 0, 0, 0, 0};
        char szLine[1024];
        uint64_t lastBits = 0;
        bool bLast = false;
        while (fgets(szLine, sizeof(szLine), pLog) != nullptr)
        {
            if (szLine[0] == '%' || szLine[0] == '#')
            {
                continue;
            }
            double lat = strtod(szLine, nullptr);
            if (!bLast || BitsOfDouble(lat) != lastBits)
            {
                CheckTableArgument(&counts, DEG_TO_RAD * lat);
                lastBits = BitsOfDouble(lat);
                bLast = true;
            }
        }
        fclose(pLog);
        cDifferent += PrintTableCounts(&counts);
    }
    {
        TableCounts counts = {"latitudes, 1e-5 steps, -90..90", 0, 0, 0, 0};
        for (int64_t i = -9000000000; i <= 9000000000; i += 1000)
        {
            CheckTableArgument(&counts, DEG_TO_RAD * ReadLatitude(i));
        }
        cDifferent += PrintTableCounts(&counts);
    }
    {
        TableCounts counts = {"latitudes, 1e-8 steps, 48.3582 +- 0.05", 0, 0, 0, 0};
        for (int64_t i = 4835820000 - 5000000; i <= 4835820000 + 5000000; ++i)
        {
            CheckTableArgument(&counts, DEG_TO_RAD * ReadLatitude(i));
        }
        cDifferent += PrintTableCounts(&counts);
    }
    {
        TableCounts counts = {"random radians of latitudes", 0, 0, 0, 0};
        uint64_t state = 4;
        for (int i = 0; i < 10000000; ++i)
        {
            double lat = double(NextRandom(&state) >> 11) * 0x1p-53 * 180.0 - 90.0;
            CheckTableArgument(&counts, DEG_TO_RAD * lat);
        }
        cDifferent += PrintTableCounts(&counts);
    }
    {
        TableCounts counts = {"random doubles below 2", 0, 0, 0, 0};
        uint64_t state = 5;
        for (int i = 0; i < 10000000; ++i)
        {
            uint64_t bits = NextRandom(&state);
            CheckTableArgument(
                &counts, DoubleOfBits((bits & 0x800fffffffffffffu) | ((bits >> 52) % 1024) << 52));
        }
        cDifferent += PrintTableCounts(&counts);
    }
    return cDifferent == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && strcmp(argv[1], "--table") == 0)
    {
        return argc > 3 ? 2 : CheckTableCosine(argc > 2 ? argv[2] : nullptr);
    }
    int iScale = argc > 1 ? atoi(argv[1]) : 1;
    if (iScale < 1 || argc > 3)
    {
        fprintf(stderr, "Usage : check_cosine [SCALE [DIFFERENCES]] | --table [LOG]\n");
        return 2;
    }
    if (argc > 2 && (g_pDifferences = fopen(argv[2], "w")) == nullptr)
    {
        fprintf(stderr, "check_cosine: %s: cannot create\n", argv[2]);
        return 2;
    }
    uint64_t cDifferentAll = 0;
    uint64_t cSlowDifferentAll = 0;
    uint64_t cAll = 0;
    auto finish = [&](Counts* pCounts)
    {
        PrintCounts(pCounts);
        cAll += pCounts->cArguments;
        cDifferentAll += pCounts->cDifferent;
        cSlowDifferentAll += pCounts->cSlowDifferent;
    };

    {
        // k pi/2 as the nearest double, for k up to a million, and k 2^j
        // pi/2 across the exponents, each with 4 neighbours on each side.
        Counts counts = {"multiples of pi/2, neighbours", 0, 0, 0, 0, {}};
        for (int k = 1; k <= 1000000 * iScale; ++k)
        {
            CheckWithNeighbours(&counts, double(k) * 1.5707963267948966, 4, k % 64 == 0);
        }
        for (int j = 0; j < 1000; ++j)
        {
            for (int k = 1; k < 64; k += 2)
            {
                CheckWithNeighbours(&counts, ldexp(double(k) * 1.5707963267948966, j), 4, true);
            }
        }
        // The double closest to a multiple of pi/2 (6381956970095103 2^797,
        // 2^-61 away), the largest double, and the one nearest pi/2.
        const double aClosest[] = {0x1.6ac5b262ca1ffp+849, 0x1.fffffffffffffp+1023,
                                   0x1.921fb54442d18p+0};
        for (double x : aClosest)
        {
            CheckWithNeighbours(&counts, x, 16, true);
        }
        finish(&counts);
    }
    {
        Counts counts = {"latitudes, 1e-5 steps, -90..90", 0, 0, 0, 0, {}};
        CheckLatitudes(&counts, -9000000000, 9000000000, 1000 / iScale > 0 ? 1000 / iScale : 1);
        finish(&counts);
    }
    {
        Counts counts = {"latitudes, 1e-8 steps, 89.9..90", 0, 0, 0, 0, {}};
        CheckLatitudes(&counts, 8990000000, 9000000000, 1);
        CheckLatitudes(&counts, -9000000000, -8990000000, 1);
        finish(&counts);
    }
    {
        Counts counts = {"powers of ten and their radians", 0, 0, 0, 0, {}};
        for (int iPower = -330; iPower <= 308; ++iPower)
        {
            char szText[16];
            snprintf(szText, sizeof(szText), "1e%d", iPower);
            double x = strtod(szText, nullptr);
            CheckWithNeighbours(&counts, x, 64, true);
            CheckWithNeighbours(&counts, DEG_TO_RAD * x, 64, true);
        }
        finish(&counts);
    }
    {
        Counts counts = {"subnormals and the smallest normals", 0, 0, 0, 0, {}};
        uint64_t state = 1;
        for (int i = 0; i < 100000 * iScale; ++i)
        {
            uint64_t bits = NextRandom(&state) & 0x801fffffffffffffu;
            CheckArgument(&counts, DoubleOfBits(bits), i % 64 == 0);
        }
        finish(&counts);
    }
    {
        Counts counts = {"random doubles of every exponent", 0, 0, 0, 0, {}};
        uint64_t state = 2;
        for (int i = 0; i < 20000000 * iScale; ++i)
        {
            CheckArgument(&counts, DoubleOfBits(NextRandom(&state)), i % 256 == 0);
        }
        finish(&counts);
    }
    {
        Counts counts = {"random radians of latitudes", 0, 0, 0, 0, {}};
        uint64_t state = 3;
        for (int i = 0; i < 10000000 * iScale; ++i)
        {
            double lat = double(NextRandom(&state) >> 11) * 0x1p-53 * 180.0 - 90.0;
            CheckArgument(&counts, DEG_TO_RAD * lat, i % 256 == 0);
        }
        finish(&counts);
    }
    {
        // The special values and their neighbours among the NaNs.
        Counts counts = {"infinities, NaNs, zeros", 0, 0, 0, 0, {}};
        const uint64_t aBits[] = {0x7ff0000000000000u, 0xfff0000000000000u, 0x7ff8000000000000u,
                                  0xfff8000000000000u, 0x7ff0000000000001u, 0xfff4000000000000u,
                                  0x7fffffffffffffffu, 0x0000000000000000u, 0x8000000000000000u};
        for (uint64_t bits : aBits)
        {
            CheckArgument(&counts, DoubleOfBits(bits), true);
        }
        finish(&counts);
    }
    printf("all: %llu arguments, %llu differ from cos, slow road differs from fast on %llu\n",
           (unsigned long long)cAll, (unsigned long long)cDifferentAll,
           (unsigned long long)cSlowDifferentAll);
    if (g_pDifferences != nullptr)
    {
        fclose(g_pDifferences);
    }
    return cSlowDifferentAll == 0 ? 0 : 1;
}
