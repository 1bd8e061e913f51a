// Per-line figures of the whole-line classification's versions on the lines
// of a log made by make_benchmark_log, laid out one after another in one
// buffer as a log reader's block holds them, with the scan's slack after the
// last. Built twice: with the SSE2 and AVX2 versions, and with its own copy
// of the portable one (bench_plain_line_classifier_portable).
//   bench_plain_line_classifier LOG [--benchmark_...]
//   bench_plain_line_classifier LOG --once VERSION   (one pass, for callgrind)
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "FastLineScan.h"
#include "PlainLineClassifier.h"

using namespace m2q;

namespace
{

std::vector<char> g_achBlock;
std::vector<size_t> g_aiLines;

bool LoadDataLines(const char* szPath)
{
    FILE* pFile = fopen(szPath, "rb");
    if (pFile == nullptr)
    {
        return false;
    }
    char acLine[4096];
    while (g_aiLines.size() < 100000 && fgets(acLine, sizeof(acLine), pFile) != nullptr)
    {
        g_aiLines.push_back(g_achBlock.size());
        g_achBlock.insert(g_achBlock.end(), acLine, acLine + strlen(acLine));
    }
    fclose(pFile);
    g_achBlock.resize(g_achBlock.size() + SCAN_LINE_SLACK, '\0');
    return !g_aiLines.empty();
}

// How many lines are plain, so that the work cannot be left out.
size_t ClassifyAllLines(PlainLineClassifier pfnClassify)
{
    const size_t cbBlock = g_achBlock.size() - SCAN_LINE_SLACK;
    size_t cPlain = 0;
    PlainLine plain;
    for (size_t iLine : g_aiLines)
    {
        cPlain += pfnClassify(g_achBlock.data() + iLine, cbBlock - iLine, &plain) ? 1 : 0;
        benchmark::DoNotOptimize(plain);
    }
    return cPlain;
}

void MeasureClassifier(benchmark::State& state, PlainLineClassifier pfnClassify)
{
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(ClassifyAllLines(pfnClassify));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(g_aiLines.size()));
}

#ifdef M2Q_PORTABLE_KERNELS
const char* const DEFAULT_NAME = "Portable";
#else
const char* const DEFAULT_NAME = "Sse2";
#endif

PlainLineClassifier FindVersion(const char* szName)
{
    if (strcmp(szName, DEFAULT_NAME) == 0)
    {
        return ClassifyPlainLine;
    }
#ifdef M2Q_HAVE_AVX2_CLASSIFIER
    if (strcmp(szName, "Avx2") == 0 && ChoosePlainLineClassifier() == &ClassifyPlainLineAvx2)
    {
        return ClassifyPlainLineAvx2;
    }
#endif
    return nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if ((argc != 2 && !(argc == 4 && strcmp(argv[2], "--once") == 0)) || !LoadDataLines(argv[1]))
    {
        fprintf(stderr, "Usage : bench_plain_line_classifier LOG [--benchmark_...]\n"
                        "        bench_plain_line_classifier LOG --once VERSION\n");
        return 2;
    }
    if (argc == 4)
    {
        PlainLineClassifier pfnClassify = FindVersion(argv[3]);
        if (pfnClassify == nullptr)
        {
            fprintf(stderr, "No version %s here.\n", argv[3]);
            return 2;
        }
        printf("%zu of %zu lines plain\n", ClassifyAllLines(pfnClassify), g_aiLines.size());
        return 0;
    }
    benchmark::RegisterBenchmark(DEFAULT_NAME, MeasureClassifier, ClassifyPlainLine);
#ifdef M2Q_HAVE_AVX2_CLASSIFIER
    if (FindVersion("Avx2") != nullptr)
    {
        benchmark::RegisterBenchmark("Avx2", MeasureClassifier, ClassifyPlainLineAvx2);
    }
#endif
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
