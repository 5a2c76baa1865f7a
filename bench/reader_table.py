#!/usr/bin/python3
"""Every compressor through every reader: do they all show the same pictures?

Writes testsrc2 pictures at 350 x 262, 641 x 359 (with the compressors that
take odd sizes), 1280 x 720 and 1920 x 1080 with every compressor of our
command line, and the same frames with the ffmpeg command line at the same
settings (bench/command_line_bench.py's; Motion JPEG at odd sizes as
yuvj444p). Each file is decoded to 24-bit RGB by each reader with its own
conversion from YUV:

  ffmpeg     ffmpeg -i FILE -pix_fmt rgb24
  gstreamer  avidemux ! decodebin ! videoconvert (gstreamer1.0-libav, -bad)
  mpv        mpv --vo=image (PNG)
  vlc        cvlc --sout '#transcode{vcodec=RV24}' (as nobody: VLC refuses root)
  opencv     cv2.VideoCapture (python3-opencv)
  avifil32   Wine's AVI library through bench/avifil32_probe.c, built with
             x86_64-w64-mingw32-gcc and run by wine64

and compared with the source: RGB PSNR per reader ("exact" for a lossless
file that decodes to the source), and the largest mean RGB difference in
levels between any two readers of the same file. The goals, checked for
every lossy file: at most 1.5 levels between any two readers, and no
reader more than 0.5 dB below its reading of ffmpeg's file. A reader
without a decoder for a stream shows "-".

--determinism writes every file again under taskset with 1, 2 and all
CPUs and reports any whose bytes differ. --speed times H.264 at 1280 x 720
and 1920 x 1080 on 2 and on all CPUs, against --before where given.

  bench/reader_table.py --build build/ci [--readers ffmpeg,gstreamer,mpv]
      [--sizes 641x359,1280x720] [--compressors MJPG,XVID] [--frames 10]
      [--before OTHER/aviwriter] [--determinism] [--speed]

Needs python3-numpy; readers missing from the machine are left out. VLC
3.0's raw transcode is no faithful reader of every stream: it refuses
full-range and RGB-planar sources and hands RGB ones back in another
channel order, so its "-" and low figures there are its own.
"""

import argparse
import glob
import hashlib
import importlib.util
import os
import shutil
import subprocess
import sys
import tempfile
import time

import numpy

SIZES = ["350x262", "641x359", "1280x720", "1920x1080"]
COMPRESSORS = ["DIB", "MJPG", "FFV1", "HFYU", "ULRG", "H264", "XVID", "CRAM", "cvid"]
LOSSLESS = {"DIB", "FFV1", "HFYU", "ULRG"}
READERS = ["ffmpeg", "gstreamer", "mpv", "vlc", "opencv", "avifil32"]
HERE = os.path.dirname(os.path.abspath(__file__))
WINE = "/usr/lib/wine/wine64"


def run(command, check=True, **kwargs):
    result = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, **kwargs)
    if check and result.returncode != 0:
        sys.exit(f"failed ({result.returncode}): {' '.join(command[:8])} ...\n"
                 f"{result.stderr.decode(errors='replace')}")
    return result


def ffmpeg_settings(code, width, height):
    spec = importlib.util.spec_from_file_location(
        "command_line_bench", os.path.join(HERE, "command_line_bench.py"))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    settings = list(module.FFMPEG_SETTINGS[code])
    if code == "MJPG" and (width % 2 or height % 2):
        settings[settings.index("yuvj420p")] = "yuvj444p"
    return settings


class Pictures:
    def __init__(self, size, frames, work):
        self.size = size
        self.width, self.height = (int(v) for v in size.split("x"))
        self.folder = os.path.join(work, "pictures", size)
        self.pattern = os.path.join(self.folder, "f%05d.png")
        if len(glob.glob(os.path.join(self.folder, "f*.png"))) != frames:
            shutil.rmtree(self.folder, ignore_errors=True)
            os.makedirs(self.folder)
            # testsrc2 makes even sizes only: an odd one is cut from the next even one.
            even = f"{self.width + self.width % 2}x{self.height + self.height % 2}"
            run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", f"testsrc2=s={even}:r=25",
                 "-vf", f"format=rgb24,crop={self.width}:{self.height}:0:0", "-frames:v", str(frames),
                 "-pix_fmt", "rgb24", self.pattern])
        self.frames = frames
        self.source = self.read_raw(["-i", self.pattern])

    def read_raw(self, input_args):
        raw = run(["ffmpeg", "-v", "error"] + input_args +
                  ["-f", "rawvideo", "-pix_fmt", "rgb24", "-"]).stdout
        return numpy.frombuffer(raw, numpy.uint8)


def write_ours(aviwriter, code, pictures, out, cpus=None):
    """None when written, else the refusal (a size the compressor does not take)."""
    command = [aviwriter, "--quiet", "-c", code, "-o", out, pictures.pattern]
    if cpus is not None:
        command = ["taskset", "-c", cpus] + command
    result = run(command, check=False)
    if result.returncode == 2:
        return "refused"
    if result.returncode != 0:
        sys.exit(f"aviwriter failed on {code} {pictures.size}: "
                 f"{result.stderr.decode(errors='replace')}")
    return None


def write_ffmpeg(code, pictures, out):
    run(["ffmpeg", "-v", "error", "-y", "-framerate", "25", "-i", pictures.pattern] +
        ffmpeg_settings(code, pictures.width, pictures.height) + ["-f", "avi", out])


def png_frames(folder):
    names = sorted(glob.glob(os.path.join(folder, "*.png")))
    return b"".join(run(["ffmpeg", "-v", "error", "-i", name, "-f", "rawvideo", "-pix_fmt",
                         "rgb24", "-"]).stdout for name in names)


def decode(reader, avi, pictures, scratch):
    """The frames as raw RGB, or None when the reader cannot decode the file."""
    w, h = pictures.width, pictures.height
    if reader == "ffmpeg":
        result = run(["ffmpeg", "-v", "error", "-i", avi, "-f", "rawvideo", "-pix_fmt", "rgb24",
                      "-"], check=False)
        return result.stdout if result.returncode == 0 else None
    if reader == "gstreamer":
        out = os.path.join(scratch, "gst.rgb")
        result = run(["gst-launch-1.0", "-q", "filesrc", f"location={avi}", "!", "avidemux", "!",
                      "decodebin", "!", "videoconvert", "!", "video/x-raw,format=RGB", "!",
                      "filesink", f"location={out}"], check=False)
        if result.returncode != 0 or not os.path.exists(out):
            return None
        with open(out, "rb") as file:
            data = file.read()
        os.remove(out)
        stride = (w * 3 + 3) // 4 * 4
        if stride != w * 3 and len(data) % (stride * h) == 0:
            rows = numpy.frombuffer(data, numpy.uint8).reshape(-1, stride)
            data = rows[:, :w * 3].tobytes()
        return data
    if reader == "mpv":
        folder = tempfile.mkdtemp(prefix=reader, dir=scratch)
        run(["mpv", "--no-config", "--really-quiet", "--no-audio", "--vo=image",
             "--vo-image-format=png", "--vo-image-png-compression=0",
             f"--vo-image-outdir={folder}", avi], check=False, timeout=300)
        data = png_frames(folder)
        shutil.rmtree(folder)
        return data or None
    if reader == "vlc":
        # Transcoding to raw 24-bit RGB: VLC's own decoder and conversion
        # chain, without a display (its scene filter fails on YUV there).
        out = os.path.join(scratch, "vlc.rgb")
        run(["runuser", "-u", "nobody", "--", "env", "HOME=/tmp", "cvlc", "-q", "--no-audio",
             "--sout", f"#transcode{{vcodec=RV24}}:std{{access=file,mux=dummy,dst={out}}}", avi,
             "vlc://quit"], check=False, timeout=300)
        if not os.path.exists(out):
            return None
        with open(out, "rb") as file:
            data = file.read()
        os.remove(out)
        return data or None
    if reader == "opencv":
        import cv2
        capture = cv2.VideoCapture(avi, cv2.CAP_FFMPEG)
        frames = []
        while True:
            ok, frame = capture.read()
            if not ok:
                break
            frames.append(frame[:, :, ::-1].tobytes())
        return b"".join(frames) or None
    if reader == "avifil32":
        out = os.path.join(scratch, "avifil32.rgb")
        result = run([WINE, avifil32_probe(scratch), avi, out], check=False,
                     env=dict(os.environ, WINEDEBUG="-all",
                              WINEPREFIX=os.path.join(scratch, "..", "wineprefix")))
        if result.returncode != 0 or not os.path.exists(out):
            return None
        with open(out, "rb") as file:
            data = file.read()
        os.remove(out)
        return data
    raise ValueError(reader)


def avifil32_probe(scratch):
    exe = os.path.join(scratch, "..", "avifil32_probe.exe")
    if not os.path.exists(exe):
        run(["x86_64-w64-mingw32-gcc", "-O2", "-o", exe, os.path.join(HERE, "avifil32_probe.c"),
             "-lavifil32", "-lvfw32"])
    return exe


def available(reader):
    needs = {"ffmpeg": "ffmpeg", "gstreamer": "gst-launch-1.0", "mpv": "mpv", "vlc": "cvlc",
             "avifil32": "x86_64-w64-mingw32-gcc"}
    if reader == "opencv":
        return importlib.util.find_spec("cv2") is not None
    if reader == "avifil32" and not os.path.exists(WINE):
        return False
    return shutil.which(needs[reader]) is not None


def psnr(decoded, source):
    if decoded is None or len(decoded) != len(source):
        return None
    error = numpy.mean((numpy.frombuffer(decoded, numpy.uint8).astype(numpy.float64) -
                        source) ** 2)
    return float("inf") if error == 0 else 10 * numpy.log10(255 ** 2 / error)


def mean_difference(a, b):
    return float(numpy.mean(numpy.abs(numpy.frombuffer(a, numpy.uint8).astype(numpy.int16) -
                                      numpy.frombuffer(b, numpy.uint8))))


def read_file(path, pictures, readers, scratch):
    decoded = {r: decode(r, path, pictures, scratch) for r in readers}
    values = {r: psnr(d, pictures.source) for r, d in decoded.items()}
    present = [r for r in readers if values[r] is not None]
    spread = max((mean_difference(decoded[a], decoded[b]) for i, a in enumerate(present)
                  for b in present[i + 1:]), default=0.0)
    return {"size": os.path.getsize(path), "psnr": values, "spread": spread}


def show(value):
    if value is None:
        return "     -"
    return " exact" if value == float("inf") else f"{value:6.2f}"


def table(args, readers, work):
    aviwriter = os.path.join(args.build, "app", "aviwriter")
    scratch = os.path.join(work, "scratch")
    os.makedirs(scratch, exist_ok=True)
    os.chmod(scratch, 0o777)  # VLC runs as nobody and writes here
    print(f"RGB PSNR in dB per reader, ours / ffmpeg's file; spread: the largest mean RGB "
          f"difference in levels between two readers of our file (ffmpeg's in brackets)")
    print(f"{'size':9} {'codec':5} {'bytes':>9} " + " ".join(f"{r:>15}" for r in readers) +
          "  spread       verdict")
    failures = []
    for size in args.sizes.split(","):
        pictures = Pictures(size, args.frames, work)
        for code in args.compressors.split(","):
            ours = os.path.join(scratch, "ours.avi")
            if write_ours(aviwriter, code, pictures, ours):
                print(f"{size:9} {code:5} refused")
                continue
            theirs = os.path.join(scratch, "ffmpeg.avi")
            write_ffmpeg(code, pictures, theirs)
            a = read_file(ours, pictures, readers, scratch)
            b = read_file(theirs, pictures, readers, scratch)
            problems = verdict(code, a, b, readers)
            failures += [f"{size} {code}: {p}" for p in problems]
            print(f"{size:9} {code:5} {a['size']:9d} " +
                  " ".join(f"{show(a['psnr'][r])} / {show(b['psnr'][r])}" for r in readers) +
                  f"  {a['spread']:5.2f} ({b['spread']:5.2f})  " +
                  ("ok" if not problems else "; ".join(problems)), flush=True)
    return failures


def verdict(code, ours, theirs, readers):
    problems = []
    for r in readers:
        mine, ref = ours["psnr"][r], theirs["psnr"][r]
        if mine is None:
            if ref is not None:
                problems.append(f"{r} cannot read ours")
        elif code in LOSSLESS:
            if mine != float("inf"):
                problems.append(f"{r} not exact")
        elif ref is not None and mine < ref - 0.5:
            problems.append(f"{r} {mine - ref:+.2f} dB")
    if code not in LOSSLESS and ours["spread"] > 1.5:
        problems.append(f"readers {ours['spread']:.2f} levels apart")
    return problems


def determinism(args, work):
    aviwriter = os.path.join(args.build, "app", "aviwriter")
    scratch = os.path.join(work, "scratch")
    everything = f"0-{os.cpu_count() - 1}"
    print(f"\nBytes under taskset -c 0, 0-1 and {everything}")
    differing = []
    for size in args.sizes.split(","):
        pictures = Pictures(size, args.frames, work)
        for code in args.compressors.split(","):
            digests = []
            for cpus in ("0", "0-1", everything):
                out = os.path.join(scratch, "taskset.avi")
                if write_ours(aviwriter, code, pictures, out, cpus):
                    break
                with open(out, "rb") as file:
                    digests.append(hashlib.sha256(file.read()).hexdigest()[:12])
            if digests and len(set(digests)) > 1:
                differing.append(f"{size} {code}")
            if digests:
                print(f"{size:9} {code:5} " + " ".join(digests) +
                      ("  same" if len(set(digests)) == 1 else "  DIFFER"), flush=True)
    return differing


def speed(args, work):
    programs = {"ours": os.path.join(args.build, "app", "aviwriter")}
    if args.before:
        programs["before"] = args.before
    scratch = os.path.join(work, "scratch")
    everything = f"0-{os.cpu_count() - 1}"
    print("\nH.264 wall time in seconds, median of 5, 50 frames")
    for size in ("1280x720", "1920x1080"):
        pictures = Pictures(size, 50, os.path.join(work, "speed"))
        for cpus in ("0-1", everything):
            line = f"{size:9} taskset -c {cpus:5}"
            for name, program in programs.items():
                times = []
                for _ in range(5):
                    start = time.monotonic()
                    write_ours(program, "H264", pictures, os.path.join(scratch, "s.avi"), cpus)
                    times.append(time.monotonic() - start)
                line += f"  {name} {sorted(times)[2]:6.2f}"
            print(line, flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True, help="a build folder with app/aviwriter")
    parser.add_argument("--before", help="another aviwriter for --speed")
    parser.add_argument("--readers", default=",".join(READERS))
    parser.add_argument("--sizes", default=",".join(SIZES))
    parser.add_argument("--compressors", default=",".join(COMPRESSORS))
    parser.add_argument("--frames", type=int, default=10)
    parser.add_argument("--determinism", action="store_true")
    parser.add_argument("--speed", action="store_true")
    parser.add_argument("--work", default=os.path.join(tempfile.gettempdir(), "aviwriter-readers"))
    args = parser.parse_args()
    readers = [r for r in args.readers.split(",") if available(r)]
    left_out = sorted(set(args.readers.split(",")) - set(readers))
    if left_out:
        print(f"not on this machine: {', '.join(left_out)}", file=sys.stderr)
    os.makedirs(args.work, exist_ok=True)
    os.chmod(args.work, 0o755)
    failures = table(args, readers, args.work)
    if args.determinism:
        failures += [f"{name}: bytes depend on the CPUs" for name in determinism(args, args.work)]
    if args.speed:
        speed(args, args.work)
    print("\n" + ("every goal met" if not failures else "missed:\n  " + "\n  ".join(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
