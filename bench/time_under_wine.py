#!/usr/bin/env python3
# Times builds of the tool on one log in rounds that take turns at the order,
# Windows builds under Wine beside Linux ones, and counts what a Windows run
# costs the Wine server too: the server does part of a Windows program's
# work (its start, every call on a handle it serves, such as the null
# device) in a process of its own, whose processor time a run's own figures
# leave out.
#   WINEPREFIX=PREFIX bench/time_under_wine.py LOG ROUNDS NAME=PROGRAM...
# A PROGRAM ending in .exe runs under Wine. Start the prefix's server first
# (wineserver -p): the server's time is read from /proc between runs.
# Prints, for each build, the median and range of its wall time and of its
# own processor time (user + system), and the mean processor time of the
# server a run.
import os, statistics, subprocess, sys, time

WINE = "/usr/lib/wine/wine64"
TICKS = os.sysconf("SC_CLK_TCK")


def find_server():
    """The pid of the Wine server of WINEPREFIX, or None."""
    prefix = os.stat(os.environ["WINEPREFIX"])
    tag = "server-%x-%x" % (prefix.st_dev, prefix.st_ino)
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                command = f.read()
            cwd = os.readlink(f"/proc/{pid}/cwd")
        except OSError:
            continue
        if b"wineserver" in command.split(b"\0")[0] and cwd.endswith(tag):
            return pid
    return None


def server_seconds(pid):
    if pid is None:
        return 0.0
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


log = os.path.abspath(sys.argv[1])
rounds = int(sys.argv[2])
builds = [arg.split("=", 1) for arg in sys.argv[3:]]
work = os.path.dirname(log)
out = os.path.splitext(log)[0] + "_queltdataloader.csv"
server = find_server()
if server is None:
    print("no Wine server runs for WINEPREFIX: its time is not counted", file=sys.stderr)
runs = {name: [] for name, _ in builds}
for i in range(rounds):
    for name, program in builds[i % len(builds):] + builds[:i % len(builds)]:
        if os.path.exists(out):
            os.remove(out)
        command = ([WINE] if program.endswith(".exe") else []) + [program,
                                                                   os.path.basename(log)]
        before = server_seconds(server)
        start = time.perf_counter()
        child = subprocess.Popen(command, cwd=work, stdin=subprocess.DEVNULL,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(child.pid, 0)
        wall = time.perf_counter() - start
        if status != 0:
            sys.exit(f"{name} failed: {command}")
        runs[name].append((wall, usage.ru_utime + usage.ru_stime,
                           server_seconds(server) - before))
if os.path.exists(out):
    os.remove(out)


def spread(values):
    values = sorted(values)
    return f"{statistics.median(values):.4f} s ({values[0]:.4f} to {values[-1]:.4f})"


print(f"{os.path.basename(log)}, {rounds} rounds")
for name, _ in builds:
    walls, cpus, servers = zip(*runs[name])
    print(f"{name:>12}: wall {spread(walls)}, processor {spread(cpus)}, "
          f"server {statistics.mean(servers):.4f} s a run; processor and server "
          f"{statistics.mean(cpus) + statistics.mean(servers):.4f} s a run (means)")
