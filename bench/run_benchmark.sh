#!/usr/bin/env bash
# Converts a generated log of LINES lines (default 1,000,000) with the tool
# and with its reference build (the plain sscanf/fprintf path) side by side,
# RUNS times each (default 7), checks that both outputs are the same bytes,
# and prints the median lines/s, input MB/s and the ratio; then the same in
# pairs of runs, one of each right after the other, and the median of the
# pairs' ratios; then the peak memory of the tool at LINES and LINES/10
# lines, and the per-function figures of Google Benchmark.
#   bench/run_benchmark.sh [LINES] [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
LINES="${1:-1000000}"
RUNS="${2:-7}"
BUILD="${M2Q_BENCH_BUILD:-build/bench}"

cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DM2Q_WARNINGS_AS_ERRORS=ON \
    -DM2Q_BUILD_TESTS=OFF -DM2Q_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$BUILD" --target morlek2queltdataloader morlek2queltdataloader_reference \
    make_benchmark_log bench_position_line >/dev/null
TOOL="$PWD/$BUILD/bin/morlek2queltdataloader"
REFERENCE="$PWD/$BUILD/bin/morlek2queltdataloader_reference"

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
"$BUILD/bin/make_benchmark_log" "$LINES" "$WORK/tool.csv"
cp "$WORK/tool.csv" "$WORK/reference.csv"
INPUT_BYTES=$(stat -c %s "$WORK/tool.csv")

# Each run starts without an output file, so that no run pays for
# truncating the one before.
hyperfine --style basic --warmup 1 --runs "$RUNS" --export-json "$WORK/times.json" \
    --prepare "rm -f $WORK/tool_queltdataloader.csv $WORK/reference_queltdataloader.csv" \
    -n tool "$TOOL $WORK/tool.csv </dev/null >/dev/null" \
    -n reference "$REFERENCE $WORK/reference.csv </dev/null >/dev/null"

# hyperfine removes both outputs before every run: one more run of each
# leaves the two files to compare.
"$TOOL" "$WORK/tool.csv" </dev/null >/dev/null
"$REFERENCE" "$WORK/reference.csv" </dev/null >/dev/null
if ! cmp -s "$WORK/tool_queltdataloader.csv" "$WORK/reference_queltdataloader.csv"; then
    echo "FAILED: the tool and the reference wrote different output" >&2
    exit 1
fi
OUTPUT_BYTES=$(stat -c %s "$WORK/tool_queltdataloader.csv")

python3 - "$WORK/times.json" "$LINES" "$INPUT_BYTES" "$OUTPUT_BYTES" <<'PY'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
lines, cb_in, cb_out = int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
print(f"\n{lines} lines, {cb_in / 1e6:.1f} MB in, {cb_out / 1e6:.1f} MB out, identical output")
for name in ("tool", "reference"):
    median = results[name]["median"]
    print(f"{name:>9}: median {median:.3f} s, {lines / median / 1e6:.2f} M lines/s, "
          f"{cb_in / median / 1e6:.1f} MB/s of input")
ratio = results["reference"]["median"] / results["tool"]["median"]
print(f"    ratio: the tool is {ratio:.1f} times as fast as the reference")
PY

# hyperfine runs all of one command, then all of the other: on a machine
# whose speed drifts, that can favour either side. Pairs of runs, taking
# turns at going first, see the same conditions.
python3 - "$TOOL" "$WORK/tool.csv" "$REFERENCE" "$WORK/reference.csv" "$RUNS" "$LINES" <<'PY'
import os, statistics, subprocess, sys, time
tool, tool_in, reference, reference_in, runs, lines = sys.argv[1:7]
def run(program, path):
    out = path[:-4] + "_queltdataloader.csv"
    if os.path.exists(out):
        os.remove(out)
    start = time.perf_counter()
    subprocess.run([program, path], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, check=True)
    return time.perf_counter() - start
run(tool, tool_in)
run(reference, reference_in)
pairs = []
for i in range(int(runs)):
    if i % 2 == 0:
        t = run(tool, tool_in)
        r = run(reference, reference_in)
    else:
        r = run(reference, reference_in)
        t = run(tool, tool_in)
    pairs.append((t, r))
ratios = [r / t for t, r in pairs]
print(f"\nin {len(pairs)} pairs of runs: tool median {statistics.median(t for t, _ in pairs):.3f} s, "
      f"reference median {statistics.median(r for _, r in pairs):.3f} s")
print(f"    ratio: median of the pairs {statistics.median(ratios):.1f} "
      f"(from {min(ratios):.1f} to {max(ratios):.1f})")
PY

echo
for COUNT in "$LINES" $((LINES / 10)); do
    "$BUILD/bin/make_benchmark_log" "$COUNT" "$WORK/memory.csv"
    PEAK_KB=$( { /usr/bin/time -v "$TOOL" "$WORK/memory.csv" </dev/null >/dev/null; } 2>&1 |
        sed -n 's/^[[:space:]]*Maximum resident set size (kbytes): //p')
    echo "peak memory of the tool at $COUNT lines: $PEAK_KB KB"
done

echo
"$BUILD/bin/bench_position_line" "$WORK/tool.csv" --benchmark_repetitions=3 \
    --benchmark_report_aggregates_only=true
