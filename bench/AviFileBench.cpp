// Frames per second through the AVI library for every compressor at the
// application's 350 x 262, beside the same encoder fed the same frames
// directly through libavcodec, and uncompressed writing beside a plain
// write() of the same bytes. The table at the end gives the ratios.
//
// Rates are frames per second of the process's CPU time (all threads,
// kernel time included): the machine this runs on is shared, so wall-clock
// time would mostly measure the neighbours.
//
//   avifile_bench --benchmark_min_time=0.3
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

#include "avi/Compressors.h"
#include "avi/EncoderSetup.h"
#include "avi/Error.h"
#include "avi/FourCc.h"
#include "avi/LibavHandles.h"
#include "platform/avifile/AviFile.h"
#include "platform/gdi/Gdi.h"

namespace {

constexpr int kWidth = 350;
constexpr int kHeight = 262;
constexpr int kDistinctFrames = 25;

// Frames as the writer hands them over: 24-bit bottom-up DIBs with padded
// rows; a smooth gradient, a moving square and fine stripes.
struct Frames {
    BITMAPINFOHEADER header{};
    std::vector<std::vector<std::uint8_t>> images;
};

const Frames& TestFrames() {
    static const Frames frames = [] {
        Frames f;
        const std::uint32_t rowBytes = (kWidth * 3 + 3) & ~3u;
        f.header = {40, kWidth, kHeight, 1, 24, BI_RGB, rowBytes * kHeight, 0, 0, 0, 0};
        for (int i = 0; i < kDistinctFrames; ++i) {
            std::vector<std::uint8_t> image(f.header.biSizeImage, 0);
            for (int row = 0; row < kHeight; ++row) {
                const int y = kHeight - 1 - row;
                for (int x = 0; x < kWidth; ++x) {
                    std::uint8_t* p = &image[row * rowBytes + x * 3];
                    p[0] = static_cast<std::uint8_t>(255 * x / kWidth);
                    p[1] = static_cast<std::uint8_t>(255 * y / kHeight);
                    p[2] = static_cast<std::uint8_t>((x + y + 4 * i) % 256);
                    if (x >= 5 * i && x < 5 * i + 80 && y >= 90 && y < 160) {
                        p[0] = p[1] = p[2] = 240;
                    }
                    if (y > 200 && (x / 2) % 2 == 0) {
                        p[0] /= 2;
                        p[1] /= 2;
                        p[2] /= 2;
                    }
                }
            }
            f.images.push_back(std::move(image));
        }
        return f;
    }();
    return frames;
}

std::filesystem::path BenchFolder() {
    static const std::filesystem::path folder = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "avifile-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        return std::filesystem::path(pattern);
    }();
    return folder;
}

void Fail(benchmark::State& state, const std::string& what) {
    state.SkipWithError(what.c_str());
}

// Through the library: a compressing stream on a file's stream, as the
// writer module uses it. Opening and completing the file are outside the
// timing; every write is one frame.
void ThroughLayer(benchmark::State& state, FOURCC handler) {
    const Frames& frames = TestFrames();
    const std::string path = (BenchFolder() / "layer.avi").string();
    AVIFileInit();
    PAVIFILE file = nullptr;
    PAVISTREAM raw = nullptr;
    PAVISTREAM compressed = nullptr;
    AVISTREAMINFOA info{};
    info.fccType = mmioStringToFOURCCA("vids", 0);
    info.dwScale = 1;
    info.dwRate = 25;
    SetRect(&info.rcFrame, 0, 0, kWidth, kHeight);
    AVICOMPRESSOPTIONS options{};
    options.fccType = info.fccType;
    options.fccHandler = handler;
    // The defaults the direct encoder gets too (DefaultCompressionSettings).
    options.dwQuality = avi::kDefaultQuality;
    options.dwKeyFrameEvery = avi::kDefaultKeyFrameEvery;
    options.dwFlags = AVICOMPRESSF_KEYFRAMES;
    if (AVIFileOpenA(&file, path.c_str(), OF_WRITE | OF_CREATE, nullptr) != AVIERR_OK ||
        AVIFileCreateStreamA(file, &raw, &info) != AVIERR_OK ||
        AVIMakeCompressedStream(&compressed, raw, &options, nullptr) != AVIERR_OK ||
        AVIStreamSetFormat(compressed, 0, &frames.header, sizeof frames.header) != AVIERR_OK) {
        Fail(state, "cannot set up the stream");
    }
    LONG position = 0;
    for (auto _ : state) {
        const auto& image = frames.images[position % kDistinctFrames];
        if (AVIStreamWrite(compressed, position, 1, image.data(), static_cast<LONG>(image.size()),
                           0, nullptr, nullptr) != AVIERR_OK) {
            Fail(state, "write failed");
            break;
        }
        ++position;
    }
    AVIStreamRelease(raw);
    AVIStreamRelease(compressed);
    AVIFileRelease(file);
    AVIFileExit();
    std::filesystem::remove(path);
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// The same encoder, opened by the same setup as the library's compressor,
// driven directly: convert the DIB with swscale, send the frame, take the
// packets, and (writePackets) write each with write(), the least a file of
// them costs.
void DirectLibav(benchmark::State& state, const avi::CompressorInfo* compressor,
                 bool writePackets) {
    const std::string path = (BenchFolder() / "direct.bin").string();
    const int descriptor =
        writePackets ? open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666) : -1;
    if (writePackets && descriptor < 0) {
        Fail(state, "cannot create " + path);
        return;
    }
    const Frames& frames = TestFrames();
    avi::CodecContextPtr context;
    avi::FramePtr frame;
    avi::ScalerPtr scaler;
    try {
        context = avi::OpenEncoder(*compressor, avi::DefaultCompressionSettings(), kWidth, kHeight);
        frame = avi::MakeEncoderFrame(*context);
        scaler = avi::MakeFrameConverter(*context, avi::SourcePixels::Bgr24);
    } catch (const avi::Error& error) {
        Fail(state, error.what());
        return;
    }
    avi::PacketPtr packet(av_packet_alloc());
    const int rowBytes = static_cast<int>(frames.header.biSizeImage) / kHeight;
    std::int64_t bytes = 0;
    bool failed = false;
    const auto drain = [&] {
        int received = 0;
        while ((received = avcodec_receive_packet(context.get(), packet.get())) == 0) {
            bytes += packet->size;
            if (descriptor >= 0 && write(descriptor, packet->data, packet->size) != packet->size) {
                failed = true;
            }
            av_packet_unref(packet.get());
        }
        failed = failed || (received != AVERROR(EAGAIN) && received != AVERROR_EOF);
    };
    std::int64_t position = 0;
    for (auto _ : state) {
        const auto& image = frames.images[position % kDistinctFrames];
        const std::uint8_t* source[4] = {image.data() + (kHeight - 1) * rowBytes};
        const int stride[4] = {-rowBytes};
        failed = failed || av_frame_make_writable(frame.get()) < 0 ||
                 sws_scale(scaler.get(), source, stride, 0, kHeight, frame->data,
                           frame->linesize) != kHeight;
        frame->pts = position++;
        frame->quality = context->global_quality;
        failed = failed || avcodec_send_frame(context.get(), frame.get()) < 0;
        drain();
        if (failed) {
            Fail(state, "encoding or writing failed");
            break;
        }
    }
    if (!failed) {
        avcodec_send_frame(context.get(), nullptr);
        drain();
    }
    benchmark::DoNotOptimize(bytes);
    if (descriptor >= 0) {
        close(descriptor);
        std::filesystem::remove(path);
    }
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// The same bytes written with write(), one call per frame.
void PlainWrite(benchmark::State& state) {
    const Frames& frames = TestFrames();
    const std::string path = (BenchFolder() / "plain.bin").string();
    const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    std::int64_t position = 0;
    for (auto _ : state) {
        const auto& image = frames.images[position++ % kDistinctFrames];
        if (write(descriptor, image.data(), image.size()) != static_cast<ssize_t>(image.size())) {
            Fail(state, "write failed");
            break;
        }
    }
    close(descriptor);
    std::filesystem::remove(path);
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Collects each run's frames per second and prints the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const auto fps = run.counters.find("fps");
            if (fps != run.counters.end() && !run.error_occurred) {
                fps_[run.benchmark_name()] = fps->second.value;
            }
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        // direct: the encoder alone (for Full Frames: write() of the frames);
        // +write: the encoder and a write() of each packet.
        std::printf("\n%-28s %10s %10s %7s %10s %7s\n", "compressor", "layer fps", "direct",
                    "ratio", "+write", "ratio");
        for (const auto& compressor : avi::AvailableCompressors()) {
            const std::string tag = avi::FourCcText(compressor.handler);
            const bool uncompressed = !avi::HasEncoder(compressor);
            const double layer = Find("Layer/" + tag);
            const double direct = Find(uncompressed ? "PlainWrite" : "Direct/" + tag);
            const double written = uncompressed ? direct : Find("DirectWrite/" + tag);
            if (layer > 0 && direct > 0 && written > 0) {
                std::printf("%-28s %10.0f %10.0f %6.1f%% %10.0f %6.1f%%\n",
                            compressor.displayName.c_str(), layer, direct, 100.0 * layer / direct,
                            written, 100.0 * layer / written);
            }
        }
    }

  private:
    // The median of the repetitions.
    double Find(const std::string& prefix) const {
        for (const auto& [name, fps] : fps_) {
            if (name.rfind(prefix + "/", 0) == 0 && name.find("_median") != std::string::npos) {
                return fps;
            }
        }
        return 0;
    }
    std::map<std::string, double> fps_;
};

benchmark::internal::Benchmark* Configure(benchmark::internal::Benchmark* bench, int repetitions) {
    return bench->Unit(benchmark::kMicrosecond)
        ->MeasureProcessCPUTime()
        ->Repetitions(repetitions)
        ->ReportAggregatesOnly(true);
}

}  // namespace

int main(int argc, char** argv) {
    av_log_set_level(AV_LOG_ERROR);
    // Interleaving is the default here; a flag given on the command line wins.
    std::vector<char*> arguments(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    arguments.insert(arguments.begin() + 1, interleave.data());
    int count = static_cast<int>(arguments.size());
    // Uncompressed writing and its plain-write reference run side by side,
    // with the same number of frames, so both meet the page cache alike.
    constexpr int kUncompressedFrames = 400;  // about 110 MB
    // Medians of repeated runs, interleaved at random, steady the figures on a
    // busy machine; the kernel's page cache makes single writing runs vary most.
    constexpr int kRepetitions = 3;
    constexpr int kWriteRepetitions = 7;
    for (const auto& compressor : avi::AvailableCompressors()) {
        const std::string tag = avi::FourCcText(compressor.handler);
        const std::string refusal = avi::FrameSizeRefusal(compressor, kWidth, kHeight);
        if (!refusal.empty()) {
            std::printf("%s left out: it %s\n", compressor.displayName.c_str(), refusal.c_str());
            continue;
        }
        auto* layer = benchmark::RegisterBenchmark(("Layer/" + tag).c_str(), ThroughLayer,
                                                   compressor.handler);
        Configure(layer, kRepetitions);
        if (avi::HasEncoder(compressor)) {
            Configure(benchmark::RegisterBenchmark(("Direct/" + tag).c_str(), DirectLibav,
                                                   &compressor, false),
                      kRepetitions);
            Configure(benchmark::RegisterBenchmark(("DirectWrite/" + tag).c_str(), DirectLibav,
                                                   &compressor, true),
                      kRepetitions);
        } else {
            Configure(layer, kWriteRepetitions)->Iterations(kUncompressedFrames);
            Configure(benchmark::RegisterBenchmark("PlainWrite", PlainWrite), kWriteRepetitions)
                ->Iterations(kUncompressedFrames);
        }
    }
    benchmark::Initialize(&count, arguments.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::filesystem::remove_all(BenchFolder());
    return 0;
}
