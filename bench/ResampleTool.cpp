// Scales one picture with a chosen filter of the frame path's scaler, for
// bench/scaling_quality.py to set beside a reference scaling:
//
//   resample_tool IN.png WIDTH HEIGHT SHRINK ENLARGE LIGHT OUT.png
//
// SHRINK and ENLARGE are area, lanczos3 or catmullrom; LIGHT is linear or
// gamma (the stored values). Prints the milliseconds the scaling took.
#include <QImage>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "app/pictures/Resample.h"

namespace {

bool KernelNamed(const char* name, ResampleKernel& kernel) {
    if (std::strcmp(name, "area") == 0) {
        kernel = ResampleKernel::Area;
    } else if (std::strcmp(name, "lanczos3") == 0) {
        kernel = ResampleKernel::Lanczos3;
    } else if (std::strcmp(name, "catmullrom") == 0) {
        kernel = ResampleKernel::CatmullRom;
    } else {
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    ResampleFilter filter;
    if (argc != 8 || !KernelNamed(argv[4], filter.shrink) ||
        !KernelNamed(argv[5], filter.enlarge)) {
        std::fprintf(stderr,
                     "usage: resample_tool IN.png WIDTH HEIGHT SHRINK ENLARGE LIGHT OUT.png\n");
        return 2;
    }
    filter.linearLight = std::strcmp(argv[6], "linear") == 0;
    filter.linearLightEnlarging = filter.linearLight;
    const QImage in =
        QImage(QString::fromLocal8Bit(argv[1])).convertToFormat(QImage::Format_RGB888);
    if (in.isNull()) {
        std::fprintf(stderr, "resample_tool: cannot read %s\n", argv[1]);
        return 1;
    }
    const auto start = std::chrono::steady_clock::now();
    const QImage out = Resample(in, QSize(std::atoi(argv[2]), std::atoi(argv[3])), filter);
    const auto took = std::chrono::steady_clock::now() - start;
    if (!out.save(QString::fromLocal8Bit(argv[7]), "PNG")) {
        std::fprintf(stderr, "resample_tool: cannot write %s\n", argv[7]);
        return 1;
    }
    std::printf("%.1f\n", std::chrono::duration<double, std::milli>(took).count());
    return 0;
}
