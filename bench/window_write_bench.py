#!/usr/bin/env python3
"""The window's write of the user's own pictures beside the command line's.

The same pictures for both, by default the 300 BMP pictures of 1920 x 1080
in colour of bench/frame_path_bench.py, with every compressor (Cinepak on
fewer, as there):

  window   bench/window_write_bench CODE window.avi PICTURE...: the real
           main window (offscreen, or on a private Xvfb display with
           --display xvfb), the pictures chosen as the user's own, CODE
           chosen in the compression dialog at its defaults, the button
           pressed, the result box answered as soon as it shows
  command  aviwriter -c CODE -o command.avi PICTURE...

Each is a whole process measured by GNU time (wall clock, CPU time, peak
resident memory); the window also reports the wall and CPU time from the
press of its button to its result box, which leaves out its own start. The
two run in a new random order in every repetition; the table gives medians
and ratios of the window over the command line in the same repetition
(median of them), and whether the two files of the last repetition are the
same byte for byte (cmp). '*' marks a press-to-box time more than 10 %
away from the command line's.

  bench/window_write_bench.py --build build/release
      [--compressors DIB,MJPG,HFYU,H264] [--kinds colour,grey] [--size 1920x1080]
      [--formats bmp,png,jpeg] [--count 300] [--repetitions 3] [--cores all,2]
      [--display xvfb]

The window keeps its settings in a scratch XDG_CONFIG_HOME, never the
user's own.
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
from bench_runs import (core_counts, median_of, paired_runs, pinning,  # noqa: E402
                        run_measured, start_xvfb)
from command_line_bench import SIZES, frames_for  # noqa: E402
from frame_path_bench import (ENLARGED, FORMATS, folder_of, listed_compressors,  # noqa: E402
                              make_inputs)

SAME_TIME = 0.10  # the window's write within this share of the command line's


def main():
    args = parse_arguments()
    paths = {"aviwriter": os.path.join(args.build, "app", "aviwriter"),
             "window": os.path.join(args.build, "bench", "window_write_bench"),
             "tool": os.path.join(args.build, "bench", "command_line_bench_tool")}
    compressors = listed_compressors(paths["aviwriter"], args.compressors)
    sizes = [s for s in SIZES if s.group == args.size and s.kind in args.kinds.split(",")]
    counts = {s.name: args.count or s.count for s in sizes}
    formats = args.formats.split(",")
    make_inputs(args, paths["tool"], sizes, counts, formats)

    random.seed(args.seed)
    work = tempfile.mkdtemp(prefix="aviwriter-window-write-", dir=args.work)
    server = None
    environment = dict(os.environ, XDG_CONFIG_HOME=os.path.join(work, "config"),
                       QT_QPA_PLATFORM="offscreen")
    if args.display == "xvfb":
        server, display = start_xvfb()
        environment.update(DISPLAY=display, QT_QPA_PLATFORM="xcb")
    rows = []
    try:
        for cores in core_counts(args.cores):
            for format_name in formats:
                for code, name in compressors:
                    for size in sizes:
                        count = frames_for(code, size, counts[size.name], False)
                        row = measure_row(args, paths, code, format_name, size, count, cores,
                                          work, environment)
                        rows.append(dict(row, cores=cores, format=format_name, code=code,
                                         size=size.name, count=count))
                        print(f"{code:5} {format_name:4} {size.name} {count}: " + (
                            row["refusal"] if "refusal" in row else
                            f"window {median_of(row['window'], 0):.2f}s command "
                            f"{median_of(row['command'], 0):.2f}s"), file=sys.stderr, flush=True)
    finally:
        if server:
            server.terminate()
            server.wait()
        shutil.rmtree(work, ignore_errors=True)
    print_table(rows, args)


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", required=True,
                        help="a build folder with app/aviwriter and bench/window_write_bench")
    parser.add_argument("--frames", default=os.path.join(tempfile.gettempdir(),
                                                         "aviwriter-bench-frames"))
    parser.add_argument("--work", help="the folder the AVI files are written in")
    parser.add_argument("--compressors", default="", help="codes; default: every one")
    parser.add_argument("--size", default="1920x1080", choices=ENLARGED)
    parser.add_argument("--kinds", default="colour")
    parser.add_argument("--formats", default="bmp")
    parser.add_argument("--count", type=int, help="pictures per row (default: the size's own)")
    parser.add_argument("--repetitions", type=int, default=3)
    parser.add_argument("--cores", default="all")
    parser.add_argument("--display", default="offscreen", choices=["offscreen", "xvfb"])
    parser.add_argument("--jobs", type=int, default=6,
                        help="processes that make the PNG and JPEG pictures")
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    for format_name in args.formats.split(","):
        if format_name not in FORMATS:
            parser.error(f"no format {format_name}: {', '.join(FORMATS)}")
    return args


def measure_row(args, paths, code, format_name, size, count, cores, work, environment):
    """The row's runs ('window', 'command': [(wall, CPU, peak[, press wall,
    press CPU])] per repetition) and whether the files are the same; or the
    command line's refusal of the compressor at this size."""
    folder = folder_of(args.frames, size, format_name)
    pictures = [os.path.join(folder, f"{i:05d}.{FORMATS[format_name]}") for i in range(count)]
    outputs = {"window": os.path.join(work, "window.avi"),
               "command": os.path.join(work, "command.avi")}
    refusal = subprocess.run([paths["aviwriter"], "-c", code, "-o", outputs["command"],
                              pictures[0]], capture_output=True, text=True)
    if refusal.returncode == 2:
        return {"refusal": refusal.stderr.strip()}
    variants = {"window": ([paths["window"], code, outputs["window"]] + pictures,
                           outputs["window"]),
                "command": ([paths["aviwriter"], "-c", code, "-o", outputs["command"]] +
                            pictures, outputs["command"])}

    def run(variant, last):
        command, output = variant
        wall, cpu, peak, printed = run_measured(command, output, environment=environment,
                                                keep=last, wrapper=pinning(cores))
        return (wall, cpu, peak) + tuple(float(field) for field in printed.split())

    runs = paired_runs(variants, args.repetitions, run)
    compared = subprocess.run(["cmp", outputs["window"], outputs["command"]],
                              capture_output=True, text=True)
    for output in outputs.values():
        os.remove(output)
    same = "same" if compared.returncode == 0 else (compared.stdout or compared.stderr).strip()
    return dict(runs, same=same)


def print_table(rows, args):
    print(f"\n{args.repetitions} repetitions, display {args.display}; window: the whole "
          "process, press: from the button's press to the result box")
    print(f"{'cores':>5} {'format':6} {'':5} {'size':17} {'frames':>6} | {'command s':>9} "
          f"{'CPU s':>6} {'MB':>5} | {'window s':>8} {'CPU s':>6} {'MB':>5} {'press s':>7} "
          f"{'CPU s':>6} | {'w/c':>5} {'p/c':>6} {'c/c':>5} {'pc/c':>5} {'m/c':>5} | files")
    for row in rows:
        label = (f"{str(row['cores']):>5} {row['format']:6} {row['code']:5} {row['size']:17} "
                 f"{row['count']:6} |")
        if "refusal" in row:
            print(f"{label} {row['refusal']}")
            continue
        window, command = row["window"], row["command"]

        def over_command(window_index, command_index):
            return statistics.median(w[window_index] / c[command_index]
                                     for w, c in zip(window, command))
        press = over_command(3, 0)
        mark = " " if abs(press - 1) <= SAME_TIME else "*"
        print(f"{label} {median_of(command, 0):9.2f} {median_of(command, 1):6.2f} "
              f"{median_of(command, 2):5.0f} | {median_of(window, 0):8.2f} "
              f"{median_of(window, 1):6.2f} {median_of(window, 2):5.0f} "
              f"{median_of(window, 3):7.2f} {median_of(window, 4):6.2f} | "
              f"{over_command(0, 0):5.2f} {press:5.2f}{mark} {over_command(1, 1):5.2f} "
              f"{over_command(4, 1):5.2f} {over_command(2, 2):5.2f} | {row['same']}")
    print("medians; ratios of the window over the command line in the same repetition (median"
          " of them): w/c whole process wall, p/c press-to-box wall over the command's wall,"
          " c/c process CPU, pc/c press-to-box CPU over the command's CPU, m/c peak memory;"
          f" '*': press-to-box more than {SAME_TIME:.0%} away from the command's wall")


if __name__ == "__main__":
    main()
