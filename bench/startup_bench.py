#!/usr/bin/env python3
"""Start-up of aviwriter beside bare Qt programs built by the same CMake.

  window     aviwriter with no argument, from exec to its main window mapped
  (fresh)    on a private Xvfb display, with no settings file, beside a
             bare Qt Widgets window (bench/startup/bare_window)
  window     the same with the settings file of an earlier run: a compressor
  (kept)     kept with its settings (H.264 unless --kept-compressor), an
             output name and the "All Images" set
  --help     aviwriter --help as a whole process, beside /bin/true and a
  --version  bare QCoreApplication that prints one line
             (bench/startup/bare_core_application)

Each run is timed by bench/startup/startup_timer, with the settings folder
(a private XDG_CONFIG_HOME) made afresh before it: empty, or holding the
kept file. That file is written by the window itself
(bench/window_write_bench writing one preset picture with the compressor),
with the set added as the window keeps it. The variants of a row run in a
new random order in every repetition; the table gives each variant's median
and each ratio as the median over the repetitions of aviwriter over the
baseline run in the same repetition. --also NAME=PATH adds another
aviwriter build as a variant, compared the same way.

--syscalls adds a table of the file-system calls each variant makes until
its window is mapped (or until it ends): access(), openat() and the other
file calls, each with how many failed, counted by strace -f -c (apt-get
install strace).

  bench/startup_bench.py --build build/release [--repetitions 30]
      [--also main=/path/to/aviwriter] [--kept-compressor MJPG] [--syscalls]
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

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench_runs import start_xvfb  # noqa: E402

SETTINGS_FILE = os.path.join("aviwriter", "aviwriter.ini")  # under XDG_CONFIG_HOME


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", required=True)
    parser.add_argument("--repetitions", type=int, default=30)
    parser.add_argument("--also", action="append", default=[],
                        help="NAME=PATH of another aviwriter to compare")
    parser.add_argument("--kept-compressor", default="H264",
                        help="the compressor of the kept settings file")
    parser.add_argument("--syscalls", action="store_true",
                        help="also count the file-system calls at start (strace)")
    arguments = parser.parse_args()
    also = dict(item.split("=", 1) for item in arguments.also)
    timer = os.path.join(arguments.build, "bench", "startup", "startup_timer")

    server, display = start_xvfb()
    try:
        with tempfile.TemporaryDirectory() as home:
            environment = dict(os.environ, DISPLAY=display, HOME=home,
                               XDG_CONFIG_HOME=os.path.join(home, ".config"),
                               QT_QPA_PLATFORM="xcb")
            kept = make_kept_settings(arguments.build, arguments.kept_compressor, home)
            table = rows(arguments.build, also)
            print(f"{'row':16} {'variant':24} {'median ms':>10}   ratios (median of paired)")
            for row, mode, settings, variants, baselines in table:
                print_timed_row(row, timer, mode, variants, baselines, arguments.repetitions,
                                lambda: prepare_settings(environment, settings, kept),
                                environment)
            if arguments.syscalls:
                print_syscalls(table, timer, kept, environment, home)
    finally:
        server.terminate()
        server.wait()


def rows(build, also):
    """(row, timer mode, settings, variants, baselines) of the table."""
    bench = os.path.join(build, "bench", "startup")
    ours = {"aviwriter": os.path.join(build, "app", "aviwriter")}
    ours.update(also)
    bare_window = os.path.join(bench, "bare_window")
    bare_core = os.path.join(bench, "bare_core_application")
    table = [(f"window ({settings})", "--window", settings,
              {name: [path] for name, path in ours.items()}, {"bare window": [bare_window]})
             for settings in ("fresh", "kept")]
    for option in ("--help", "--version"):
        table.append((option, "--exit", "fresh",
                      {name: [path, option] for name, path in ours.items()},
                      {"/bin/true": ["/bin/true"], "bare QCoreApplication": [bare_core]}))
    return table


def make_kept_settings(build, code, home):
    """The settings file the window leaves after a write with code and the
    "All Images" set chosen; returns its text."""
    config = os.path.join(home, "kept-config")
    output = os.path.join(home, "out.avi")
    picture = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                           "resources", "presets", "hand_with_circuit_board.bmp")
    subprocess.run([os.path.join(build, "bench", "window_write_bench"), code, output, picture],
                   env=dict(os.environ, XDG_CONFIG_HOME=config, QT_QPA_PLATFORM="offscreen"),
                   check=True, capture_output=True)
    os.remove(output)
    with open(os.path.join(config, SETTINGS_FILE)) as written:
        text = written.read()
    shutil.rmtree(config)
    # Own pictures leave the kept set alone: the one a click on "All
    # Images" keeps is added where the window writes it.
    if "[window]\n" in text:
        return text.replace("[window]\n", "[window]\nset=all\n", 1)
    return text + "\n[window]\nset=all\n"


def prepare_settings(environment, settings, kept):
    """The settings folder as the row wants it: empty, or the kept file."""
    config = environment["XDG_CONFIG_HOME"]
    shutil.rmtree(config, ignore_errors=True)
    if settings == "kept":
        os.makedirs(os.path.dirname(os.path.join(config, SETTINGS_FILE)))
        with open(os.path.join(config, SETTINGS_FILE), "w") as written:
            written.write(kept)


def print_timed_row(row, timer, mode, variants, baselines, repetitions, prepare, environment):
    everything = dict(variants, **baselines)
    times = {name: [] for name in everything}
    for _ in range(repetitions):
        order = list(everything)
        random.shuffle(order)
        for name in order:
            prepare()
            times[name].append(timed(timer, mode, everything[name], environment))
    for name in everything:
        ratios = ""
        if name in variants:
            ratios = "  ".join(
                f"/{base} {statistics.median(a / b for a, b in zip(times[name], times[base])):.2f}"
                for base in baselines)
        print(f"{row:16} {name:24} {statistics.median(times[name]):10.1f}   {ratios}")


def timed(timer, mode, command, environment):
    result = subprocess.run([timer, mode] + command, env=environment, capture_output=True,
                            text=True, check=False)
    if result.returncode != 0:
        sys.exit(f"{' '.join(command)}: {result.stderr.strip()}")
    return float(result.stdout)


def print_syscalls(table, timer, kept, environment, home):
    """One count per variant and row: calls (failed) until the window is up."""
    if shutil.which("strace") is None:
        sys.exit("--syscalls needs strace (apt-get install strace)")
    print(f"\n{'row':16} {'variant':24} {'access':>14} {'openat':>14} {'other file':>14}"
          "   calls (failed) until mapped or ended")
    for row, mode, settings, variants, baselines in table:
        for name, command in dict(variants, **baselines).items():
            prepare_settings(environment, settings, kept)
            counts = file_calls(timer, mode, command, environment, home)
            other = [sum(c[i] for s, c in counts.items() if s not in ("access", "openat"))
                     for i in (0, 1)]
            cells = [counts.get("access", (0, 0)), counts.get("openat", (0, 0)), other]
            print(f"{row:16} {name:24} " +
                  " ".join(f"{f'{calls} ({failed})':>14}" for calls, failed in cells))


def file_calls(timer, mode, command, environment, home):
    """syscall -> (calls, failed) of the file-system calls command makes,
    every thread and child: until it ends, or until its window is mapped,
    when it is killed (strace -D leaves it the timer's child, and writes
    its count once the program is gone)."""
    summary = os.path.join(home, "strace-summary")
    if os.path.exists(summary):
        os.remove(summary)
    traced = ["strace", "-D", "-f", "-c", "-e", "trace=%file", "-o", summary] + command
    timed(timer, "--window-kill" if mode == "--window" else mode, traced, environment)
    for _ in range(100):
        if os.path.exists(summary) and "total" in open(summary).read():
            break
        time.sleep(0.05)
    else:
        sys.exit(f"strace wrote no count for {' '.join(command)}")
    counts = {}
    for line in open(summary):
        fields = line.split()
        if len(fields) in (5, 6) and fields[0][0].isdigit() and fields[-1] != "total":
            counts[fields[-1]] = (int(fields[3]), int(fields[4]) if len(fields) == 6 else 0)
    return counts


if __name__ == "__main__":
    main()
