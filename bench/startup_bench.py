#!/usr/bin/env python3
"""Start-up of aviwriter beside bare Qt programs built by the same CMake.

  window     aviwriter with no argument, from exec to its main window mapped
             on a private Xvfb display, beside a bare Qt Widgets window
             (bench/startup/bare_window)
  --help     aviwriter --help as a whole process, beside /bin/true and a
  --version  bare QCoreApplication that prints one line
             (bench/startup/bare_core_application)

Each run is timed by bench/startup/startup_timer. The variants of a row run
in a new random order in every repetition; the table gives each variant's
median and each ratio as the median over the repetitions of aviwriter over
the baseline run in the same repetition. --also NAME=PATH adds another
aviwriter build as a variant, compared the same way.

  bench/startup_bench.py --build build/release [--repetitions 30]
      [--also main=/path/to/aviwriter]
"""

import argparse
import os
import random
import statistics
import subprocess
import sys
import tempfile


def start_xvfb():
    """A private display; its number is the one Xvfb reports."""
    read, write = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write), "-nolisten", "tcp", "-screen", "0", "1280x1024x24"],
        pass_fds=(write,), stderr=subprocess.DEVNULL)
    os.close(write)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read, 16)
        if not chunk:
            sys.exit("Xvfb did not start")
        number += chunk
    os.close(read)
    return server, ":" + number.decode().strip()


def timed(timer, mode, command, environment):
    result = subprocess.run([timer, mode] + command, env=environment, capture_output=True,
                            text=True, check=False)
    if result.returncode != 0:
        sys.exit(f"{' '.join(command)}: {result.stderr.strip()}")
    return float(result.stdout)


def rows(build, also):
    bench = os.path.join(build, "bench", "startup")
    ours = {"aviwriter": os.path.join(build, "app", "aviwriter")}
    ours.update(also)
    bare_window = os.path.join(bench, "bare_window")
    bare_core = os.path.join(bench, "bare_core_application")
    table = [("window", "--window", {name: [path] for name, path in ours.items()},
              {"bare window": [bare_window]})]
    for option in ("--help", "--version"):
        table.append((option, "--exit", {name: [path, option] for name, path in ours.items()},
                      {"/bin/true": ["/bin/true"], "bare QCoreApplication": [bare_core]}))
    return table


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", required=True)
    parser.add_argument("--repetitions", type=int, default=30)
    parser.add_argument("--also", action="append", default=[],
                        help="NAME=PATH of another aviwriter to compare")
    arguments = parser.parse_args()
    also = dict(item.split("=", 1) for item in arguments.also)
    timer = os.path.join(arguments.build, "bench", "startup", "startup_timer")

    server, display = start_xvfb()
    try:
        with tempfile.TemporaryDirectory() as home:
            # The window keeps its settings under HOME: a scratch one each run.
            environment = dict(os.environ, DISPLAY=display, HOME=home,
                               XDG_CONFIG_HOME=os.path.join(home, ".config"),
                               QT_QPA_PLATFORM="xcb")
            print(f"{'row':10} {'variant':24} {'median ms':>10}   ratios (median of paired)")
            for row, mode, variants, baselines in rows(arguments.build, also):
                everything = dict(variants, **baselines)
                times = {name: [] for name in everything}
                for _ in range(arguments.repetitions):
                    order = list(everything)
                    random.shuffle(order)
                    for name in order:
                        times[name].append(timed(timer, mode, everything[name], environment))
                for name in everything:
                    ratios = ""
                    if name in variants:
                        ratios = "  ".join(
                            f"/{base} {statistics.median(a / b for a, b in zip(times[name], times[base])):.2f}"
                            for base in baselines)
                    print(f"{row:10} {name:24} {statistics.median(times[name]):10.1f}   {ratios}")
    finally:
        server.terminate()
        server.wait()


if __name__ == "__main__":
    main()
