#!/usr/bin/env bash
# What each switchable layer of the fast path saves: builds the tool in
# Release once as it is and once per switch (cmake/FastPathSwitches.cmake)
# with that layer taken out, plus the reference build (sscanf, fprintf,
# fgets and a text stream), then for each
#   - the whole run's instructions on a make_benchmark_log log of
#     CALLGRIND_LINES lines (callgrind, exact and repeatable on a busy
#     machine), and
#   - the CPU time (user + system) and the wall time of the run on a log of
#     LINES lines, in ROUNDS rounds that take turns at the order, each run
#     from the benchmark's settled start (bench/start_state.py); each round
#     gives every build its ratios to the tool's run of the same round, and
#     the median and range of those ratios are printed (the wall time is
#     what a layer that works beside the conversion, the writer's thread,
#     saves),
# after checking that every build wrote the tool's bytes.
# With WINE_SWITCHES set (e.g. "IN_PLACE BLOCK_READER OUTPUT_BLOCK", the
# layers made for the Windows runtime), the Windows build too, cross-compiled
# as it is and once per one of those switches, its CPU time under Wine in
# the same rounds on the same log, after the same check of its bytes (line
# ends aside).
#   bench/run_fast_path_figures.sh [SWITCH...]
# SWITCH: PREFIX_MEMO, DVL_MEMO, ... (all of them when none is given).
# Environment: LINES (1000000), CALLGRIND_LINES (100000), ROUNDS (15),
# M2Q_FIGURES_BUILD (build/fast-path-figures), WINE_SWITCHES (none),
# FIGURES_LOG (the benchmark log as made; "nodvl": the same log with every
# line cut to its first nine numbers, as a log of a mission whose DVL had
# dropped out, which the lean road leaves to the scan's road; "newprefix":
# the same log with its first four numbers moved on every line, as a GNSS
# fixed at the logging rate gives, so that no line begins as the one before).
set -euo pipefail
cd "$(dirname "$0")/.."
LINES="${LINES:-1000000}"
CALLGRIND_LINES="${CALLGRIND_LINES:-100000}"
ROUNDS="${ROUNDS:-15}"
BUILD="${M2Q_FIGURES_BUILD:-build/fast-path-figures}"
if [ "$#" -gt 0 ]; then
    SWITCHES="$*"
else
    SWITCHES="$(sed -n 's/^ *\([A-Z0-9_]*\) *"[^"]*"$/\1/p' cmake/FastPathSwitches.cmake)"
fi

configure() { # name, extra cmake arguments...
    local name="$1"
    shift
    cmake -S . -B "$BUILD/$name" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DM2Q_WARNINGS_AS_ERRORS=ON -DM2Q_BUILD_TESTS=OFF -DM2Q_BUILD_BENCHMARKS=ON \
        -DM2Q_PACKAGING=OFF "$@" >/dev/null
}
configure tool
cmake --build "$BUILD/tool" --target morlek2queltdataloader morlek2queltdataloader_reference \
    make_benchmark_log >/dev/null
for SWITCH in $SWITCHES; do
    configure "no_$SWITCH" "-DM2Q_FAST_NO_$SWITCH=ON"
    cmake --build "$BUILD/no_$SWITCH" --target morlek2queltdataloader >/dev/null
done

WINE_SWITCHES="${WINE_SWITCHES:-}"
WINE_BUILDS=""
if [ -n "$WINE_SWITCHES" ]; then
    for NAME in tool $WINE_SWITCHES; do
        DIR="$BUILD/windows_$NAME"
        EXTRA=""
        [ "$NAME" != tool ] && EXTRA="-DM2Q_FAST_NO_$NAME=ON"
        cmake -S . -B "$DIR" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
            -DCMAKE_BUILD_TYPE=Release -DM2Q_WARNINGS_AS_ERRORS=ON -DM2Q_BUILD_TESTS=OFF \
            -DM2Q_PACKAGING=OFF $EXTRA >/dev/null
        cmake --build "$DIR" --target morlek2queltdataloader >/dev/null
        WINE_BUILDS="$WINE_BUILDS $NAME"
    done
    export WINEDEBUG=-all WINEPREFIX="$PWD/$BUILD/wineprefix"
    mkdir -p "$WINEPREFIX"
    /usr/lib/wine/wine64 wineboot --init </dev/null >/dev/null 2>&1
    # One server for every run, as a Windows system has its services running.
    /usr/lib/wine/wineserver -p 600 || true # already running
fi

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
"$BUILD/tool/bin/make_benchmark_log" "$CALLGRIND_LINES" "$WORK/small.csv"
"$BUILD/tool/bin/make_benchmark_log" "$LINES" "$WORK/log.csv"
if [ "${FIGURES_LOG:-}" = nodvl ]; then
    for LOG in small log; do
        awk -F';' -v OFS=';' '!/^[%#]/ && NF > 9 { NF = 9 } { print }' "$WORK/$LOG.csv" \
            >"$WORK/$LOG.nodvl" && mv "$WORK/$LOG.nodvl" "$WORK/$LOG.csv"
    done
elif [ "${FIGURES_LOG:-}" = newprefix ]; then
    # The n-th sample's latitude and longitude moved by n units of their 8th
    # decimal, x_gnss and y_gnss by n thousandths.
    for LOG in small log; do
        awk -F';' -v OFS=';' '!/^[%#]/ && NF >= 9 { n++
                $1 = sprintf("%.8f", $1 + n * 1e-8); $2 = sprintf("%.8f", $2 - n * 1e-8)
                $3 = sprintf("%.3f", $3 + n * 0.001); $4 = sprintf("%.3f", $4 + n * 0.001) }
            { print }' "$WORK/$LOG.csv" >"$WORK/$LOG.newprefix" &&
            mv "$WORK/$LOG.newprefix" "$WORK/$LOG.csv"
    done
fi

export PYTHONPATH="$PWD/bench${PYTHONPATH:+:$PYTHONPATH}"
python3 - "$BUILD" "$WORK" "$ROUNDS" "$WINE_BUILDS" $SWITCHES <<'PY'
import os, re, shutil, statistics, subprocess, sys
from start_state import settle, timed_run
build, work, rounds, wine_builds, switches = (sys.argv[1], sys.argv[2], int(sys.argv[3]),
                                              sys.argv[4].split(), sys.argv[5:])
WINE = "/usr/lib/wine/wine64"
exes = {"tool": [os.path.join(build, "tool/bin/morlek2queltdataloader")],
        "reference": [os.path.join(build, "tool/bin/morlek2queltdataloader_reference")]}
for s in switches:
    exes["no_" + s] = [os.path.join(build, "no_" + s, "bin/morlek2queltdataloader")]
for s in wine_builds:
    name = "windows" if s == "tool" else "windows_no_" + s
    exes[name] = [WINE, os.path.join(build, "windows_" + s, "bin/morlek2queltdataloader.exe")]

def convert(exe, log, timed=False):
    """Converts log into its own folder; returns the CPU and wall times and the output."""
    folder = os.path.join(work, "run")
    shutil.rmtree(folder, ignore_errors=True)
    os.mkdir(folder)
    copy = os.path.join(folder, "log.csv")
    os.link(log, copy)
    if timed:
        settle()
    wall, user, system = timed_run(exe + [copy])
    return user + system, wall, os.path.join(folder, "log_queltdataloader.csv")

def instructions(exe):
    out = os.path.join(work, "callgrind.out")
    folder = os.path.join(work, "cg")
    shutil.rmtree(folder, ignore_errors=True)
    os.mkdir(folder)
    shutil.copy(os.path.join(work, "small.csv"), os.path.join(folder, "log.csv"))
    subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out] + exe +
                   [os.path.join(folder, "log.csv")], check=True, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(out) as f:
        for line in f:
            m = re.match(r"(?:summary|totals): (\d+)", line)
            if m:
                return int(m.group(1))
    sys.exit("no total in callgrind's output")

log = os.path.join(work, "log.csv")
_, _, first = convert(exes["tool"], log)
expected = os.path.join(work, "expected.csv")
os.rename(first, expected)
with open(expected, "rb") as f:
    expected_bytes = f.read()
for name, exe in exes.items():
    _, _, out = convert(exe, log)
    with open(out, "rb") as f:
        got = f.read()
    if name.startswith("windows"):
        got = got.replace(b"\r\n", b"\n")
    if got != expected_bytes:
        sys.exit(f"FAILED: {name} wrote other bytes than the tool")
ir = {name: instructions(exe) for name, exe in exes.items() if not name.startswith("windows")}
names = list(exes)
times = {name: [] for name in names}
walls = {name: [] for name in names}
for i in range(rounds):
    for name in names[i % len(names):] + names[:i % len(names)]:
        cpu, wall, _ = convert(exes[name], log, timed=True)
        times[name].append(cpu)
        walls[name].append(wall)
base_ir = ir["tool"]
print(f"every build wrote the tool's bytes; instructions on the callgrind log, "
      f"CPU and wall time on the timed one, {rounds} rounds, each run from a settled start")
print(f"{'build':>24} {'instructions':>14} {'vs tool':>8}   CPU s (median)  "
      f"CPU, then wall time, against the tool (a Windows build: the Windows tool), "
      f"median (range)")
def against(values, name, base):
    ratios = sorted(b / a for a, b in zip(values[base], values[name]))
    return f"{statistics.median(ratios) - 1:+.1%} ({ratios[0] - 1:+.1%} to {ratios[-1] - 1:+.1%})"
for name in names:
    base = "windows" if name.startswith("windows") else "tool"
    count = f"{ir[name]:>14,} {ir[name] / base_ir - 1:>+8.1%}" if name in ir else f"{'':>23}"
    print(f"{name:>24} {count}   "
          f"{statistics.median(times[name]):>8.3f}        "
          f"{against(times, name, base)}; wall {statistics.median(walls[name]):.3f} s, "
          f"{against(walls, name, base)}")
PY
