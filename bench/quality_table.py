#!/usr/bin/env python3
"""Picture quality per byte: our files beside the ffmpeg command line.

For every lossy compressor and every content, writes one file with our
command line and one with the ffmpeg command line at the same settings
(those of command_line_bench.py: quality 75 = quantiser 4 or crf 17.5, a key
frame every 25 frames, no B-frames), and with --before another aviwriter
build (today's, say) as a third variant. Each file is decoded to 24-bit RGB
by each decoder, with that decoder's own conversion from YUV:

  ffmpeg     ffmpeg -i FILE -pix_fmt rgb24 (its default swscale path)
  gstreamer  avidemux ! decodebin ! videoconvert ! video/x-raw,format=RGB
  mpv        mpv --vo=image (PNG), which honours the stream's chroma siting

and compared with the source pictures by ffmpeg's psnr and ssim filters on
the raw RGB of both sides: RGB PSNR, per-plane PSNR (Y, U, V of both sides
converted to 4:4:4 the same way) and SSIM (the mean over R, G and B).

Contents: the three preset sets (as the writer draws them: the uncompressed
file's frames are the source), and 640 x 360 sequences that ffmpeg makes:
testsrc2 (sharp colour edges), mandelbrot, and gradients with noise (a
photograph's smooth colour with fine grain).

  bench/quality_table.py --build build/release [--before /path/to/old/aviwriter]
      [--decoders ffmpeg,gstreamer,mpv] [--compressors MJPG,H264]
      [--contents testsrc2,bw] [--frames 50]

The last table sums up each row: size and RGB PSNR of ours against ffmpeg's
per decoder, and against --before.
"""

import argparse
import glob
import importlib.util
import os
import re
import shutil
import subprocess
import sys
import tempfile

LOSSY = ["MJPG", "H264", "XVID", "CRAM", "cvid"]
PRESETS = {"color": "color", "bw": "bw", "all": "all"}
SYNTHETIC = {
    "testsrc2": "testsrc2=s=640x360:r=25",
    "mandelbrot": "mandelbrot=s=640x360:r=25",
    "gradients+noise": "gradients=s=640x360:r=25:speed=0.03,format=gbrp,"
                       "noise=alls=10:allf=t+u,format=rgb24",
}
DECODERS = ["ffmpeg", "gstreamer", "mpv"]


def run(command, **kwargs):
    result = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                            **kwargs)
    if result.returncode != 0:
        sys.exit(f"failed ({result.returncode}): {' '.join(command[:8])} ...\n{result.stderr}")
    return result


def ffmpeg_settings():
    """The ffmpeg options per compressor, as the speed benchmark matches them."""
    here = os.path.dirname(os.path.abspath(__file__))
    spec = importlib.util.spec_from_file_location("command_line_bench",
                                                  os.path.join(here, "command_line_bench.py"))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module.FFMPEG_SETTINGS


class Content:
    """Source pictures as PNG files (what both command lines read) and as
    one raw RGB file (what the decoded frames are compared with)."""

    def __init__(self, name, folder):
        self.name = name
        self.folder = folder
        self.pictures = sorted(glob.glob(os.path.join(folder, "f*.png")))
        self.raw = os.path.join(folder, "source.rgb")
        probe = run(["ffprobe", "-v", "error", "-show_entries", "stream=width,height", "-of",
                     "csv=p=0", self.pictures[0]]).stdout.strip().split(",")
        self.width, self.height = int(probe[0]), int(probe[1])
        if not os.path.exists(self.raw):
            run(["ffmpeg", "-v", "error", "-y", "-i", os.path.join(folder, "f%04d.png"), "-f",
                 "rawvideo", "-pix_fmt", "rgb24", self.raw])


def make_contents(names, aviwriter, frames, work):
    contents = []
    for name in names:
        folder = os.path.join(work, "content", name)
        if not os.path.exists(os.path.join(folder, "f0001.png")):
            os.makedirs(folder, exist_ok=True)
            if name in PRESETS:
                # The writer's own frames: the uncompressed file holds them exactly.
                dib = os.path.join(folder, "dib.avi")
                run([aviwriter, "--set", PRESETS[name], "-c", "DIB", "-o", dib])
                run(["ffmpeg", "-v", "error", "-y", "-i", dib, "-pix_fmt", "rgb24",
                     os.path.join(folder, "f%04d.png")])
                os.remove(dib)
            else:
                run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", SYNTHETIC[name],
                     "-frames:v", str(frames), "-pix_fmt", "rgb24",
                     os.path.join(folder, "f%04d.png")])
        contents.append(Content(name, folder))
    return contents


def write_ours(aviwriter, code, content, out):
    """Returns None when written, else the refusal (a size the codec cannot take)."""
    if content.name in PRESETS:
        command = [aviwriter, "--set", PRESETS[content.name], "-c", code, "-o", out]
    else:
        command = [aviwriter, "-c", code, "-o", out] + content.pictures
    result = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, text=True)
    if result.returncode == 2:
        return result.stderr.strip().splitlines()[-1]
    if result.returncode != 0:
        sys.exit(f"aviwriter failed: {result.stderr}")
    return None


def write_ffmpeg(settings, content, out):
    run(["ffmpeg", "-v", "error", "-y", "-framerate", "25", "-i",
         os.path.join(content.folder, "f%04d.png")] + settings + ["-f", "avi", out])


def unpad_rows(path, width, height):
    """GStreamer's RGB rows are padded to 4 bytes: packs them tightly."""
    row, stride = width * 3, (width * 3 + 3) // 4 * 4
    with open(path, "rb") as file:
        data = file.read()
    if stride == row or len(data) % (stride * height) != 0:
        return
    with open(path, "wb") as file:
        for start in range(0, len(data), stride):
            file.write(data[start:start + row])


def decode(decoder, avi, out, width, height):
    if decoder == "ffmpeg":
        run(["ffmpeg", "-v", "error", "-y", "-i", avi, "-f", "rawvideo", "-pix_fmt", "rgb24", out])
    elif decoder == "gstreamer":
        run(["gst-launch-1.0", "-q", "filesrc", f"location={avi}", "!", "avidemux", "!",
             "decodebin", "!", "videoconvert", "!", "video/x-raw,format=RGB", "!", "filesink",
             f"location={out}"])
        unpad_rows(out, width, height)
    else:
        pictures = tempfile.mkdtemp(prefix="mpv-", dir=os.path.dirname(out))
        run(["mpv", "--no-config", "--really-quiet", "--no-audio", "--vo=image",
             "--vo-image-format=png", "--vo-image-png-compression=0",
             f"--vo-image-outdir={pictures}", avi])
        run(["ffmpeg", "-v", "error", "-y", "-i", os.path.join(pictures, "%08d.png"), "-f",
             "rawvideo", "-pix_fmt", "rgb24", out])
        shutil.rmtree(pictures)


# One graph: RGB PSNR on the raw pixels, Y/U/V PSNR after the same 4:4:4
# conversion of both sides, SSIM over the RGB planes.
METRICS = ("[0]split=3[a0][a1][a2];[1]split=3[b0][b1][b2];[a0][b0]psnr[o0];"
           "[a1]format=yuv444p[ay];[b1]format=yuv444p[by];[ay][by]psnr[o1];"
           "[a2]format=gbrp[ag];[b2]format=gbrp[bg];[ag][bg]ssim[o2]")


def measure(decoded, content):
    if os.path.getsize(decoded) != os.path.getsize(content.raw):
        sys.exit(f"{decoded}: {os.path.getsize(decoded)} bytes decoded, "
                 f"{os.path.getsize(content.raw)} in the source")
    raw = ["-f", "rawvideo", "-pix_fmt", "rgb24", "-s", f"{content.width}x{content.height}"]
    log = run(["ffmpeg", "-hide_banner", "-nostats"] + raw + ["-i", decoded] + raw +
              ["-i", content.raw, "-filter_complex", METRICS] +
              sum((["-map", f"[o{i}]", "-f", "null", "-"] for i in range(3)), [])).stderr
    rgb = re.search(r"PSNR r:\S+ g:\S+ b:\S+ average:(\S+)", log)
    yuv = re.search(r"PSNR y:(\S+) u:(\S+) v:(\S+)", log)
    ssim = re.search(r"SSIM R:.* All:(\S+)", log)
    return {"rgb": float(rgb.group(1)), "y": float(yuv.group(1)), "u": float(yuv.group(2)),
            "v": float(yuv.group(3)), "ssim": float(ssim.group(1))}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True, help="a build folder with app/aviwriter")
    parser.add_argument("--before", help="another aviwriter to compare (e.g. today's build)")
    parser.add_argument("--decoders", default=",".join(DECODERS))
    parser.add_argument("--compressors", default=",".join(LOSSY))
    parser.add_argument("--contents", default=",".join(list(PRESETS) + list(SYNTHETIC)))
    parser.add_argument("--frames", type=int, default=50, help="frames of each synthetic content")
    parser.add_argument("--work", default=os.path.join(tempfile.gettempdir(), "aviwriter-quality"))
    args = parser.parse_args()

    aviwriter = os.path.join(args.build, "app", "aviwriter")
    decoders = args.decoders.split(",")
    settings = ffmpeg_settings()
    os.makedirs(args.work, exist_ok=True)
    contents = make_contents(args.contents.split(","), aviwriter, args.frames, args.work)
    variants = {"ours": aviwriter}
    if args.before:
        variants["before"] = args.before
    files = os.path.join(args.work, "files")
    os.makedirs(files, exist_ok=True)

    rows = []
    for code in args.compressors.split(","):
        for content in contents:
            results = {}
            refusal = None
            for name, program in list(variants.items()) + [("ffmpeg", None)]:
                out = os.path.join(files, f"{code}-{content.name}-{name}.avi")
                if program is None:
                    write_ffmpeg(settings[code], content, out)
                else:
                    refusal = write_ours(program, code, content, out)
                    if refusal:
                        break
                measured = {"size": os.path.getsize(out)}
                for decoder in decoders:
                    decoded = os.path.join(files, "decoded.rgb")
                    decode(decoder, out, decoded, content.width, content.height)
                    measured[decoder] = measure(decoded, content)
                    os.remove(decoded)
                results[name] = measured
                os.remove(out)
            rows.append((code, content, results, refusal))
            print(f"{code:5} {content.name:16} " + (refusal or "  ".join(
                f"{name} {r['size']:9d} " + " ".join(f"{r[d]['rgb']:6.2f}" for d in decoders)
                for name, r in results.items())), file=sys.stderr, flush=True)
    report(rows, decoders, list(variants) + ["ffmpeg"])


def report(rows, decoders, names):
    print(f"\nRGB PSNR, per-plane PSNR (Y U V) in dB and SSIM (RGB) against the source "
          f"pictures, through each decoder's conversion to RGB")
    head = f"{'codec':5} {'content':16} {'variant':7} {'bytes':>9}"
    for decoder in decoders:
        head += f" | {decoder:9} {'RGB':>6} {'Y':>6} {'U':>6} {'V':>6} {'SSIM':>6}"
    print(head)
    for code, content, results, refusal in rows:
        if refusal:
            print(f"{code:5} {content.name:16} {refusal}")
            continue
        for name in names:
            r = results[name]
            line = f"{code:5} {content.name:16} {name:7} {r['size']:9d}"
            for decoder in decoders:
                m = r[decoder]
                line += (f" | {'':9} {m['rgb']:6.2f} {m['y']:6.2f} {m['u']:6.2f} {m['v']:6.2f}"
                         f" {m['ssim']:6.4f}")
            print(line)

    print("\nEach variant against ffmpeg's command line (size ratio, RGB PSNR difference in dB"
          " per decoder)" + ("; ours against --before" if "before" in names else ""))
    others = [name for name in names if name != "ffmpeg"]
    pairs = [(name, "ffmpeg") for name in others] + ([("ours", "before")] if "before" in names
                                                     else [])
    print(f"{'':22}" + "".join(f" | {f'{a} / {b}':<{6 + 10 * len(decoders)}}" for a, b in pairs))
    print(f"{'codec':5} {'content':16}" + "".join(
        " | {:>5}".format("size") + "".join(f" {d[:9]:>9}" for d in decoders) for _ in pairs))
    for code, content, results, refusal in rows:
        if refusal:
            continue
        line = f"{code:5} {content.name:16}"
        for a, b in pairs:
            line += f" | {results[a]['size'] / results[b]['size']:5.3f}" + "".join(
                f" {results[a][d]['rgb'] - results[b][d]['rgb']:+9.2f}" for d in decoders)
        print(line)


if __name__ == "__main__":
    main()
