#!/usr/bin/python3
"""Which filter should the frame path scale with? Each of our scaler's
filters (bench/resample_tool: area, Lanczos-3 and Catmull-Rom, on the
stored values or in linear light) beside reference scalings, by PSNR and
SSIM (ffmpeg's psnr and ssim filters, all channels), and the time each
takes.

Shrinking, each picture to half its size and to a sixth, against
  box-linear  the mean of the linear light of each 2 x 2 or 6 x 6 block,
              in float64: what a sensor of larger pixels would record
  zscale      ffmpeg's zscale, Lanczos in linear light (32-bit float)
  swscale     ffmpeg's scale, lanczos+accurate_rnd+full_chroma_int, on
              the stored values
Enlarging, the half-size box-linear picture back to full size, against the
picture itself: which filter brings back most of what was there.

The pictures: the larger PNG and JPEG files of the folders given (Debian's
ukui-wallpapers and plasma-workspace-wallpapers hold renders and
photographs of 3640 x 2400 and more) and ffmpeg's testsrc2 pattern.

  bench/scaling_quality.py --build build/ci [--pictures DIR ...] [--limit N]
"""

import argparse
import glob
import os
import re
import subprocess
import sys
import tempfile

import numpy

KERNELS = ["area", "lanczos3", "catmullrom"]
LIGHTS = ["linear", "gamma"]


def run(command):
    result = subprocess.run(command, capture_output=True, stdin=subprocess.DEVNULL)
    if result.returncode != 0:
        sys.exit(f"failed: {' '.join(command[:6])}\n{result.stderr.decode(errors='replace')}")
    return result


def read_rgb(path):
    probe = run(["ffprobe", "-v", "error", "-show_entries", "stream=width,height", "-of",
                 "csv=p=0", path]).stdout.decode().split("\n")[0]
    width, height = (int(v) for v in probe.split(","))
    raw = run(["ffmpeg", "-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", "rgb24",
               "-"]).stdout
    return numpy.frombuffer(raw, numpy.uint8).reshape(height, width, 3)


def write_png(pixels, path):
    height, width, _ = pixels.shape
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "rgb24", "-s",
                    f"{width}x{height}", "-i", "-", path], input=pixels.tobytes(), check=True)


def to_linear(values):
    v = values / 255.0
    return numpy.where(v <= 0.04045, v / 12.92, ((v + 0.055) / 1.055) ** 2.4)


def to_stored(light):
    v = numpy.where(light <= 0.0031308, light * 12.92, 1.055 * light ** (1 / 2.4) - 0.055)
    return numpy.clip(numpy.rint(v * 255), 0, 255).astype(numpy.uint8)


def box_linear(pixels, factor):
    height, width, _ = pixels.shape
    h, w = height // factor * factor, width // factor * factor
    light = to_linear(pixels[:h, :w].astype(numpy.float64))
    blocks = light.reshape(h // factor, factor, w // factor, factor, 3).mean(axis=(1, 3))
    return to_stored(blocks)


def ffmpeg_scaled(source, width, height, out, kind):
    if kind == "zscale":
        chain = (f"zscale=tin=iec61966-2-1:t=linear:npl=100,format=gbrpf32le,"
                 f"zscale=w={width}:h={height}:filter=lanczos,"
                 f"zscale=tin=linear:t=iec61966-2-1,format=rgb24")
    else:
        chain = f"scale={width}:{height}:flags=lanczos+accurate_rnd+full_chroma_int,format=rgb24"
    run(["ffmpeg", "-v", "error", "-y", "-i", source, "-vf", chain, out])


def compare(a, b):
    log = run(["ffmpeg", "-i", a, "-i", b, "-lavfi", "[0][1]ssim;[0][1]psnr", "-f", "null",
               "-"]).stderr.decode()
    ssim = float(re.search(r"SSIM .*All:([0-9.]+)", log).group(1))
    psnr = re.search(r"PSNR .*average:([0-9.inf]+)", log).group(1)
    return float(psnr) if psnr != "inf" else float("inf"), ssim


def ours(tool, source, width, height, shrink, enlarge, light, out):
    result = run([tool, source, str(width), str(height), shrink, enlarge, light, out])
    return float(result.stdout.decode().strip())


def pictures_of(folders, limit, work):
    names = []
    for folder in folders:
        for path in sorted(glob.glob(os.path.join(folder, "*"))):
            if path.lower().endswith((".png", ".jpg", ".jpeg")) and os.path.getsize(path) > 500000:
                names.append(path)
    names = names[:limit]
    pattern = os.path.join(work, "testsrc2.png")
    run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=s=3840x2400",
         "-frames:v", "1", pattern])
    return names + [pattern]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build/ci")
    parser.add_argument("--pictures", nargs="*", default=[])
    parser.add_argument("--limit", type=int, default=8)
    args = parser.parse_args()
    tool = os.path.join(os.path.abspath(args.build), "bench", "resample_tool")
    work = tempfile.mkdtemp(prefix="scaling-")
    sources = pictures_of(args.pictures, args.limit, work)
    shrink_rows = {}
    enlarge_rows = {}
    for index, path in enumerate(sources):
        pixels = read_rgb(path)
        height, width, _ = pixels.shape
        height, width = height // 12 * 12, width // 12 * 12
        source = os.path.join(work, f"source{index}.png")
        write_png(numpy.ascontiguousarray(pixels[:height, :width]), source)
        print(f"{os.path.basename(path)}: {width} x {height}", file=sys.stderr, flush=True)
        for factor in (2, 6):
            w, h = width // factor, height // factor
            references = {"box-linear": os.path.join(work, f"box{factor}.png")}
            write_png(box_linear(pixels[:height, :width], factor), references["box-linear"])
            for kind in ("zscale", "swscale"):
                references[kind] = os.path.join(work, f"{kind}{factor}.png")
                ffmpeg_scaled(source, w, h, references[kind], kind)
            for kernel in KERNELS:
                for light in LIGHTS:
                    out = os.path.join(work, "ours.png")
                    took = ours(tool, source, w, h, kernel, "lanczos3", light, out)
                    row = shrink_rows.setdefault((factor, kernel, light), {"ms": []})
                    row["ms"].append(took)
                    for name, reference in references.items():
                        row.setdefault(name, []).append(compare(out, reference))
            if factor == 2:
                for kind in ("zscale", "swscale"):
                    row = shrink_rows.setdefault((factor, f"ffmpeg {kind}", ""), {"ms": []})
                    row.setdefault("box-linear", []).append(
                        compare(references[kind], references["box-linear"]))
                half = references["box-linear"]
                for kernel in KERNELS:
                    for light in LIGHTS:
                        out = os.path.join(work, "up.png")
                        took = ours(tool, half, width, height, "area", kernel, light, out)
                        row = enlarge_rows.setdefault((kernel, light), {"ms": [], "q": []})
                        row["ms"].append(took)
                        row["q"].append(compare(out, source))
                for kind in ("zscale", "swscale"):
                    out = os.path.join(work, "up.png")
                    ffmpeg_scaled(half, width, height, out, kind)
                    enlarge_rows.setdefault((f"ffmpeg {kind}", ""), {"ms": [], "q": []})[
                        "q"].append(compare(out, source))

    def mean(values, at):
        finite = [v[at] for v in values if v[at] != float("inf")]
        return sum(finite) / len(finite) if finite else float("inf")

    print(f"{len(sources)} pictures ({', '.join(os.path.basename(s) for s in sources)})\n")
    print("Shrinking: mean PSNR dB / SSIM against each reference; ms per picture")
    print(f"{'factor':6} {'filter':16} {'light':7} {'box-linear':>16} {'zscale':>16} "
          f"{'swscale':>16} {'ms':>7}")
    for (factor, kernel, light), row in shrink_rows.items():
        cells = []
        for name in ("box-linear", "zscale", "swscale"):
            values = row.get(name)
            cells.append(f"{mean(values, 0):6.2f} / {mean(values, 1):.4f}" if values else "-")
        ms = f"{sum(row['ms']) / len(row['ms']):7.0f}" if row["ms"] else "      -"
        print(f"{factor:6} {kernel:16} {light:7} " + " ".join(f"{c:>16}" for c in cells) + ms)
    print("\nEnlarging the half-size picture back: PSNR dB / SSIM against the picture")
    for (kernel, light), row in enlarge_rows.items():
        ms = f"{sum(row['ms']) / len(row['ms']):7.0f}" if row["ms"] else "      -"
        print(f"{kernel:16} {light:7} {mean(row['q'], 0):6.2f} / {mean(row['q'], 1):.4f} {ms}")


if __name__ == "__main__":
    sys.exit(main())
