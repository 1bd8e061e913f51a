#!/usr/bin/env python3
"""Writes the sample navigation log, examples/navigation_log.csv.

Twenty seconds of a survey leg at 20 Hz in the Bay of Brest: the GNSS
position is refreshed at 5 Hz, so each position repeats over four lines; the
DVL loses bottom lock for three seconds in the middle, where lines carry 9
numbers instead of 11. Comment lines, a stray column header and an
end-of-data line with lines after it complete the picture. Fixed seed: the
file comes out the same on every run.

Usage: make_sample_log.py [--lines N] [OUTPUT]
  Without OUTPUT the log goes to standard output; the shipped sample is
  `make_sample_log.py examples/navigation_log.csv`. --lines gives a longer
  log of the same kind (400 data lines by default), e.g. for timing.
"""
import argparse
import math
import random
import sys

RATE_HZ = 20
GNSS_EVERY = 4                 # lines per GNSS fix (5 Hz)
LINES = 400
DVL_LOST = range(180, 240)     # lines without DVL readings
EARTH_RADIUS = 6371000.0
LAT0, LON0 = 48.35820000, -4.55530000


def main():
    parser = argparse.ArgumentParser(description="Writes a sample navigation log.")
    parser.add_argument("--lines", type=int, default=LINES,
                        help="data lines before the end (default %(default)s)")
    parser.add_argument("output", nargs="?", metavar="OUTPUT",
                        help="file to write, replaced if it exists (default: standard output;"
                             " the shipped sample is examples/navigation_log.csv)")
    args = parser.parse_args()
    rnd = random.Random(20261222)
    out = [
        "% Navigation log, survey leg 3, Bay of Brest\n",
        "% 20 Hz; GNSS at 5 Hz; DVL forward and starboard in m/s\n",
        "# lat;lon;x_gnss;y_gnss;estim_heading;acc_heading;u1;u2;sog;dvl_forward;dvl_starboard\n",
        "lat;lon;x_gnss;y_gnss;estim_heading;acc_heading;u1;u2;sog;dvl_forward;dvl_starboard\n",
    ]
    x = y = 0.0
    heading = math.radians(35.0)
    speed = 1.2
    gx = gy = 0.0
    for i in range(args.lines):
        t = i / RATE_HZ
        if i == 100:
            out.append("// turning to the second track\n")
        if i == DVL_LOST.start:
            out.append("# DVL bottom lock lost\n")
        if i == DVL_LOST.stop:
            out.append("# DVL bottom lock regained\n")
        # A slow turn after five seconds, then a straight track again.
        if 100 <= i < 160:
            heading += math.radians(1.5)
        speed = 1.2 + 0.05 * math.sin(0.7 * t)
        x += speed * math.sin(heading) / RATE_HZ
        y += speed * math.cos(heading) / RATE_HZ
        if i % GNSS_EVERY == 0:
            gx = x + rnd.gauss(0.0, 0.8)
            gy = y + rnd.gauss(0.0, 0.8)
        lat = LAT0 + math.degrees(gy / EARTH_RADIUS)
        lon = LON0 + math.degrees(gx / (EARTH_RADIUS * math.cos(math.radians(LAT0))))
        estim = heading + rnd.gauss(0.0, 0.01)
        acc_heading = 0.04 + 0.01 * rnd.random()
        u1 = 0.6 + (0.2 if 100 <= i < 160 else 0.0) + rnd.gauss(0.0, 0.01)
        u2 = 0.6 - (0.2 if 100 <= i < 160 else 0.0) + rnd.gauss(0.0, 0.01)
        sog = speed + rnd.gauss(0.0, 0.03)
        fields = [
            "%.8f" % lat, "%.8f" % lon, "%.3f" % gx, "%.3f" % gy,
            "%.4f" % estim, "%.4f" % acc_heading, "%.3f" % u1, "%.3f" % u2,
            "%.3f" % sog,
        ]
        if i not in DVL_LOST:
            fields.append("%.4f" % (speed + rnd.gauss(0.0, 0.02)))
            fields.append("%.4f" % rnd.gauss(0.05, 0.02))
        out.append(";".join(fields) + "\n")
    out.append("$ end of survey leg\n")
    out.append("% recovery, not to be converted\n")
    out.append("48.35900000;-4.55400000;100.000;90.000;0.0000;0.0500;0.000;0.000;0.000;0.0000;0.0000\n")
    out.append("48.35900000;-4.55400000;100.000;90.000;0.0000;0.0500;0.000;0.000;0.000;0.0000;0.0000\n")
    # LF line ends on every system, to a file and to standard output alike.
    data = "".join(out).encode("ascii")
    if args.output is None:
        sys.stdout.buffer.write(data)
    else:
        with open(args.output, "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
