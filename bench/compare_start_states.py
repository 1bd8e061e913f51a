#!/usr/bin/env python3
"""Times the tool and the floors from each of three starting states, in turns.

  bench/compare_start_states.py BIN_DIR LOG ROUNDS [STATE...] [--reference]

BIN_DIR holds the Release build's programs (build/bench/bin after
bench/run_benchmark.sh). The outputs are written beside LOG. The states:
  as-left    the outputs of the run before removed just before, nothing else:
             its dirty pages and the journal as that run left them
  settled    the same, then a sync and a pause (M2Q_BENCH_SETTLE seconds, 0.5
             unless set): how bench/run_benchmark.sh starts every run
  replacing  the last run's output kept and put on the disk (sync, pause): the
             tool renames its new output over it, the floors truncate it, so
             each frees the old output's blocks as it runs
All states by default. For each program the wall, user and system time, and
what the log's disk did during the run (/sys/dev/block/*/stat): the MB it
wrote and the MB it discarded (freed blocks told to the device, on a file
system mounted with discard). With --reference the reference build takes its
turns too, for the dirty data and the journal it leaves to the next run.
"""
import os
import statistics
import subprocess
import sys

from start_state import dirty_mb, settle, timed_run

STATES = ("as-left", "settled", "replacing")


def device_stat_path(path):
    """The stat file of the block device that holds path, None if there is none."""
    st = os.stat(path)
    stat = f"/sys/dev/block/{os.major(st.st_dev)}:{os.minor(st.st_dev)}/stat"
    return stat if os.path.exists(stat) else None


def read_device(stat):
    """Sectors written and sectors discarded so far (0 where the kernel counts no discards)."""
    if stat is None:
        return 0, 0
    with open(stat) as f:
        fields = [int(x) for x in f.read().split()]
    return fields[6], fields[13] if len(fields) > 13 else 0


def spread(values, digits=3):
    """The median and the range of values."""
    v = sorted(values)
    return f"{statistics.median(v):.{digits}f} ({v[0]:.{digits}f} to {v[-1]:.{digits}f})"


def main():
    args = [a for a in sys.argv[1:] if a != "--reference"]
    if len(args) < 3 or any(s not in STATES for s in args[3:]):
        print(__doc__, file=sys.stderr)
        return 2
    bin_dir, log, rounds = args[0], os.path.abspath(args[1]), int(args[2])
    states = args[3:] or list(STATES)
    work = os.path.dirname(log)
    out = os.path.splitext(log)[0] + "_queltdataloader.csv"
    floor_out = os.path.join(work, "floor.csv")
    tool = os.path.join(bin_dir, "morlek2queltdataloader")
    floor = os.path.join(bin_dir, "io_floor")
    subprocess.run([tool, log], check=True, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    cb_out = os.path.getsize(out)
    with open(log, "rb") as f:
        cb_per_line = str(max(1, round(cb_out / sum(1 for _ in f))))
    commands = {"tool": [tool, log]}
    if "--reference" in sys.argv[1:]:
        commands["reference"] = [os.path.join(bin_dir, "morlek2queltdataloader_reference"), log]
    commands["fgets+fwrite"] = [floor, "lines", log, floor_out, cb_per_line]
    commands["durable floor"] = [floor, "durable", log, floor_out, cb_per_line]
    commands["read/write"] = [floor, "raw", log, floor_out, str(cb_out)]
    stat = device_stat_path(log)
    sector = 512 / 1e6
    for state in states:
        names = list(commands)
        runs = {name: [] for name in names}
        for path in (out, floor_out):
            if os.path.exists(path):
                os.remove(path)
        for i in range(rounds):
            for name in names[i % len(names):] + names[:i % len(names)]:
                if state != "replacing":
                    for path in (out, floor_out):
                        if os.path.exists(path):
                            os.remove(path)
                dirty = settle() if state != "as-left" else dirty_mb()
                written, discarded = read_device(stat)
                wall, user, system = timed_run(commands[name])
                written_after, discarded_after = read_device(stat)
                runs[name].append((wall, user, system, dirty or 0,
                                   (written_after - written) * sector,
                                   (discarded_after - discarded) * sector))
        print(f"\n{state}: {rounds} rounds, medians (ranges); MB the disk wrote and discarded "
              f"during the run, dirty MB in the page cache at its start (anyone's)")
        for name in names:
            columns = list(zip(*runs[name]))
            print(f"{name:>13}: wall {spread(columns[0])} s, user {spread(columns[1])}, "
                  f"system {spread(columns[2])}; written {spread(columns[4], 0)}, "
                  f"discarded {spread(columns[5], 0)}, dirty {spread(columns[3], 0)}")
        for name, label in (("fgets+fwrite", "fgets+fwrite floor's"),
                            ("durable floor", "durable floor's")):
            r = sorted(t[0] / f[0] for t, f in zip(runs["tool"], runs[name]))
            print(f"    the tool takes {statistics.median(r):.2f} x the {label} time "
                  f"(from {r[0]:.2f} to {r[-1]:.2f})")
    for path in (out, floor_out):
        if os.path.exists(path):
            os.remove(path)
    return 0


if __name__ == "__main__":
    sys.exit(main())
