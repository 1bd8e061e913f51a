// Cost of the chronometer reads that the timed key waits make in every pass,
// and of the texts that a failure report builds.
#include <benchmark/benchmark.h>

#include <cerrno>

#include "OSMisc.h"
#include "platform/Platform.h"

using namespace ossupport::platform;

namespace
{

// Argument 0: a running chronometer, one counter read each; 1: a stopped one.
void BM_ReadChrono(benchmark::State& state)
{
    Chrono chrono;
    double dElapsed = 0.0;
    StartChrono(&chrono);
    if (state.range(0) != 0)
    {
        StopChrono(&chrono, &dElapsed);
    }
    for (auto _ : state)
    {
        GetTimeElapsedChrono(&chrono, &dElapsed);
        benchmark::DoNotOptimize(dElapsed);
    }
}
BENCHMARK(BM_ReadChrono)->ArgName("stopped")->Arg(0)->Arg(1);

void BM_StartChrono(benchmark::State& state)
{
    Chrono chrono;
    for (auto _ : state)
    {
        StartChrono(&chrono);
        benchmark::DoNotOptimize(chrono);
    }
}
BENCHMARK(BM_StartChrono);

void BM_GetTimestamp(benchmark::State& state)
{
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(GetTimestamp());
    }
}
BENCHMARK(BM_GetTimestamp);

void BM_GetLastErrorMsg(benchmark::State& state)
{
    char szBuf[256];
    for (auto _ : state)
    {
        PlatformSetLastError(EIO);
        benchmark::DoNotOptimize(GetLastErrorMsg(szBuf, sizeof(szBuf)));
    }
}
BENCHMARK(BM_GetLastErrorMsg);

} // namespace
