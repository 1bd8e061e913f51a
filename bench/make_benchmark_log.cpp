// Writes a navigation log of a given number of lines with the mix of a real
// survey: 20 Hz samples whose GNSS position changes at 5 Hz (so most
// positions repeat), stretches without DVL readings (9-number lines) and a
// few comment lines; with "tricky", also fields of hard kinds; with
// "halfbad", every other sample spoilt as a bad log's lines are. The same
// seed gives the same bytes on every system.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{

// SplitMix64: tiny, and unlike the distributions of <random>, its numbers
// are the same with every standard library.
struct Rng
{
    uint64_t state;
};

uint64_t NextRandom(Rng* pRng)
{
    uint64_t z = (pRng->state += 0x9e3779b97f4a7c15u);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
    return z ^ (z >> 31);
}

// Uniform in [-1, 1).
double NextSigned(Rng* pRng)
{
    return double(NextRandom(pRng) >> 11) * 0x1p-52 - 1.0;
}

bool OneIn(Rng* pRng, uint64_t n)
{
    return NextRandom(pRng) % n == 0;
}

struct Survey
{
    double lat;
    double lon;
    double x_gnss;
    double y_gnss;
    double heading;
    bool bDvl;
};

// Values that take the exact conversions' slow roads, for checking that
// every system writes the same bytes.
const char* const TRICKY_FIELDS[] = {"nan",
                                     "-nan",
                                     "inf",
                                     "-inf",
                                     "1e400",
                                     "-1e-400",
                                     "-0",
                                     "0x1.8p3",
                                     "0x.p1",
                                     "1e",
                                     "2.5e-5",
                                     "4.9e-324",
                                     "1.0005",
                                     "0.0625",
                                     "-0.00005",
                                     " 1.5",
                                     "1e22",
                                     "1e23",
                                     "9007199254740993",
                                     "0.1e-3",
                                     "123456789012345678901234567890",
                                     "0.30000000000000004441",
                                     "2.2250738585072011e-308"};

// The ways a line of the log goes wrong, for a log of half bad lines: its
// numbers written with a decimal comma, the line cut after 8 numbers, a
// blank before a ';', a field that is no number. szLine ends with "\n".
void SpoilLine(Rng* pRng, char* szLine, size_t cbLine)
{
    char* pchSemicolons[16];
    int cSemicolons = 0;
    for (char* pch = szLine; *pch != '\0' && cSemicolons < 16; ++pch)
    {
        if (*pch == ';')
        {
            pchSemicolons[cSemicolons++] = pch;
        }
    }
    char szRest[512];
    switch (NextRandom(pRng) % 4)
    {
    case 0:
        for (char* pch = szLine; *pch != '\0'; ++pch)
        {
            *pch = *pch == '.' ? ',' : *pch;
        }
        break;
    case 1:
        strcpy(pchSemicolons[7], "\n");
        break;
    case 2:
    {
        char* pch = pchSemicolons[NextRandom(pRng) % 8];
        snprintf(szRest, sizeof(szRest), " %s", pch);
        snprintf(pch, cbLine - size_t(pch - szLine), "%s", szRest);
        break;
    }
    default:
    {
        // A field after the first, which stays a number as a bad log's do.
        int iField = 1 + int(NextRandom(pRng) % 7);
        snprintf(szRest, sizeof(szRest), "%s", pchSemicolons[iField]);
        snprintf(pchSemicolons[iField - 1] + 1,
                 cbLine - size_t(pchSemicolons[iField - 1] + 1 - szLine), "n/a%s", szRest);
        break;
    }
    }
}

void WriteSample(FILE* pFile, Rng* pRng, const Survey* pSurvey, bool bTricky, bool bSpoil)
{
    double sog = 1.2 + 0.05 * NextSigned(pRng);
    double adFields[11] = {pSurvey->lat,
                           pSurvey->lon,
                           pSurvey->x_gnss,
                           pSurvey->y_gnss,
                           pSurvey->heading + 0.02 * NextSigned(pRng),
                           0.045 + 0.005 * NextSigned(pRng),
                           0.6 + 0.01 * NextSigned(pRng),
                           0.6 + 0.01 * NextSigned(pRng),
                           sog,
                           sog + 0.03 * NextSigned(pRng),
                           0.05 * NextSigned(pRng)};
    static const char* const FORMATS[11] = {"%.8f", "%.8f", "%.3f", "%.3f", "%.4f", "%.4f",
                                            "%.3f", "%.3f", "%.3f", "%.4f", "%.4f"};
    int cFields = pSurvey->bDvl ? 11 : 9;
    int iTricky = bTricky && OneIn(pRng, 20) ? int(NextRandom(pRng) % uint64_t(cFields)) : -1;
    char szLine[512];
    size_t cch = 0;
    for (int i = 0; i < cFields; ++i)
    {
        if (i > 0)
        {
            szLine[cch++] = ';';
        }
        int cchField;
        if (i == iTricky)
        {
            const size_t cTricky = sizeof(TRICKY_FIELDS) / sizeof(TRICKY_FIELDS[0]);
            cchField = snprintf(szLine + cch, sizeof(szLine) - cch, "%s",
                                TRICKY_FIELDS[NextRandom(pRng) % cTricky]);
        }
        else
        {
            cchField = snprintf(szLine + cch, sizeof(szLine) - cch, FORMATS[i], adFields[i]);
        }
        cch += size_t(cchField);
    }
    snprintf(szLine + cch, sizeof(szLine) - cch, "\n");
    if (bSpoil)
    {
        SpoilLine(pRng, szLine, sizeof(szLine));
    }
    fputs(szLine, pFile);
}

// A new GNSS fix: the vehicle moved on, plus some noise in metres.
void MoveOn(Rng* pRng, Survey* pSurvey, long iLine)
{
    double t = double(iLine) * 0.05;
    double x = 1.2 * t * std::cos(pSurvey->heading);
    double y = 1.2 * t * std::sin(pSurvey->heading);
    pSurvey->x_gnss = x + 1.5 * NextSigned(pRng);
    pSurvey->y_gnss = y + 1.5 * NextSigned(pRng);
    pSurvey->lat = 48.3582 + pSurvey->y_gnss / 6371000.0 * 57.29577951308232;
    pSurvey->lon = -4.5553 + pSurvey->x_gnss / 6371000.0 * 57.29577951308232 /
                                 std::cos(48.3582 * 0.017453292519943295);
    if (OneIn(pRng, 2000))
    {
        pSurvey->heading += 0.5 * NextSigned(pRng); // the next survey track
    }
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 3 || argc > 5 ||
        (argc == 5 && strcmp(argv[4], "tricky") != 0 && strcmp(argv[4], "halfbad") != 0))
    {
        fprintf(stderr, "Usage : make_benchmark_log LINES OUTPUT [SEED [tricky|halfbad]]\n");
        return 2;
    }
    long cLines = strtol(argv[1], nullptr, 10);
    Rng rng = {argc >= 4 ? strtoull(argv[3], nullptr, 10) : 20261222u};
    // Tricky: one sample in twenty has one field of a hard kind. Half bad:
    // every other sample is spoilt, in one of the ways of SpoilLine.
    bool bTricky = argc == 5 && strcmp(argv[4], "tricky") == 0;
    bool bHalfBad = argc == 5 && strcmp(argv[4], "halfbad") == 0;
    // Binary mode: the same bytes, "\n" line ends, on every system.
    FILE* pFile = fopen(argv[2], "wb");
    if (pFile == nullptr || cLines < 0)
    {
        fprintf(stderr, "Cannot write %s.\n", argv[2]);
        return 1;
    }

    fprintf(pFile, "%% Benchmark navigation log, seed %llu\n", (unsigned long long)rng.state);
    fprintf(pFile, "# lat;lon;x_gnss;y_gnss;estim_heading;acc_heading;u1;u2;sog;"
                   "dvl_forward;dvl_starboard\n");
    Survey survey = {48.3582, -4.5553, 0.0, 0.0, 0.6, true};
    for (long iLine = 2; iLine < cLines; ++iLine)
    {
        if (OneIn(&rng, 5000))
        {
            // Comments mark events; the DVL loses or regains bottom lock.
            survey.bDvl = !survey.bDvl || !OneIn(&rng, 4);
            fprintf(pFile,
                    survey.bDvl ? "# DVL bottom lock regained\n" : "# DVL bottom lock lost\n");
            continue;
        }
        if (iLine % 4 == 0)
        {
            MoveOn(&rng, &survey, iLine);
        }
        WriteSample(pFile, &rng, &survey, bTricky, bHalfBad && iLine % 2 == 1);
    }
    return fclose(pFile) == 0 ? 0 : 1;
}
