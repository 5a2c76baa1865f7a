#!/usr/bin/env python3
"""The command line on long inputs, beside ffmpeg and libavcodec alone.

Writes COUNT BMP pictures (350 x 262 colour and 384 x 288 8-bit grey, made
once from the presets with a small change per frame) with every compressor:

  ours      aviwriter -c CODE -o out.avi 00000.bmp 00001.bmp ...
  ffmpeg    ffmpeg -framerate 25 -i %05d.bmp with the same codec settings,
            threads as ffmpeg picks them
  alone-1   libavcodec alone on the same pictures, one thread
  alone-N   the same with libavcodec's own thread count (ffmpeg's default)
  plain     (uncompressed only) a plain write of the same bytes

Every run is a whole process, timed by the wall clock from start to exit
(CPU time beside it). The variants of a row run in a new random order in
each repetition, so a busy moment of the shared machine does not fall on one
side only. The table gives each variant's median, and each ratio as the
median over the repetitions of ours over the baseline run in the same
repetition. ours, alone-N and plain sync their file before they end; ffmpeg
does not. --also NAME=PATH adds another aviwriter build as a variant, run and
compared the same way.

  bench/command_line_bench.py --build build/bench [--count 2000]
      [--repetitions 5] [--compressors FFV1,H264] [--sizes grey]
      [--also ours+patch=/path/to/aviwriter]
"""

import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

# Per compressor: the ffmpeg options that give the library's settings at the
# command line's defaults (quality 75: quantiser 4, crf 17.5; a key frame
# every 25 frames; no B-frames).
FFMPEG_SETTINGS = {
    "DIB": ["-c:v", "rawvideo", "-pix_fmt", "bgr24"],
    "MJPG": ["-c:v", "mjpeg", "-pix_fmt", "yuvj420p", "-q:v", "4"],
    "FFV1": ["-c:v", "ffv1", "-pix_fmt", "bgr0"],
    "HFYU": ["-c:v", "huffyuv", "-pix_fmt", "rgb24"],
    "ULRG": ["-c:v", "utvideo", "-pix_fmt", "gbrp"],
    "H264": ["-c:v", "libx264", "-pix_fmt", "yuv420p", "-crf", "17.5", "-bf", "0", "-g", "25",
             "-keyint_min", "25"],
    "XVID": ["-c:v", "mpeg4", "-pix_fmt", "yuv420p", "-q:v", "4", "-bf", "0", "-g", "25",
             "-vtag", "XVID"],
    "CRAM": ["-c:v", "msvideo1", "-g", "25", "-keyint_min", "24"],
    "cvid": ["-c:v", "cinepak", "-max_strips", "1"],
}
# Cinepak spends a fifth of a second on a frame: a shorter run keeps the
# whole table within reach, and the ratios do not depend on the length.
SLOW_COUNT = {"cvid": 100}
SIZES = {"colour": (350, 262), "grey": (384, 288)}


def run_timed(command, output):
    """Runs command; returns (wall seconds, cpu seconds). Removes output."""
    start = time.perf_counter()
    process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE)
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.perf_counter() - start
    process.returncode = os.waitstatus_to_exitcode(status)
    error = process.stderr.read().decode(errors="replace")
    process.stderr.close()
    if process.returncode != 0:
        sys.exit(f"failed ({process.returncode}): {' '.join(command[:6])} ...\n{error}")
    if os.path.exists(output):
        os.remove(output)
    return wall, usage.ru_utime + usage.ru_stime


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True, help="a build folder with the benchmarks")
    parser.add_argument("--frames", default=os.path.join(tempfile.gettempdir(),
                                                         "aviwriter-bench-frames"))
    parser.add_argument("--count", type=int, default=2000)
    parser.add_argument("--repetitions", type=int, default=5)
    parser.add_argument("--compressors", default="")
    parser.add_argument("--sizes", default="colour,grey")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--also", action="append", default=[], metavar="NAME=PATH")
    args = parser.parse_args()

    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    aviwriter = os.path.join(args.build, "app", "aviwriter")
    tool = os.path.join(args.build, "bench", "command_line_bench_tool")
    listed = subprocess.run([aviwriter, "--list-compressors"], check=True, capture_output=True,
                            text=True).stdout.splitlines()
    codes = [line.split()[0] for line in listed]
    names = {line.split()[0]: line[6:34].strip() for line in listed}
    if args.compressors:
        codes = [c for c in codes if c in args.compressors.split(",")]

    stamp = os.path.join(args.frames, f"made-{args.count}")
    if not os.path.exists(stamp):
        shutil.rmtree(args.frames, ignore_errors=True)
        subprocess.run([tool, "generate", os.path.join(root, "resources", "presets"), args.frames,
                        str(args.count)], check=True)
        open(stamp, "w").close()

    work = tempfile.mkdtemp(prefix="aviwriter-bench-")
    random.seed(args.seed)
    rows = []
    try:
        for code in codes:
            for size in args.sizes.split(","):
                folder = os.path.join(args.frames, size)
                count = min(args.count, SLOW_COUNT.get(code, args.count))
                pictures = [os.path.join(folder, f"{i:05d}.bmp") for i in range(count)]
                out = os.path.join(work, "out")
                variants = {
                    "ours": [aviwriter, "-c", code, "-o", out] + pictures,
                    **{name: [path, "-c", code, "-o", out] + pictures
                       for name, path in (also.split("=", 1) for also in args.also)},
                    "ffmpeg": ["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-framerate",
                               "25", "-start_number", "0", "-i", os.path.join(folder, "%05d.bmp"),
                               "-frames:v", str(count)] + FFMPEG_SETTINGS[code] + ["-f", "avi",
                                                                                    out],
                }
                if code == "DIB":
                    variants["plain"] = [tool, "encode", code, "0", folder, str(count), out]
                else:
                    variants["alone-1"] = [tool, "encode", code, "1", folder, str(count), out]
                    variants["alone-N"] = [tool, "encode", code, "0", folder, str(count), out]
                width, height = SIZES[size]
                refusal = subprocess.run([aviwriter, "-c", code, "-o", out, pictures[0]],
                                         capture_output=True, text=True)
                if refusal.returncode == 2:
                    rows.append((code, size, count, None, refusal.stderr.strip()))
                    continue
                times = {name: [] for name in variants}
                for _ in range(args.repetitions):
                    order = list(variants)
                    random.shuffle(order)
                    for name in order:
                        times[name].append(run_timed(variants[name], out))
                rows.append((code, size, count, times, None))
                print(f"{code:5} {size:6} " + "  ".join(
                    f"{name} {statistics.median(w for w, _ in t):6.2f}s"
                    for name, t in times.items()), file=sys.stderr, flush=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)

    print(f"\n{args.count} pictures ({', '.join(f'{s} {w}x{h}' for s, (w, h) in SIZES.items())}),"
          f" {args.repetitions} repetitions; median wall-clock seconds (CPU seconds)")
    extra = [name.split("=", 1)[0] for name in args.also]
    print(f"{'compressor':27} {'size':6} {'frames':>6} {'ours':>14} {'ffmpeg':>14} "
          f"{'alone-1/plain':>14} {'alone-N':>14} | {'w/aN':>5} {'c/aN':>5} {'w/a1':>5} "
          f"{'w/ff':>5} {'c/ff':>5}" + "".join(f" | {name}: w/aN w/ff w/ours" for name in extra))
    for code, size, count, times, refusal in rows:
        label = f"{names[code][:27]:27} {size:6} {count:6}"
        if times is None:
            print(f"{label}  {refusal}")
            continue

        def cell(name):
            if name not in times:
                return ""
            wall = statistics.median(w for w, _ in times[name])
            cpu = statistics.median(c for _, c in times[name])
            return f"{wall:6.2f} ({cpu:5.2f})"

        def ratio(variant, baseline, index):
            """Median over the repetitions of variant / baseline in the same one."""
            return statistics.median(v[index] / b[index]
                                     for v, b in zip(times[variant], times[baseline]))

        single = "plain" if "plain" in times else "alone-1"
        threaded = "plain" if "plain" in times else "alone-N"
        line = (f"{label} {cell('ours'):>14} {cell('ffmpeg'):>14} {cell(single):>14} "
                f"{cell('alone-N'):>14} | {ratio('ours', threaded, 0):5.2f} "
                f"{ratio('ours', threaded, 1):5.2f} {ratio('ours', single, 0):5.2f} "
                f"{ratio('ours', 'ffmpeg', 0):5.2f} {ratio('ours', 'ffmpeg', 1):5.2f}")
        for name in extra:
            line += (f" | {ratio(name, threaded, 0):5.2f} {ratio(name, 'ffmpeg', 0):5.2f} "
                     f"{ratio(name, 'ours', 0):5.2f}")
        print(line)
    print("ratios of ours over a baseline run in the same repetition (median over them; below 1:"
          " ours is faster). w: wall-clock, c: CPU time; aN: alone-N, a1: alone-1, ff: ffmpeg;"
          " uncompressed: the plain write for both alone columns")


if __name__ == "__main__":
    main()
