#!/usr/bin/env python3
"""The command line on BMP, PNG and JPEG inputs at three frame sizes, on all
cores and on a few, beside the ffmpeg command line at matched settings.

The pictures are those of bench/command_line_bench.py: the presets enlarged
with a fine grain to 1280 x 720 (500 pictures), 1920 x 1080 (300) and
3840 x 2160 (100), colour (24 bits) and grey (8 bits), made once as BMP and
again as PNG and as JPEG (quality 90; grey pictures as one-channel files).
For every core count, input format, compressor that takes the size, size
and kind, a row of variants, each a whole process given the same numbered
pattern (DIR/%05d.EXT):

  ours         aviwriter -c CODE -o out.avi DIR/%05d.EXT
  NAME         the same with another aviwriter build (--also NAME=PATH),
               such as the one before a change
  ffmpeg       ffmpeg -framerate 25 -i DIR/%05d.EXT with the settings of
               the compressor (command_line_bench.FFMPEG_SETTINGS)
  ffmpeg+sync  (uncompressed rows, or --sync-rows) the same followed by
               `sync out.avi`, timed as one: ours ends with its file on
               disk, ffmpeg with it in the page cache

On n cores every variant runs under `taskset -c 0-(n-1)`. Each run is
measured by GNU time: wall clock, CPU time (user + system) and peak resident
memory. The variants of a row run in a new random order in every
repetition; a table per core count and input format gives ffmpeg's medians,
and for ours and every --also build its median wall time and its ratios
over ffmpeg (median over the repetitions of the pair run in the same one).
A ratio that misses the goal (wall below 1, CPU at most 1.05, memory at
most 1) carries a '*'; each table ends with how many rows meet each goal.

  bench/frame_path_bench.py --build build/release            # everything, hours
  bench/frame_path_bench.py --build build/release --quick    # a fifth, once
      [--also before=/path/to/aviwriter] [--cores all,2,4] [--formats bmp,png,jpeg]
      [--sizes 1280x720,1920x1080,3840x2160] [--kinds colour,grey]
      [--compressors DIB,MJPG,H264] [--repetitions 3] [--fraction 0.2]
      [--sync-rows DIB,HFYU] [--save rows.jsonl]
  bench/frame_path_bench.py --report rows.jsonl              # the tables again

--save appends every finished row to a file, so that a long run cut short
keeps what it measured; --report prints the tables of such a file.
"""

import argparse
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench_runs import (core_counts, median_of, paired_ratio, paired_runs,  # noqa: E402
                        pinning, run_measured)
from command_line_bench import (FFMPEG_SETTINGS, SIZES, frames_for,  # noqa: E402
                                make_pictures)

FORMATS = {"bmp": "bmp", "png": "png", "jpeg": "jpg"}  # the format's name: its suffix
ENLARGED = ["1280x720", "1920x1080", "3840x2160"]
BASELINES = ("ffmpeg", "ffmpeg+sync")
# The goals over ffmpeg: wall below, CPU and peak memory at most.
GOALS = {0: (1.0, False), 1: (1.05, True), 2: (1.0, True)}


def main():
    args = parse_arguments()
    if args.report:
        with open(args.report) as saved:
            print_tables([json.loads(line) for line in saved if line.strip()])
        return
    paths = {"aviwriter": os.path.join(args.build, "app", "aviwriter"),
             "tool": os.path.join(args.build, "bench", "command_line_bench_tool")}
    compressors = listed_compressors(paths["aviwriter"], args.compressors)
    sizes = [s for s in SIZES if s.group in args.sizes.split(",") and
             s.kind in args.kinds.split(",")]
    counts = {s.name: max(1, round(s.count * args.fraction)) for s in sizes}
    formats = args.formats.split(",")
    make_inputs(args, paths["tool"], sizes, counts, formats)

    random.seed(args.seed)
    print(f"load average at the start: {os.getloadavg()[0]:.1f} on {os.cpu_count()} cores",
          file=sys.stderr)
    work = tempfile.mkdtemp(prefix="aviwriter-frame-path-", dir=args.work)
    try:
        records = measure_rows(args, paths, compressors, sizes, counts, formats, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print(f"load average at the end: {os.getloadavg()[0]:.1f}", file=sys.stderr)
    print(f"\n{args.repetitions} repetitions")
    print_tables(records)


def measure_rows(args, paths, compressors, sizes, counts, formats, work):
    """Every row's record, each saved (--save) as soon as it is measured."""
    records = []
    refusals = {}
    for cores in core_counts(args.cores):
        for format_name in formats:
            for code, name in compressors:
                for size in sizes:
                    count = frames_for(code, size, counts[size.name], args.quick)
                    record = {"cores": cores, "format": format_name, "code": code, "name": name,
                              "size": size.name, "count": count}
                    # The command line refuses by frame size: once per size is enough.
                    key = (code, size.width, size.height)
                    if key not in refusals:
                        refusals[key] = refusal_of(paths["aviwriter"], code, args.frames, size,
                                                   work)
                    if refusals[key]:
                        record["refusal"] = refusals[key]
                    else:
                        record["times"] = measure_row(args, paths, code, format_name, size,
                                                      count, cores, work)
                        report_progress(record)
                    records.append(record)
                    if args.save:
                        with open(args.save, "a") as saved:
                            saved.write(json.dumps(record) + "\n")
    return records


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", help="a build folder with app/aviwriter and the bench tools")
    parser.add_argument("--frames", default=os.path.join(tempfile.gettempdir(),
                                                         "aviwriter-bench-frames"),
                        help="where the pictures are made once (shared with "
                             "command_line_bench.py)")
    parser.add_argument("--work", help="the folder the AVI files are written in (default: "
                                       "the system's temporary folder)")
    parser.add_argument("--cores", default="all,2,4")
    parser.add_argument("--formats", default=",".join(FORMATS))
    parser.add_argument("--sizes", default=",".join(ENLARGED))
    parser.add_argument("--kinds", default="colour,grey")
    parser.add_argument("--compressors", default="", help="codes; default: every one")
    parser.add_argument("--sync-rows", default="DIB",
                        help="compressors whose rows also get ffmpeg+sync")
    parser.add_argument("--repetitions", type=int)
    parser.add_argument("--fraction", type=float,
                        help="write this fraction of every row's pictures (0.2: a fifth)")
    parser.add_argument("--quick", action="store_true",
                        help="a fifth of the pictures and one repetition, unless given")
    parser.add_argument("--jobs", type=int, default=6,
                        help="processes that make the PNG and JPEG pictures")
    parser.add_argument("--also", action="append", default=[], metavar="NAME=PATH",
                        help="another aviwriter build, run as a variant of every row")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--save", help="append each finished row to this file (JSON lines)")
    parser.add_argument("--report", help="print the tables of a file written by --save")
    args = parser.parse_args()
    if not args.report and not args.build:
        parser.error("--build is needed unless --report is given")
    for size in args.sizes.split(","):
        if size not in ENLARGED:
            parser.error(f"no size {size}: {', '.join(ENLARGED)}")
    for format_name in args.formats.split(","):
        if format_name not in FORMATS:
            parser.error(f"no format {format_name}: {', '.join(FORMATS)}")
    for also in args.also:
        if "=" not in also or also.split("=", 1)[0] in ("ours",) + BASELINES:
            parser.error(f"--also takes NAME=PATH with a name of its own: {also}")
    if args.repetitions is None:
        args.repetitions = 1 if args.quick else 3
    if args.fraction is None:
        args.fraction = 0.2 if args.quick else 1.0
    return args


def listed_compressors(aviwriter, wanted):
    """(code, name) of every compressor the tool lists, or of those wanted."""
    listed = subprocess.run([aviwriter, "--list-compressors"], check=True, capture_output=True,
                            text=True).stdout.split("\n\n")[0].splitlines()
    # The compressors come first, up to a blank line; the soundtrack codings follow.
    compressors = [(line.split()[0], line[6:34].strip()) for line in listed]
    if wanted:
        codes = wanted.split(",")
        unknown = set(codes) - {code for code, _ in compressors}
        if unknown:
            sys.exit(f"no compressor {', '.join(sorted(unknown))} here")
        compressors = [c for c in compressors if c[0] in codes]
    return compressors


def make_inputs(args, tool, sizes, counts, formats):
    """The BMP pictures of every size, then their PNG and JPEG copies."""
    presets = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                           "resources", "presets")
    for size in sizes:
        make_pictures(tool, presets, args.frames, size, counts[size.name])
    for format_name in formats:
        if format_name != "bmp":
            for size in sizes:
                convert_pictures(args, tool, size, format_name, counts[size.name])


def folder_of(frames, size, format_name):
    suffix = "" if format_name == "bmp" else "-" + format_name
    return os.path.join(frames, size.name + suffix)


def convert_pictures(args, tool, size, format_name, count):
    """The first count BMP pictures of size as format, those missing made by
    --jobs processes; the pictures depend only on their number."""
    stamp = os.path.join(args.frames, f"made-{size.name}-{format_name}")
    made = int(open(stamp).read() or 0) if os.path.exists(stamp) else 0
    if made >= count:
        return
    print(f"making {count - made} {format_name} pictures of {size.name}", file=sys.stderr)
    share = -(-(count - made) // args.jobs)
    processes = [subprocess.Popen([tool, "convert", FORMATS[format_name],
                                   folder_of(args.frames, size, "bmp"), str(first),
                                   str(min(share, count - first)),
                                   folder_of(args.frames, size, format_name)])
                 for first in range(made, count, share)]
    if any(process.wait() != 0 for process in processes):
        sys.exit(f"cannot make the {format_name} pictures of {size.name}")
    with open(stamp, "w") as written:
        written.write(str(count))


def input_pattern(folder, suffix, count, work):
    """A pattern that names exactly the first count pictures of folder: its
    own, or one of links to them when the folder holds more."""
    if not os.path.exists(os.path.join(folder, f"{count:05d}.{suffix}")):
        return os.path.join(folder, f"%05d.{suffix}")
    linked = os.path.join(work, f"{os.path.basename(folder)}-{count}")
    if not os.path.isdir(linked):
        os.makedirs(linked)
        for i in range(count):
            name = f"{i:05d}.{suffix}"
            os.symlink(os.path.join(folder, name), os.path.join(linked, name))
    return os.path.join(linked, f"%05d.{suffix}")


def refusal_of(aviwriter, code, frames, size, work):
    """Why ours refuses the compressor at this size (exit status 2), or ''."""
    # Named .avi, so that the message is the refusal, not the warning about
    # another suffix.
    out = os.path.join(work, "refusal.avi")
    first = os.path.join(folder_of(frames, size, "bmp"), "00000.bmp")
    result = subprocess.run([aviwriter, "-c", code, "-o", out, first], capture_output=True,
                            text=True)
    if os.path.exists(out):
        os.remove(out)
    return result.stderr.strip() if result.returncode == 2 else ""


def measure_row(args, paths, code, format_name, size, count, cores, work):
    """name -> [(wall, CPU, peak) of each repetition] for the row's variants."""
    pattern = input_pattern(folder_of(args.frames, size, format_name), FORMATS[format_name],
                            count, work)
    out = os.path.join(work, "out.avi")
    variants = {"ours": [paths["aviwriter"], "-c", code, "-o", out, pattern]}
    for also in args.also:
        name, path = also.split("=", 1)
        variants[name] = [path, "-c", code, "-o", out, pattern]
    ffmpeg = (["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-framerate", "25",
               "-start_number", "0", "-i", pattern, "-frames:v", str(count)] +
              FFMPEG_SETTINGS[code] + ["-f", "avi", out])
    variants["ffmpeg"] = ffmpeg
    if code in args.sync_rows.split(","):
        # sh's usage counts the children it waited for: ffmpeg and sync.
        variants["ffmpeg+sync"] = ["sh", "-c", '"$@" && exec sync "$0"', out] + ffmpeg
    wrapper = pinning(cores)
    return paired_runs(variants, args.repetitions,
                       lambda command, _: run_measured(command, out, wrapper=wrapper)[:3])


def report_progress(record):
    times = record["times"]
    print(f"{str(record['cores']):>3} cores {record['format']:4} {record['code']:5} "
          f"{record['size']:17} {record['count']:4}  " +
          "  ".join(f"{name} {median_of(runs, 0):6.2f}s" for name, runs in times.items()),
          file=sys.stderr, flush=True)


def print_tables(records):
    """A table per core count and input format, in the order measured."""
    builds = list(dict.fromkeys(name for r in records for name in r.get("times", {})
                                if name not in BASELINES))
    for cores, format_name in dict.fromkeys((r["cores"], r["format"]) for r in records):
        rows = [r for r in records if (r["cores"], r["format"]) == (cores, format_name)]
        print(f"\n{'all' if cores == 'all' else cores} cores, {format_name} inputs")
        print(f"{'':5} {'size':17} {'frames':>6} | {'ffmpeg s':>8} {'CPU s':>6} {'MB':>5} |" +
              "".join(f" {name[:7] + ' s':>9} {'w/ff':>6} {'c/ff':>6} {'m/ff':>6} {'w/fs':>6} |"
                      for name in builds) +
              "".join(f" {'ours/' + name[:8]:>13}" for name in builds if name != "ours"))
        for record in rows:
            print(table_line(record, builds))
        print_goal_summary(rows, builds)
    print("\nmedian seconds and peak MB; w, c, m: wall, CPU and peak memory over ffmpeg's in the"
          " same repetition, fs: wall over ffmpeg followed by a sync of its file (median of the"
          " paired ratios); ours/NAME: ours' wall over that build's. '*': a goal missed (wall"
          " below 1, CPU at most 1.05, memory at most 1)")


def table_line(record, builds):
    label = f"{record['code']:5} {record['size']:17} {record['count']:6} |"
    if "refusal" in record:
        return f"{label} {record['refusal']}"
    times = record["times"]
    ffmpeg = times["ffmpeg"]
    line = (f"{label} {median_of(ffmpeg, 0):8.2f} {median_of(ffmpeg, 1):6.2f} "
            f"{median_of(ffmpeg, 2):5.0f} |")
    for name in builds:
        if name not in times:
            line += f" {'':9} {'':6} {'':6} {'':6} {'':6} |"
            continue
        runs = times[name]
        line += f" {median_of(runs, 0):9.2f}"
        line += "".join(" " + marked(paired_ratio(runs, ffmpeg, index), index)
                        for index in range(3))
        synced = times.get("ffmpeg+sync")
        line += " " + (marked(paired_ratio(runs, synced, 0), 0) if synced else f"{'':6}") + " |"
    for name in builds:
        if name != "ours":
            line += (f" {paired_ratio(times['ours'], times[name], 0):13.2f}"
                     if name in times else f" {'':13}")
    return line


def meets(value, index):
    limit, inclusive = GOALS[index]
    return value <= limit if inclusive else value < limit


def marked(value, index):
    return f"{value:5.2f}{' ' if meets(value, index) else '*'}"


def print_goal_summary(rows, builds):
    measured = [r for r in rows if "times" in r]
    for name in builds:
        mine = [r for r in measured if name in r["times"]]
        met = [sum(meets(paired_ratio(r["times"][name], r["times"]["ffmpeg"], index), index)
                   for r in mine) for index in range(3)]
        print(f"  {name}: of {len(mine)} rows, wall ahead of ffmpeg in {met[0]}, CPU at most "
              f"1.05 x in {met[1]}, peak memory at most ffmpeg's in {met[2]}")


if __name__ == "__main__":
    main()
