// The conversion of one 24-bit frame into an encoder's pixel format, alone:
// the compressors' own converter (avi::MakeFrameConverter with the
// recipe's filter, siting, rounding and range) beside plain bilinear
// swscale to the same format, range and matrix, and beside the compressors'
// earlier choice (bilinear with exact rounding for YUV targets). Every
// iteration converts the same frame with all three, in a rotating order,
// each timed on its own, so that a busy moment of the shared machine falls
// on all of them. Counters: milliseconds per frame of each, and the ratios
// of the compressors' converter over each baseline; a table of the medians
// ends the run. RGB targets take the same conversion all three ways: their
// ratios show what the pairing itself leaves.
//
//   conversion_bench [--benchmark_filter=MJPG] [--benchmark_min_time=0.3]
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <utility>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "avi/Compressors.h"
#include "avi/EncoderSetup.h"
#include "avi/FourCc.h"
#include "avi/LibavHandles.h"
#include "bench/BenchPictures.h"

namespace {

struct FrameSize {
    int width;
    int height;
};

constexpr std::array<FrameSize, 2> kSizes = {{{384, 288}, {1920, 1080}}};
constexpr std::array<const char*, 3> kConverters = {"ours", "bilinear", "earlier"};

std::string SizeName(const FrameSize& size) {
    return std::to_string(size.width) + "x" + std::to_string(size.height);
}

std::string BenchName(const avi::CompressorInfo& compressor, const FrameSize& size) {
    return "Conversion/" + avi::FourCcText(compressor.handler) + "/" + SizeName(size);
}

// The blue-bubbles preset enlarged to the size, as bottom-up DIB rows.
struct Dib {
    std::vector<std::uint8_t> rows;
    int stride = 0;
    int height = 0;

    // The plane pointer and stride that read it top row first, as the
    // compressors hand a DIB to swscale.
    const std::uint8_t* TopRow() const {
        return rows.data() +
               static_cast<std::size_t>(height - 1) * static_cast<std::size_t>(stride);
    }
};

Dib MakeDib(const FrameSize& size) {
    const benchpictures::Picture picture = benchpictures::ScaledTo(
        benchpictures::ReadBmpPicture(std::string(PRESETS_FOLDER) + "/blue_bubbles.bmp"),
        size.width, size.height);
    Dib dib;
    dib.stride = static_cast<int>(picture.stride);
    dib.height = picture.height;
    dib.rows.resize(picture.rows.size());
    for (int y = 0; y < picture.height; ++y) {
        std::copy_n(
            picture.Row(y), picture.stride,
            dib.rows.begin() + static_cast<std::ptrdiff_t>(picture.height - 1 - y) * dib.stride);
    }
    return dib;
}

bool ToYuv(const AVCodecContext& encoder) {
    return (av_pix_fmt_desc_get(encoder.pix_fmt)->flags & AV_PIX_FMT_FLAG_RGB) == 0;
}

// swscale's bilinear conversion to the encoder's format, range and matrix;
// exact: with exact rounding, as the compressors converted before they
// averaged the colour planes.
avi::ScalerPtr BilinearConverter(const AVCodecContext& encoder, bool exact) {
    const bool yuv = ToYuv(encoder);
    const int flags = SWS_BILINEAR | (exact && yuv ? SWS_ACCURATE_RND : 0);
    avi::ScalerPtr scaler(sws_getContext(encoder.width, encoder.height, AV_PIX_FMT_BGR24,
                                         encoder.width, encoder.height, encoder.pix_fmt, flags,
                                         nullptr, nullptr, nullptr));
    if (scaler && yuv) {
        const int* coefficients = sws_getCoefficients(
            encoder.colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_DEFAULT);
        const int fullRange = encoder.color_range == AVCOL_RANGE_JPEG ? 1 : 0;
        sws_setColorspaceDetails(scaler.get(), coefficients, 1, coefficients, fullRange, 0, 1 << 16,
                                 1 << 16);
    }
    return scaler;
}

double ProcessSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

void ConvertBesideBaselines(benchmark::State& state, const avi::CompressorInfo* compressor,
                            FrameSize size) {
    const Dib dib = MakeDib(size);
    avi::CodecContextPtr encoder;
    std::array<avi::ScalerPtr, kConverters.size()> scalers;
    avi::FramePtr frame;
    try {
        encoder = avi::OpenEncoder(*compressor, avi::DefaultCompressionSettings(), size.width,
                                   size.height, {.ceiling = nullptr, .threads = 1});
        scalers[0] = avi::MakeFrameConverter(*encoder, avi::SourcePixels::Bgr24);
        frame = avi::MakeEncoderFrame(*encoder);
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
        return;
    }
    state.SetLabel(av_get_pix_fmt_name(encoder->pix_fmt));
    scalers[1] = BilinearConverter(*encoder, false);
    scalers[2] = BilinearConverter(*encoder, true);
    if (!scalers[1] || !scalers[2]) {
        state.SkipWithError("swscale refused the bilinear conversion");
        return;
    }
    const std::uint8_t* planes[4] = {dib.TopRow(), nullptr, nullptr, nullptr};
    const int strides[4] = {-dib.stride, 0, 0, 0};
    std::array<double, kConverters.size()> seconds{};
    std::size_t first = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < scalers.size(); ++i) {
            const std::size_t which = (first + i) % scalers.size();
            const double start = ProcessSeconds();
            sws_scale(scalers[which].get(), planes, strides, 0, size.height, frame->data,
                      frame->linesize);
            seconds[which] += ProcessSeconds() - start;
        }
        first = (first + 1) % scalers.size();
    }
    const double frames = static_cast<double>(state.iterations());
    for (std::size_t i = 0; i < kConverters.size(); ++i) {
        state.counters[std::string(kConverters[i]) + "_ms"] = 1000 * seconds[i] / frames;
    }
    state.counters["ours/bilinear"] = seconds[0] / seconds[1];
    state.counters["ours/earlier"] = seconds[0] / seconds[2];
}

// The medians as a table, in the dialog's order of compressors.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (!run.error_occurred && run.aggregate_name == "median") {
                medians_[run.run_name.function_name] = {run.counters, run.report_label};
            }
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%-28s %-10s %-10s %9s %9s %9s %13s %12s\n", "compressor (medians)", "size",
                    "format", "ours ms", "bilin ms", "earlier", "ours/bilinear", "ours/earlier");
        for (const auto& compressor : avi::AvailableCompressors()) {
            for (const FrameSize& size : kSizes) {
                const auto found = medians_.find(BenchName(compressor, size));
                if (found == medians_.end()) {
                    continue;
                }
                const auto& [c, format] = found->second;
                std::printf("%-28s %-10s %-10s %9.3f %9.3f %9.3f %13.3f %12.3f\n",
                            compressor.displayName.c_str(), SizeName(size).c_str(), format.c_str(),
                            c.at("ours_ms").value, c.at("bilinear_ms").value,
                            c.at("earlier_ms").value, c.at("ours/bilinear").value,
                            c.at("ours/earlier").value);
            }
        }
        std::printf(
            "ms: process CPU milliseconds per frame; bilinear: plain bilinear swscale; earlier: "
            "bilinear with exact rounding for YUV targets\n");
    }

  private:
    // Counters and the pixel format, per benchmark.
    std::map<std::string, std::pair<benchmark::UserCounters, std::string>> medians_;
};

}  // namespace

int main(int argc, char** argv) {
    av_log_set_level(AV_LOG_ERROR);
    std::vector<char*> arguments(argv, argv + argc);
    std::string minimumTime = "--benchmark_min_time=0.2";
    arguments.insert(arguments.begin() + 1, minimumTime.data());
    int count = static_cast<int>(arguments.size());
    for (const auto& compressor : avi::AvailableCompressors()) {
        if (!avi::HasEncoder(compressor)) {
            continue;  // uncompressed frames are not converted
        }
        for (const FrameSize& size : kSizes) {
            if (!avi::FrameSizeRefusal(compressor, size.width, size.height).empty()) {
                continue;
            }
            benchmark::RegisterBenchmark(BenchName(compressor, size).c_str(),
                                         ConvertBesideBaselines, &compressor, size)
                ->Unit(benchmark::kMillisecond)
                ->MeasureProcessCPUTime()
                ->Repetitions(3)
                ->ReportAggregatesOnly(true);
        }
    }
    benchmark::Initialize(&count, arguments.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
