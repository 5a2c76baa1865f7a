"""What the benchmark scripts share: a whole process measured, variants run
paired in a new random order in every repetition, medians and paired
ratios, core pinning, and a private X display."""

import os
import random
import statistics
import subprocess
import sys
import tempfile
import time


def run_measured(command, output=None, stdin=None, environment=None, keep=False, wrapper=()):
    """Runs command; returns (wall s, CPU s, peak resident MB, its stdout).

    GNU time (/usr/bin/time) starts it: the peak of a process forked from
    this script would count the script's own memory, which Linux carries
    over the exec. wrapper goes before GNU time (taskset: the pinning then
    holds for the whole run). output, when given, is removed afterwards
    unless keep. Ends the script, with the command's errors, when it fails."""
    with tempfile.NamedTemporaryFile("r", suffix=".time") as report:
        start = time.perf_counter()
        process = subprocess.run(list(wrapper) + ["/usr/bin/time", "-f", "%U %S %M", "-o",
                                                  report.name] + command,
                                 input=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                 stdin=None if stdin else subprocess.DEVNULL, env=environment)
        wall = time.perf_counter() - start
        if process.returncode != 0:
            sys.exit(f"failed ({process.returncode}): {' '.join(command[:7])} ...\n"
                     f"{process.stderr.decode(errors='replace')}")
        user, system, peak = report.read().split()[-3:]
    if output and not keep and os.path.exists(output):
        os.remove(output)
    return wall, float(user) + float(system), int(peak) / 1024, process.stdout.decode()


def paired_runs(variants, repetitions, run):
    """name -> [run(variants[name]) of each repetition]; in every repetition
    the variants run in a new random order, so that a busy moment of a
    shared machine does not fall on one side only. run also gets whether
    this is the last repetition."""
    results = {name: [] for name in variants}
    for repetition in range(repetitions):
        order = list(variants)
        random.shuffle(order)
        for name in order:
            results[name].append(run(variants[name], repetition == repetitions - 1))
    return results


def median_of(runs, index):
    """The median of field index (0 wall, 1 CPU, 2 peak memory) over runs."""
    return statistics.median(run[index] for run in runs)


def paired_ratio(runs, baseline_runs, index):
    """The median over the repetitions of a run over the baseline's run in
    the same repetition."""
    return statistics.median(a[index] / b[index] for a, b in zip(runs, baseline_runs))


def core_counts(text):
    """'all,2,4' -> ['all', 2, 4], each count checked against the machine."""
    counts = []
    for token in text.split(","):
        if token == "all":
            counts.append("all")
            continue
        if not token.isdigit() or not 1 <= int(token) <= os.cpu_count():
            sys.exit(f"--cores takes all or 1 to {os.cpu_count()}: {token}")
        counts.append(int(token))
    return counts


def pinning(cores):
    """The wrapper that runs a command on the first cores cores; none for 'all'."""
    return [] if cores == "all" else ["taskset", "-c", f"0-{cores - 1}"]


def start_xvfb():
    """A private display; its number is the one Xvfb reports. Returns the
    server's process and the display's name."""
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
