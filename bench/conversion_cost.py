#!/usr/bin/env python3
"""What a change of the frame conversion costs in a whole write.

Writes the same colour pictures (testsrc2, BMP) with two aviwriter builds,
per compressor and frame size, alternating in a new random order in every
repetition, and prints the median CPU time (user + system) and wall time of
each whole process and the median of the paired ratios new / old. CPU time
is the main figure: the machine is shared, and the other processes' load
shows in the wall time.

  bench/conversion_cost.py --new build/release/app/aviwriter --old /path/to/aviwriter
      [--compressors MJPG,H264,XVID] [--repetitions 5]
"""

import argparse
import os
import random
import statistics
import subprocess
import sys
import tempfile
import time

SIZES = {"384x288": 200, "1920x1080": 30}  # frame size: pictures


def timed(command):
    start = time.perf_counter()
    process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE)
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.perf_counter() - start
    error = process.stderr.read().decode(errors="replace")
    process.stderr.close()
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"failed: {' '.join(command[:5])} ...\n{error}")
    return usage.ru_utime + usage.ru_stime, wall


def pictures(work, size, count):
    folder = os.path.join(work, size)
    if not os.path.exists(os.path.join(folder, f"f{count:04d}.bmp")):
        os.makedirs(folder, exist_ok=True)
        subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                        f"testsrc2=s={size}:r=25", "-frames:v", str(count), "-pix_fmt", "bgr24",
                        os.path.join(folder, "f%04d.bmp")], check=True)
    return [os.path.join(folder, f"f{i:04d}.bmp") for i in range(1, count + 1)]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--new", required=True)
    parser.add_argument("--old", required=True)
    parser.add_argument("--compressors", default="MJPG,H264,XVID,CRAM,cvid")
    parser.add_argument("--repetitions", type=int, default=5)
    parser.add_argument("--work", default=os.path.join(tempfile.gettempdir(),
                                                       "aviwriter-conversion-cost"))
    args = parser.parse_args()
    random.seed(1)
    out = os.path.join(args.work, "out.avi")
    print(f"{'codec':5} {'size':9} {'frames':>6} {'old cpu':>8} {'new cpu':>8} {'cpu new/old':>11}"
          f" {'old wall':>8} {'new wall':>8} {'wall new/old':>12}")
    for code in args.compressors.split(","):
        for size, count in SIZES.items():
            # Cinepak spends about a second on a large frame.
            files = pictures(args.work, size, count if code != "cvid" else min(count, 40))
            runs = {"old": [], "new": []}
            for _ in range(args.repetitions):
                order = ["old", "new"]
                random.shuffle(order)
                for name in order:
                    runs[name].append(timed([getattr(args, name), "-c", code, "-o", out] + files))
            cpu = [n[0] / o[0] for n, o in zip(runs["new"], runs["old"])]
            wall = [n[1] / o[1] for n, o in zip(runs["new"], runs["old"])]
            med = {name: (statistics.median(r[0] for r in runs[name]),
                          statistics.median(r[1] for r in runs[name])) for name in runs}
            print(f"{code:5} {size:9} {len(files):6d} {med['old'][0]:8.2f} {med['new'][0]:8.2f}"
                  f" {statistics.median(cpu):11.3f} {med['old'][1]:8.2f} {med['new'][1]:8.2f}"
                  f" {statistics.median(wall):12.3f}", flush=True)
    os.remove(out)


if __name__ == "__main__":
    main()
