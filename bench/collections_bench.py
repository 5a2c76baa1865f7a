#!/usr/bin/env python3
"""The command line on picture collections, beside the ffmpeg command line.

Makes COUNT PNG pictures of 1280 x 720 (ffmpeg's testsrc2) and COUNT JPEG
pictures of 1280 x 720 (its mandelbrot), once, and writes each collection
with Full Frames, Motion JPEG, FFV1, HuffYUV and H.264:

  pattern   aviwriter -c CODE -o out.avi DIR/f%05d.png
  list      aviwriter -c CODE -o out.avi --list DIR.txt   (one name a line)
  folder    aviwriter -c CODE -o out.avi DIR
  args      aviwriter -c CODE -o out.avi DIR/f00000.png ... (the names given)
  before    --before PATH: another build given the names as arguments
  ffmpeg    ffmpeg -framerate 25 -i DIR/f%05d.png with the matched settings
            of bench/command_line_bench.py

Each run is a whole process, started by GNU time (/usr/bin/time): wall
clock, CPU time (user + system) and peak resident memory of the process. The variants of a row run in a new random
order in each repetition; the table gives medians, and each ratio as the
median over the repetitions of the variant over ffmpeg in the same one.

--names N checks instead that names cost little: N names (symbolic links to one
small picture) through --list - beside 1,000, peak memory of each.

  bench/collections_bench.py --build build/bench [--count 3000] [--repetitions 5]
      [--compressors DIB,MJPG] [--kinds png,jpeg] [--inputs pattern,list]
      [--before /path/to/aviwriter]
  bench/collections_bench.py --build build/bench --names 100000
"""

import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench_runs import run_measured  # noqa: E402
from command_line_bench import FFMPEG_SETTINGS  # noqa: E402  the matched settings

CODES = ["DIB", "MJPG", "FFV1", "HFYU", "H264"]
SOURCES = {
    "png": ("testsrc2=size=1280x720:rate=25", "png", []),
    "jpeg": ("mandelbrot=size=1280x720:rate=25", "jpg", ["-q:v", "3"]),
}


def make_collection(root, kind, count):
    """The pictures, made once per kind and count: DIR/f00000.EXT ..."""
    source, suffix, options = SOURCES[kind]
    folder = os.path.join(root, f"{kind}-{count}")
    stamp = folder + ".made"
    if not os.path.exists(stamp):
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i", source,
                        "-frames:v", str(count), "-start_number", "0"] + options +
                       [os.path.join(folder, f"f%05d.{suffix}")], check=True)
        open(stamp, "w").close()
    names = [os.path.join(folder, f"f{i:05d}.{suffix}") for i in range(count)]
    with open(folder + ".txt", "w") as listing:
        listing.writelines(name + "\n" for name in names)
    return folder, suffix, names


def collections(args, aviwriter):
    inputs = args.inputs.split(",")
    rows = []
    work = tempfile.mkdtemp(prefix="aviwriter-collections-")
    out = os.path.join(work, "out.avi")
    try:
        for kind in args.kinds.split(","):
            folder, suffix, names = make_collection(args.pictures, kind, args.count)
            pattern = os.path.join(folder, f"f%05d.{suffix}")
            given = {"pattern": [pattern], "list": ["--list", folder + ".txt"],
                     "folder": [folder], "args": names}
            for code in args.compressors.split(","):
                variants = {name: [aviwriter, "--quiet", "-c", code, "-o", out] + given[name]
                            for name in inputs}
                if args.before:
                    variants["before"] = [args.before, "--quiet", "-c", code, "-o", out] + names
                variants["ffmpeg"] = (["ffmpeg", "-nostdin", "-loglevel", "error", "-y",
                                       "-framerate", "25", "-i", pattern] +
                                      FFMPEG_SETTINGS[code] + ["-f", "avi", out])
                runs = {name: [] for name in variants}
                for _ in range(args.repetitions):
                    order = list(variants)
                    random.shuffle(order)
                    for name in order:
                        runs[name].append(run_measured(variants[name], out))
                rows.append((kind, code, runs))
                print(f"{kind:4} {code:5} " + "  ".join(
                    f"{name} {statistics.median(r[0] for r in runs[name]):6.2f}s"
                    for name in variants), file=sys.stderr, flush=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)

    print(f"\n{args.count} pictures of 1280 x 720 a row, {args.repetitions} repetitions: median "
          "wall s / CPU s / peak MB; ratios over ffmpeg in the same repetition (median)")
    for kind, code, runs in rows:
        def median(name, index):
            return statistics.median(r[index] for r in runs[name])

        def ratio(name, index):
            return statistics.median(v[index] / f[index]
                                     for v, f in zip(runs[name], runs["ffmpeg"]))
        print(f"{kind:4} {code:5}  ffmpeg {median('ffmpeg', 0):6.2f} / {median('ffmpeg', 1):6.2f}"
              f" / {median('ffmpeg', 2):5.0f}")
        for name in runs:
            if name != "ffmpeg":
                print(f"{'':11} {name:7} {median(name, 0):6.2f} / {median(name, 1):6.2f} / "
                      f"{median(name, 2):5.0f}   wall x{ratio(name, 0):4.2f}  CPU "
                      f"x{ratio(name, 1):4.2f}  memory x{ratio(name, 2):4.2f}")


def names_check(args, aviwriter):
    """Peak memory of N names through --list - beside 1,000 of them."""
    work = tempfile.mkdtemp(prefix="aviwriter-names-")
    try:
        picture = os.path.join(work, "p.bmp")
        subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                        "testsrc2=size=16x16", "-frames:v", "1", picture], check=True)
        folder = os.path.join(work, "names")
        os.makedirs(folder)
        names = []
        for i in range(args.names):
            name = os.path.join(folder, f"f{i:06d}.bmp")
            os.symlink(picture, name)
            names.append(name)
        out = os.path.join(work, "out.avi")
        print(f"names through --list -, 16 x 16 BMP pictures, Full Frames; median of "
              f"{args.repetitions}: wall s / CPU s / peak MB")
        peaks = {}
        for count in (1000, args.names):
            listing = "".join(name + "\n" for name in names[:count]).encode()
            runs = [run_measured([aviwriter, "--quiet", "-o", out, "--list", "-"], out, listing)
                    for _ in range(args.repetitions)]
            peaks[count] = statistics.median(r[2] for r in runs)
            print(f"{count:7} names  {statistics.median(r[0] for r in runs):6.2f} / "
                  f"{statistics.median(r[1] for r in runs):6.2f} / {peaks[count]:6.1f}")
        print(f"peak of {args.names} over 1000: x{peaks[args.names] / peaks[1000]:.3f}")
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True, help="a build folder with app/aviwriter")
    parser.add_argument("--pictures", default=os.path.join(tempfile.gettempdir(),
                                                           "aviwriter-collections"))
    parser.add_argument("--count", type=int, default=3000)
    parser.add_argument("--repetitions", type=int, default=5)
    parser.add_argument("--compressors", default=",".join(CODES))
    parser.add_argument("--kinds", default="png,jpeg")
    parser.add_argument("--inputs", default="pattern,list,folder")
    parser.add_argument("--before", help="another aviwriter, given the names as arguments")
    parser.add_argument("--names", type=int, help="check memory with this many names instead")
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    random.seed(args.seed)
    aviwriter = os.path.join(args.build, "app", "aviwriter")
    if args.names:
        names_check(args, aviwriter)
    else:
        collections(args, aviwriter)


if __name__ == "__main__":
    main()
