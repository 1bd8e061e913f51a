#!/usr/bin/env bash
# Converts generated logs with the tool, with its reference build (the plain
# sscanf/fprintf path) and with three floors that read and write as much with
# no conversion at all (fgets + fwrite with 1 MiB buffers; the same, written
# the tool's way: to a new file, put on the disk and renamed into place; raw
# 1 MiB read and write calls), in RUNS rounds that take turns at the order, so
# that a shared machine whose speed drifts treats every command alike. Every
# timed run starts from the same state: no output of an earlier run, and the
# page cache's dirty data and the file system's journal written out (sync)
# and a pause. Prints the median and range of each, and their ratios to the
# tool; checks that the tool and the reference wrote the same bytes; then the
# tool and the fgets + fwrite floor with the log dropped from the page cache
# before each run (cold), beside the warm figures. Then what a bad line costs
# against a good one (set M2Q_BENCH_BASELINE to another build of the tool to
# measure it beside), the Windows build under Wine against the Linux build at
# each size, with what Wine's start (a program that only returns, and the
# tool on a 3-line log) and its raw read/write floor take beside, the tool's
# peak memory, its instructions a line under callgrind (when
# valgrind is installed) and Google Benchmark's figures per function; last,
# each of the figures the tool's speed is held to beside its goal.
#   bench/run_benchmark.sh [LINES] [RUNS]
# LINES defaults to both 1000000 and 10000000; RUNS to 5. M2Q_BENCH_SETTLE is
# the pause in seconds after the sync before each timed run (0.5 unless set).
set -euo pipefail
cd "$(dirname "$0")/.."
SIZES="${1:-1000000 10000000}"
RUNS="${2:-5}"
BUILD="${M2Q_BENCH_BUILD:-build/bench}"

cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DM2Q_WARNINGS_AS_ERRORS=ON \
    -DM2Q_BUILD_TESTS=OFF -DM2Q_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$BUILD" --target morlek2queltdataloader morlek2queltdataloader_reference \
    make_benchmark_log io_floor evict_file_cache bench_position_line >/dev/null
BIN="$PWD/$BUILD/bin"
# What every timed run starts from (the python parts import it).
export PYTHONPATH="$PWD/bench${PYTHONPATH:+:$PYTHONPATH}"
export M2Q_BENCH_SETTLE="${M2Q_BENCH_SETTLE:-0.5}"

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
# Each section's figures for the goals at the end, one "NAME VALUE..." a line.
FIGURES="$WORK/figures.txt"
: >"$FIGURES"

for LINES in $SIZES; do
    "$BIN/make_benchmark_log" "$LINES" "$WORK/log.csv"
    "$BIN/morlek2queltdataloader" "$WORK/log.csv" </dev/null >/dev/null 2>&1
    mv "$WORK/log_queltdataloader.csv" "$WORK/tool_output.csv"
    "$BIN/morlek2queltdataloader_reference" "$WORK/log.csv" </dev/null >/dev/null 2>&1
    if ! cmp -s "$WORK/tool_output.csv" "$WORK/log_queltdataloader.csv"; then
        echo "FAILED: the tool and the reference wrote different output at $LINES lines" >&2
        exit 1
    fi
    rm -f "$WORK/log_queltdataloader.csv" "$WORK/tool_output.csv"
    python3 - "$BIN" "$WORK" "$LINES" "$RUNS" "$FIGURES" <<'PY'
import os, re, statistics, subprocess, sys
from start_state import settle, timed_run
bin_dir, work, lines, runs = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
def record(*fields):
    with open(sys.argv[5], "a") as f:
        print(*fields, file=f)
log = os.path.join(work, "log.csv")
out = os.path.join(work, "log_queltdataloader.csv")
floor_out = os.path.join(work, "floor.csv")
# Whatever a run leaves is removed before the next: the durable floor's new
# file too, should it stop before its rename.
outputs = (out, floor_out, floor_out + ".incomplete")
cb_in = os.path.getsize(log)
subprocess.run([os.path.join(bin_dir, "morlek2queltdataloader"), log], check=True,
               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
cb_out = os.path.getsize(out)
with open(log, "rb") as f:
    log_lines = sum(1 for _ in f)
cb_per_line = str(max(1, round(cb_out / log_lines)))
commands = {
    "tool": [os.path.join(bin_dir, "morlek2queltdataloader"), log],
    "reference": [os.path.join(bin_dir, "morlek2queltdataloader_reference"), log],
    "fgets+fwrite": [os.path.join(bin_dir, "io_floor"), "lines", log, floor_out, cb_per_line],
    "durable floor": [os.path.join(bin_dir, "io_floor"), "durable", log, floor_out, cb_per_line],
    "read/write": [os.path.join(bin_dir, "io_floor"), "raw", log, floor_out, str(cb_out)],
}
# What each row measures, printed above the figures.
MEANINGS = {
    "tool": "the tool: converts the log into a new file, puts it on the disk (fsync) and "
            "renames it into place",
    "reference": "the reference build (sscanf/fprintf), its output written as the tool's",
    "fgets+fwrite": "fgets each line, fwrite as many bytes, 1 MiB buffers; its output is left "
                    "in the page cache",
    "durable floor": "the same, its output written the tool's way: a new file, fsync, renamed "
                     "into place",
    "read/write": "raw 1 MiB read and write calls; its output is left in the page cache",
}
# A cold run: the log dropped from the page cache first, so that it is read
# from the disk as one just copied off the robot would be. The dropping is
# not timed; how many of its pages stayed in the cache is kept.
COLD = "cold "
kept = []
# The page cache's dirty data after each settling, the other users' included.
dirty = []
def evict():
    """Drops the log from the page cache; returns how many of its pages stayed."""
    said = subprocess.run([os.path.join(bin_dir, "evict_file_cache"), log], check=True,
                          stdin=subprocess.DEVNULL, capture_output=True, text=True).stdout
    stayed, total = re.search(r"of (\d+) pages cached before, (\d+) after", said).group(2, 1)
    return int(stayed), int(total)
def run(name):
    for path in outputs:
        if os.path.exists(path):
            os.remove(path)
    if name.startswith(COLD):
        kept.append(evict())
        name = name[len(COLD):]
    dirty.append(settle())
    elapsed, user, system = timed_run(commands[name])
    cpu[name].append((user, system))
    return elapsed
def ratios(name, base="tool"):
    """Each round's time of name over base's, sorted."""
    return sorted(t / b for b, t in zip(times[base], times[name]))
names = list(commands) + [COLD + "tool", COLD + "fgets+fwrite"]
times = {name: [] for name in names}
# Each run's user and system time: where the kernel's share of a run drifts,
# as the cost of fresh memory does on some virtual machines, it shows here.
cpu = {name: [] for name in names}
for i in range(runs):
    order = names[i % len(names):] + names[:i % len(names)]
    for name in order:
        times[name].append(run(name))
for path in outputs:
    if os.path.exists(path):
        os.remove(path)
tool = statistics.median(times["tool"])
print(f"\n{lines} lines, {cb_in / 1e6:.1f} MB in, {cb_out / 1e6:.1f} MB out, "
      f"{runs} rounds; the tool's output is the reference's, byte for byte")
print(f"each run from the same start: no earlier output, a sync, a pause of "
      f"{os.environ['M2Q_BENCH_SETTLE']} s", end="")
if None not in dirty:
    print(f"; at most {max(dirty):.0f} MB dirty in the page cache then (anyone's)", end="")
print()
for name in commands:
    print(f"{name:>13}: {MEANINGS[name]}")
def spread(values):
    """The median and the range of values."""
    v = sorted(values)
    return f"{statistics.median(v):.3f} (from {v[0]:.3f} to {v[-1]:.3f})"
for name in commands:
    t = sorted(times[name])
    median = statistics.median(t)
    print(f"{name:>13}: median {median:.3f} s (from {t[0]:.3f} to {t[-1]:.3f}), "
          f"{lines / median / 1e6:.2f} M lines/s, {median / tool:.2f} x the tool's time")
    print(f"{'':>13}  user {spread(u for u, _ in cpu[name])} s, "
          f"system {spread(k for _, k in cpu[name])} s")
faster = ratios("reference")
print(f"    the tool is {statistics.median(faster):.1f} times as fast as the reference "
      f"(median of the rounds, from {faster[0]:.1f} to {faster[-1]:.1f})")
floor = [1 / r for r in reversed(ratios("fgets+fwrite"))]
print(f"    the tool takes {statistics.median(floor):.2f} x the fgets+fwrite floor's time "
      f"(median of the rounds, from {floor[0]:.2f} to {floor[-1]:.2f})")
durable = [1 / r for r in reversed(ratios("durable floor"))]
print(f"    the tool takes {statistics.median(durable):.2f} x the durable floor's time "
      f"(from {durable[0]:.2f} to {durable[-1]:.2f})")
# What putting the output on the disk and renaming it costs the floor.
durability = sorted(d / f for f, d in zip(times["fgets+fwrite"], times["durable floor"]))
cost = statistics.median(times["durable floor"]) - statistics.median(times["fgets+fwrite"])
print(f"    the durable floor takes {statistics.median(durability):.2f} x the fgets+fwrite "
      f"floor's time (from {durability[0]:.2f} to {durability[-1]:.2f}; {cost:+.3f} s "
      f"between the medians)")
record("reference", lines, statistics.median(faster))
record("floor", lines, statistics.median(floor))
record("durable", lines, statistics.median(durable), statistics.median(durability))
# The fgets+fwrite and read/write floors make as many read and write calls of
# the same bytes, so their system times should be alike; where the first's is
# far above, the kernel was slow to give it memory (fresh page-cache pages on
# a virtual machine whose host takes free memory back), and its ratio to the
# tool measures that, not the tool.
record("floorsystem", lines, statistics.median(k for _, k in cpu["fgets+fwrite"]),
       statistics.median(k for _, k in cpu["read/write"]))
most_kept, pages = max(kept)
print(f"cold cache, the log dropped from the page cache before each run, in the same "
      f"rounds:")
for name in ("tool", "fgets+fwrite"):
    t = sorted(times[COLD + name])
    warm = statistics.median(times[name])
    median = statistics.median(t)
    print(f"{name:>13}: median {median:.3f} s (from {t[0]:.3f} to {t[-1]:.3f}), "
          f"{median / warm:.2f} x its warm median ({warm:.3f} s)")
    record("cold", lines, name, median, warm)
cold_floor = [1 / r for r in reversed(ratios(COLD + "fgets+fwrite", COLD + "tool"))]
print(f"    the tool takes {statistics.median(cold_floor):.2f} x the floor's time cold "
      f"(from {cold_floor[0]:.2f} to {cold_floor[-1]:.2f})")
# mincore's count after each eviction: a file system that keeps its files
# in memory (tmpfs) drops nothing, and then these runs were warm ones.
if most_kept > pages // 100:
    print(f"    NOT COLD: the eviction left up to {most_kept} of the log's {pages} pages "
          f"in the page cache; the cold figures are warm ones")
    record("evicted", lines, "no")
else:
    print(f"    the eviction left at most {most_kept} of the log's {pages} pages in the "
          f"page cache (mincore, after each)")
    record("evicted", lines, "yes")
PY
done

# What a bad line costs against a good one: the tool on a log of good lines
# and on one of the same size with every other sample spoilt, in turns; a bad
# line's cost is what the second log takes beyond its good lines at the first
# log's rate. With M2Q_BENCH_BASELINE naming another build of the tool, that
# build takes its turns too, for a before and after.
FIRST_SIZE="${SIZES%% *}"
"$BIN/make_benchmark_log" "$FIRST_SIZE" "$WORK/good.csv"
"$BIN/make_benchmark_log" "$FIRST_SIZE" "$WORK/halfbad.csv" 20261222 halfbad
python3 - "$BIN/morlek2queltdataloader" "${M2Q_BENCH_BASELINE:-}" "$WORK" "$RUNS" <<'PY'
import os, statistics, subprocess, sys, time
from start_state import settle
tool, baseline, work, runs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
builds = {"tool": tool}
if baseline:
    builds["baseline"] = baseline
def run(exe, log):
    settle()
    start = time.perf_counter()
    result = subprocess.run([exe, log], check=True, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    elapsed = time.perf_counter() - start
    os.remove(os.path.join(work, os.path.basename(log).replace(".csv", "_queltdataloader.csv")))
    return elapsed, result.stdout.count(b"Skipping an invalid line")
logs = {name: os.path.join(work, name + ".csv") for name in ("good", "halfbad")}
def data_lines(path):
    with open(path, "rb") as f:
        return sum(1 for line in f if not line.startswith((b"%", b"#")))
count = {name: data_lines(path) for name, path in logs.items()}
bad = run(tool, logs["halfbad"])[1]
times = {(b, l): [] for b in builds for l in logs}
keys = list(times)
for i in range(runs):
    for key in keys[i % len(keys):] + keys[:i % len(keys)]:
        times[key].append(run(builds[key[0]], logs[key[1]])[0])
print(f"\nbad lines: {count['good']} good lines against {count['halfbad'] - bad} good and "
      f"{bad} bad ones, {runs} rounds, medians")
for b in builds:
    good = statistics.median(times[(b, "good")]) / count["good"]
    half = statistics.median(times[(b, "halfbad")])
    per_bad = (half - good * (count["halfbad"] - bad)) / bad
    print(f"{b:>9}: {good * 1e9:.0f} ns a good line, {per_bad * 1e9:.0f} ns a bad line, "
          f"{per_bad / good:.2f} x")
PY

# The Windows build on the same machine, under Wine, against the Linux tool,
# at each size; beside them what is Wine's own: its start (a 3-line log, and
# a program that only returns, built the same way) and the raw read/write
# floor's Windows build under Wine against the Linux one.
WINE=/usr/lib/wine/wine64
# Of the two Windows builds, the one built last: the other may be stale.
EXE=""
for CANDIDATE in build/windows-release/bin/morlek2queltdataloader.exe \
    build/windows/bin/morlek2queltdataloader.exe; do
    if [ -f "$CANDIDATE" ] && { [ -z "$EXE" ] || [ "$CANDIDATE" -nt "$EXE" ]; }; then
        EXE="$PWD/$CANDIDATE"
    fi
done
# The floor's Windows build, with the toolchain of the Windows builds, and
# the program that only returns.
WINDOWS_FLOOR=""
WINDOWS_START=""
WINDOWS_BUILD="${M2Q_BENCH_WINDOWS_BUILD:-build/bench-windows}"
if [ -n "$EXE" ] && command -v x86_64-w64-mingw32-g++-posix >/dev/null &&
    cmake -S . -B "$WINDOWS_BUILD" -G Ninja --toolchain cmake/mingw-w64-x86_64.cmake \
        -DCMAKE_BUILD_TYPE=Release -DM2Q_WARNINGS_AS_ERRORS=ON -DM2Q_BUILD_TESTS=OFF \
        -DM2Q_BUILD_BENCHMARKS=ON >/dev/null &&
    cmake --build "$WINDOWS_BUILD" --target io_floor start_floor >/dev/null; then
    WINDOWS_FLOOR="$PWD/$WINDOWS_BUILD/bin/io_floor.exe"
    WINDOWS_START="$PWD/$WINDOWS_BUILD/bin/start_floor.exe"
fi
if [ -n "$EXE" ] && [ -x "$WINE" ]; then
    export WINEDEBUG=-all
    # The prefix of the Windows build's tests, if there is one: a new one
    # takes a while to make.
    if [ -z "${WINEPREFIX:-}" ]; then
        WINEPREFIX="$(dirname "$(dirname "$EXE")")/wineprefix"
    fi
    export WINEPREFIX
    "$WINE" wineboot --init </dev/null >/dev/null 2>&1 || true
    # One Wine server for all the runs, as a Windows system has its services
    # running already: started anew for a run, it costs that run about half
    # a second, which is Wine's and not the build's. What it costs is shown
    # on its own, then the server is stopped.
    WINESERVER="$(dirname "$WINE")/wineserver"
    "$WINESERVER" -k >/dev/null 2>&1 || true
    "$BIN/make_benchmark_log" 3 "$WORK/start.csv"
    /usr/bin/time -f %e -o "$WORK/start.txt" "$WINE" "$EXE" "$WORK/start.csv" \
        </dev/null >/dev/null 2>&1 || true
    echo
    echo "Wine's start with a new server: $(tail -1 "$WORK/start.txt") s for a 3-line log" \
        "(not counted below)"
    # The server of that run must be gone, or the persistent one cannot start.
    "$WINESERVER" -k >/dev/null 2>&1 || true
    "$WINESERVER" -w >/dev/null 2>&1 || true
    "$WINESERVER" -p >/dev/null 2>&1 || true
    for LINES in $SIZES; do
        "$BIN/make_benchmark_log" "$LINES" "$WORK/log.csv"
        python3 - "$BIN" "$EXE" "$WINE" "$WORK" "$LINES" "$RUNS" "$FIGURES" "$WINDOWS_FLOOR" \
            "$WINDOWS_START" <<'PY'
import os, statistics, subprocess, sys, time
from start_state import settle
bin_dir, exe, wine, work, lines, runs, figures, windows_floor, windows_start = sys.argv[1:10]
linux = os.path.join(bin_dir, "morlek2queltdataloader")
log = os.path.join(work, "log.csv")
out = os.path.join(work, "log_queltdataloader.csv")
floor_out = os.path.join(work, "floor.csv")
def run(command):
    for path in (out, floor_out):
        if os.path.exists(path):
            os.remove(path)
    settle()
    start = time.perf_counter()
    subprocess.run(command, check=True, cwd=work, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start
def output():
    with open(out, "rb") as f:
        return f.read()
run([linux, "log.csv"])
linux_bytes = output()
run([wine, exe, "log.csv"])
windows_bytes = output()
same = windows_bytes.replace(b"\r\n", b"\n") == linux_bytes
# Each floor writes as much as its build of the tool: the Windows one a
# carriage return more a line.
commands = {
    "linux": [linux, "log.csv"],
    "windows": [wine, exe, "log.csv"],
    "linux start": [linux, "start.csv"],
    "windows start": [wine, exe, "start.csv"],
}
if windows_floor:
    commands["linux floor"] = [os.path.join(bin_dir, "io_floor"), "raw", "log.csv", "floor.csv",
                               str(len(linux_bytes))]
    commands["windows floor"] = [wine, windows_floor, "raw", "log.csv", "floor.csv",
                                 str(len(windows_bytes))]
if windows_start:
    commands["windows empty"] = [wine, windows_start]
del linux_bytes, windows_bytes
names = list(commands)
times = {name: [] for name in names}
for i in range(int(runs)):
    for name in names[i % len(names):] + names[:i % len(names)]:
        times[name].append(run(commands[name]))
def median(name):
    return statistics.median(times[name])
def ratios(name, base):
    """Each round's time of name over base's, sorted."""
    return sorted(w / l for l, w in zip(times[base], times[name]))
tool = ratios("windows", "linux")
print(f"\nWindows build under Wine, {lines} lines, {runs} rounds: Linux median "
      f"{median('linux'):.3f} s, Windows median {median('windows'):.3f} s, "
      f"{statistics.median(tool):.2f} x the Linux time (from {tool[0]:.2f} to {tool[-1]:.2f}); "
      f"output {'the same bytes, line ends aside' if same else 'DIFFERENT'}")
# What Wine's start adds to a run, beside the rest of the run on each side.
start = median("windows start") - median("linux start")
rest = (median("windows") - median("windows start")) / (median("linux") - median("linux start"))
print(f"    a 3-line log: Windows median {median('windows start'):.3f} s, Linux "
      f"{median('linux start'):.3f} s: Wine's start adds {start:.3f} s, "
      f"{start / median('linux'):.2f} of the Linux run; the rest of the run takes "
      f"{rest:.2f} x the Linux time")
if windows_start:
    # Wine's own: paid before the program's first instruction.
    print(f"    a program that only returns, built the same way: Windows median "
          f"{median('windows empty'):.3f} s, of the 3-line log's {median('windows start'):.3f} s")
with open(figures, "a") as f:
    print("wine", lines, statistics.median(tool), "same" if same else "different", file=f)
    print("winerest", lines, rest, start, file=f)
    if windows_start:
        print("wineempty", lines, median("windows empty"), median("windows start"), file=f)
    if windows_floor:
        floor = ratios("windows floor", "linux floor")
        print(f"    the raw read/write floor: Windows build under Wine median "
              f"{median('windows floor'):.3f} s, Linux {median('linux floor'):.3f} s, "
              f"{statistics.median(floor):.2f} x (from {floor[0]:.2f} to {floor[-1]:.2f})")
        print("winefloor", lines, statistics.median(floor), file=f)
for path in (out, floor_out):
    if os.path.exists(path):
        os.remove(path)
PY
    done
    "$WINESERVER" -k >/dev/null 2>&1 || true
else
    echo
    echo "no Windows build (cmake --workflow --preset windows) or no Wine: Windows not measured"
fi

echo
FIRST="${SIZES%% *}"
for COUNT in "$FIRST" $((FIRST / 10)); do
    "$BIN/make_benchmark_log" "$COUNT" "$WORK/memory.csv"
    /usr/bin/time -v -o "$WORK/time.txt" "$BIN/morlek2queltdataloader" "$WORK/memory.csv" \
        </dev/null >/dev/null 2>&1
    PEAK_KB=$(sed -n 's/^[[:space:]]*Maximum resident set size (kbytes): //p' "$WORK/time.txt")
    echo "peak memory of the tool at $COUNT lines: $PEAK_KB KB"
    echo "peak $COUNT $PEAK_KB" >>"$FIGURES"
done

# The tool's instructions a data line: callgrind counts every instruction of
# the run, start and end included, exactly and alike on a busy machine.
echo
if command -v valgrind >/dev/null; then
    CALLGRIND_LINES=100000
    mkdir "$WORK/callgrind"
    "$BIN/make_benchmark_log" "$CALLGRIND_LINES" "$WORK/callgrind/log.csv"
    valgrind --tool=callgrind --callgrind-out-file="$WORK/callgrind.out" \
        "$BIN/morlek2queltdataloader" "$WORK/callgrind/log.csv" </dev/null >/dev/null 2>&1
    INSTRUCTIONS=$(sed -n 's/^\(summary\|totals\): \([0-9]*\).*/\2/p' "$WORK/callgrind.out" |
        head -1)
    DATA_LINES=$(grep -c -v '^[%#]' "$WORK/callgrind/log.csv")
    PER_LINE=$((INSTRUCTIONS / DATA_LINES))
    echo "instructions of the tool (callgrind) on a $CALLGRIND_LINES-line log: $INSTRUCTIONS," \
        "$PER_LINE a data line ($DATA_LINES data lines; goal: at most 1000)"
    echo "instructions $CALLGRIND_LINES $PER_LINE" >>"$FIGURES"
else
    echo "no valgrind: the instructions a line not measured"
fi

echo
"$BIN/make_benchmark_log" "$FIRST" "$WORK/log.csv"
"$BIN/bench_position_line" "$WORK/log.csv" --benchmark_repetitions=3 \
    --benchmark_report_aggregates_only=true

# Each figure the tool's speed is held to, beside its goal.
echo
python3 - "$FIGURES" <<'PY'
import sys
figures = {}
with open(sys.argv[1]) as f:
    for line in f:
        name, *values = line.split()
        figures.setdefault(name, []).append(values)
def goal(what, measured, wanted, met):
    """One line of the summary; met is True, False, None (not measured) or its own word."""
    verdict = {True: "met", False: "not met", None: "not measured"}.get(met, met)
    print(f"  {what:<42} {measured:<34} goal: {wanted:<18} {verdict}")
print("goals")
# Above this, the fgets+fwrite floor's system time against the read/write
# floor's says the floor itself was slowed; below the margin in seconds, a
# small log's times are too short to tell.
FLOOR_SYSTEM_SLOWED = 1.5
FLOOR_SYSTEM_MARGIN = 0.05
for lines, ratio in figures.get("floor", []):
    system, raw_system = next(v[1:] for v in figures["floorsystem"] if v[0] == lines)
    slowed = (float(system) > FLOOR_SYSTEM_SLOWED * float(raw_system) and
              float(system) - float(raw_system) > FLOOR_SYSTEM_MARGIN)
    met = "met" if float(ratio) <= 1.5 else "not met"
    goal(f"fgets+fwrite floor, {lines} lines", f"{float(ratio):.2f} x its time",
         "at most 1.5 x", f"{met}, THE FLOOR WAS SLOWED" if slowed else met)
    goal(f"  the floor's system time, {lines} lines",
         f"{float(system):.3f} s, read/write {float(raw_system):.3f} s",
         f"within {FLOOR_SYSTEM_SLOWED} x", "FLOOR SLOWED" if slowed else "alike")
    # Beside it, the floor that puts its output on the disk as the tool does.
    for durable, durability in (v[1:] for v in figures.get("durable", []) if v[0] == lines):
        goal(f"  durable floor, {lines} lines",
             f"{float(durable):.2f} x, itself {float(durability):.2f} x the floor", "none, shown",
             "reported")
for lines, ratio in figures.get("reference", []):
    goal(f"reference build, {lines} lines", f"{float(ratio):.1f} times as fast",
         "at least 25 times", float(ratio) >= 25)
for lines, ratio, same in figures.get("wine", []):
    goal(f"Windows build under Wine, {lines} lines",
         f"{float(ratio):.2f} x the Linux time" + ("" if same == "same" else ", OTHER BYTES"),
         "at most 1.2 x", float(ratio) <= 1.2 and same == "same")
    # What is Wine's own at the same size.
    for rest, start in (v[1:] for v in figures.get("winerest", []) if v[0] == lines):
        goal(f"  less Wine's start, {lines} lines",
             f"{float(rest):.2f} x, the start {float(start):.3f} s", "none, shown", "reported")
    for empty, start in (v[1:] for v in figures.get("wineempty", []) if v[0] == lines):
        goal(f"  Wine's own start, {lines} lines",
             f"{float(empty):.3f} s of the 3-line {float(start):.3f} s", "none, shown",
             "reported")
    for floor in (v[1] for v in figures.get("winefloor", []) if v[0] == lines):
        goal(f"  Wine's raw floor, {lines} lines", f"{float(floor):.2f} x the Linux floor",
             "none, shown", "reported")
if "wine" not in figures:
    goal("Windows build under Wine", "no Windows build or no Wine", "at most 1.2 x", None)
for lines, per_line in figures.get("instructions", []):
    goal(f"instructions a data line, {lines} lines", f"{per_line} (callgrind)", "at most 1000",
         int(per_line) <= 1000)
if "instructions" not in figures:
    goal("instructions a data line", "no valgrind", "at most 1000", None)
# Flat: the peak at ten times the lines at most 10 % above the smaller one's.
(big, big_kb), (small, small_kb) = figures["peak"]
goal(f"peak memory, {big} against {small} lines", f"{big_kb} KB against {small_kb} KB",
     "at most 10 % more", int(big_kb) <= int(small_kb) * 1.1)
evicted = dict(figures["evicted"])
for lines, name, cold, warm in figures["cold"]:
    goal(f"cold cache, {name}, {lines} lines", f"{float(cold):.3f} s, warm {float(warm):.3f} s",
         "none, shown", "reported" if evicted[lines] == "yes" else "NOT COLD")
PY
