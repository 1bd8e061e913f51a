"""The state every timed run of the benchmarks starts from, and the run timed.

A program that leaves dirty pages in the page cache, or blocks freed in the
file system's running journal transaction, hands their writing to whichever
program next asks for its own data on the disk: the tool's fsync would pay
for a floor's output, and the floor, which never asks, for nothing. So each
run starts after a sync, which writes out the dirty data of every file and
commits the journal, and a pause for the device to fall quiet.
"""
import os
import subprocess
import time


def dirty_mb():
    """The page cache's dirty data in MB (/proc/meminfo), None where there is none to read."""
    try:
        with open("/proc/meminfo") as f:
            for line in f:
                if line.startswith("Dirty:"):
                    return int(line.split()[1]) / 1024
    except OSError:
        pass
    return None


def settle():
    """Writes out what is dirty, pauses M2Q_BENCH_SETTLE seconds; returns dirty_mb() then."""
    os.sync()
    time.sleep(float(os.environ.get("M2Q_BENCH_SETTLE", "0.5")))
    return dirty_mb()


def timed_run(command):
    """Runs command with no input or output; returns its wall, user and system time in seconds.

    Exits the benchmark when the command fails: its figures would be of something else.
    """
    start = time.perf_counter()
    child = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - start
    if status != 0:
        raise SystemExit(f"FAILED: {command[0]} exited with status {status}")
    return wall, usage.ru_utime, usage.ru_stime
