#!/usr/bin/python3
"""Pictures held for several frames (--seconds-per-picture): what they cost
and whether every reader shows each picture for its time.

Four testsrc2 pictures at 640 x 480 (--size to change), each shown for 3 s
at 25 fps (300 frames), written with every compressor three ways:

  held      aviwriter --seconds-per-picture 3: a picture's first frame, its
            other frames empty chunks ("repeat the previous frame"), the
            file's last frame compressed again
  again     aviwriter --list naming each picture 75 times: every frame
            compressed anew
  ffmpeg    ffmpeg -framerate 1/3 -i ... -r 25 with the settings of
            bench/reader_table.py

Each file is read by each reader of bench/reader_table.py, taking the time
of every frame it hands over (ffprobe's frame times, GStreamer's buffer
times, mpv's and VLC's when they re-encode with time stamps, OpenCV's
CAP_PROP_POS_MSEC, Wine's avifil32 by stream position) and what a player
shows from them: at each 1/25 s the last frame begun, up to one frame past
the last one. A reader reads a file right when that gives 300 frames,
frame i showing picture i / 75 (at least 30 dB against it and nearer to it
than to the others). The count in brackets is the frames it handed over.

  bench/held_frames.py --build build/ci [--readers ffmpeg,gstreamer]
      [--compressors MJPG,H264] [--size 640x480]
"""

import argparse
import importlib.util
import os
import subprocess
import sys
import tempfile

import numpy

HERE = os.path.dirname(os.path.abspath(__file__))
SECONDS = 3
RATE = 25
PICTURES = 4


def load_reader_table():
    spec = importlib.util.spec_from_file_location("reader_table",
                                                  os.path.join(HERE, "reader_table.py"))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


TABLE = load_reader_table()


def run(command, **kwargs):
    return TABLE.run(command, **kwargs)


def make_pictures(work, size):
    folder = os.path.join(work, "pictures")
    os.makedirs(folder, exist_ok=True)
    run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", f"testsrc2=s={size}:r=1",
         "-frames:v", str(PICTURES), "-pix_fmt", "rgb24", os.path.join(folder, "p%d.png")])
    names = [os.path.join(folder, f"p{i + 1}.png") for i in range(PICTURES)]
    source = [numpy.frombuffer(run(["ffmpeg", "-v", "error", "-i", name, "-f", "rawvideo",
                                    "-pix_fmt", "rgb24", "-"]).stdout, numpy.uint8)
              for name in names]
    return folder, names, source


def write(kind, aviwriter, code, folder, names, out):
    held = SECONDS * RATE
    if kind == "held":
        command = [aviwriter, "--quiet", "-c", code, "--seconds-per-picture", str(SECONDS),
                   "-o", out, os.path.join(folder, "p%d.png")]
    elif kind == "again":
        listing = out + ".list"
        with open(listing, "w") as file:
            file.writelines(f"{name}\n" for name in names for _ in range(held))
        command = [aviwriter, "--quiet", "-c", code, "--list", listing, "-o", out]
    else:
        width, height = (int(v) for v in SIZE.split("x"))
        command = (["ffmpeg", "-v", "error", "-y", "-framerate", f"1/{SECONDS}", "-i",
                    os.path.join(folder, "p%d.png"), "-r", str(RATE)] +
                   TABLE.ffmpeg_settings(code, width, height) + ["-f", "avi", out])
    result = run(command, check=False)
    return result.returncode == 0


def pts_list(command):
    return [float(line.split(",")[1]) for line in
            run(command, check=False).stdout.decode().split("\n") if line.count(",") >= 1
            and line.split(",")[1] not in ("", "N/A")]


def raw_frames(input_args, frame_bytes):
    data = run(["ffmpeg", "-v", "error"] + input_args +
               ["-fps_mode", "passthrough", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"],
               check=False).stdout
    return [data[i:i + frame_bytes] for i in range(0, len(data) - frame_bytes + 1, frame_bytes)]


def shown(reader, avi, scratch, frame_bytes):
    """The frames the reader hands over with the time of each, in seconds."""
    if reader == "ffmpeg":
        times = pts_list(["ffprobe", "-v", "error", "-show_entries",
                          "frame=best_effort_timestamp_time", "-of", "csv", avi])
        return list(zip(times, raw_frames(["-i", avi], frame_bytes)))
    if reader == "gstreamer":
        out = os.path.join(scratch, "gst.rgb")
        pipeline = ["filesrc", f"location={avi}", "!", "avidemux", "!", "decodebin", "!",
                    "videoconvert", "!", "video/x-raw,format=RGB", "!"]
        log = run(["gst-launch-1.0", "-v"] + pipeline + ["fakesink", "silent=false"],
                  check=False).stdout.decode(errors="replace")
        times = []
        for line in log.split("\n"):
            if "chain" in line and "pts: " in line:
                clock = line.split("pts: ")[1].split(",")[0]
                hours, minutes, seconds = clock.split(":")
                times.append(int(hours) * 3600 + int(minutes) * 60 + float(seconds))
        run(["gst-launch-1.0", "-q"] + pipeline + ["filesink", f"location={out}"], check=False)
        data = open(out, "rb").read() if os.path.exists(out) else b""
        frames = [data[i:i + frame_bytes] for i in range(0, len(data), frame_bytes)]
        return list(zip(times, frames))
    if reader == "mpv":
        out = os.path.join(scratch, "mpv.nut")
        run(["mpv", "--no-config", "--really-quiet", "--no-audio", avi, f"--o={out}",
             "--of=nut", "--ovc=rawvideo", "--ovcopts=pixel_format=rgb24"], check=False)
        times = pts_list(["ffprobe", "-v", "error", "-show_entries", "packet=pts_time", "-of",
                          "csv", out])
        # mpv 0.35 labels its frames rgb24 and stores them blue first.
        frames = [numpy.frombuffer(f, numpy.uint8).reshape(-1, 3)[:, ::-1].tobytes()
                  for f in raw_frames(["-i", out], frame_bytes)]
        return list(zip(times, frames))
    if reader == "vlc":
        # VLC refuses to run as root; nobody writes only where anyone may.
        out = os.path.join(tempfile.mkdtemp(prefix="vlc"), "vlc.ts")
        os.chmod(os.path.dirname(out), 0o777)
        if os.path.exists(out):
            os.remove(out)
        run(["runuser", "-u", "nobody", "--", "env", "HOME=/tmp", "cvlc", "-q", "--no-audio",
             avi, "--sout", f"#transcode{{vcodec=mp4v,vb=20000}}:std{{access=file,mux=ts,"
             f"dst={out}}}", "vlc://quit"], check=False, timeout=300)
        times = pts_list(["ffprobe", "-v", "error", "-show_entries", "packet=pts_time", "-of",
                          "csv", out])
        times = [t - times[0] for t in times] if times else []
        return list(zip(times, raw_frames(["-i", out], frame_bytes)))
    if reader == "opencv":
        import cv2
        capture = cv2.VideoCapture(avi, cv2.CAP_FFMPEG)
        frames = []
        while True:
            ok, frame = capture.read()
            if not ok:
                break
            frames.append((capture.get(cv2.CAP_PROP_POS_MSEC) / 1000,
                           frame[:, :, ::-1].tobytes()))
        return frames
    if reader == "avifil32":
        data = TABLE.decode(reader, avi, PICTURE_SHAPE, scratch) or b""
        return [(i / RATE, data[i * frame_bytes:(i + 1) * frame_bytes])
                for i in range(len(data) // frame_bytes)]
    raise ValueError(reader)


def timeline(frames):
    """What a player shows at each 1/25 s: the last frame begun, up to one
    frame past the last one's start."""
    if not frames:
        return None
    end = frames[-1][0] + 1 / RATE
    shown_frames = []
    k = 0
    for i in range(int(round(end * RATE))):
        t = i / RATE + 1e-6
        while k + 1 < len(frames) and frames[k + 1][0] <= t:
            k += 1
        shown_frames.append(frames[k][1])
    return b"".join(shown_frames)


def verdict(data, source):
    """'right', or what is wrong."""
    if data is None:
        return "fails"
    frame = len(source[0])
    if len(data) % frame:
        return "odd size"
    frames = numpy.frombuffer(data, numpy.uint8).reshape(-1, frame)
    count = len(frames)
    wrong = 0
    for i, shown in enumerate(frames):
        errors = [numpy.mean((shown.astype(numpy.float64) - picture) ** 2) for picture in source]
        expected = min(i // (SECONDS * RATE), PICTURES - 1)
        best = int(numpy.argmin(errors))
        psnr = 99 if errors[expected] == 0 else 10 * numpy.log10(255 ** 2 / errors[expected])
        if best != expected or psnr < 30:
            wrong += 1
    total = PICTURES * SECONDS * RATE
    if count == total and wrong == 0:
        return "right"
    return f"{count} frames, {wrong} wrong"


def main():
    global SIZE, PICTURE_SHAPE
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build/ci")
    parser.add_argument("--readers", default=",".join(TABLE.READERS))
    parser.add_argument("--compressors", default=",".join(TABLE.COMPRESSORS))
    parser.add_argument("--size", default="640x480")
    parser.add_argument("--work", default=None)
    args = parser.parse_args()
    SIZE = args.size
    aviwriter = os.path.join(os.path.abspath(args.build), "app", "aviwriter")
    work = args.work or tempfile.mkdtemp(prefix="held-frames-")
    os.chmod(work, 0o755)  # VLC runs as nobody and reads the files here
    folder, names, source = make_pictures(work, SIZE)

    class Shape:
        width, height = (int(v) for v in SIZE.split("x"))
    PICTURE_SHAPE = Shape
    readers = [r for r in args.readers.split(",") if TABLE.available(r)]
    scratch = os.path.join(work, "scratch")
    os.makedirs(scratch, exist_ok=True)
    print(f"{PICTURES} pictures at {SIZE}, {SECONDS} s each at {RATE} fps "
          f"({PICTURES * SECONDS * RATE} frames)\n")
    print(f"{'compressor':10} {'form':6} {'bytes':>10} " +
          " ".join(f"{r:>16}" for r in readers))
    for code in args.compressors.split(","):
        for kind in ["held", "again", "ffmpeg"]:
            out = os.path.join(work, f"{code}-{kind}.avi")
            if not write(kind, aviwriter, code, folder, names, out):
                print(f"{code:10} {kind:6} {'refused':>10}")
                continue
            cells = []
            for reader in readers:
                frames = shown(reader, out, scratch, len(source[0]))
                cells.append(f"{verdict(timeline(frames), source)} ({len(frames)})")
            print(f"{code:10} {kind:6} {os.path.getsize(out):>10} " +
                  " ".join(f"{c:>16}" for c in cells), flush=True)


if __name__ == "__main__":
    sys.exit(main())
