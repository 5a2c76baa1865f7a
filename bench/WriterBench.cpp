// Frames per second through the writer module (AddAviFrame on a file opened
// with OpenAviWriter, closed with CloseAviWriter) for every compressor, with
// the application's two kinds of source: the 350 x 262 colour presets and
// the 384 x 288 grey (8-bit) presets, and both enlarged to 1280 x 720,
// 1920 x 1080 and 3840 x 2160 (BenchPictures.h). Beside each, in the same run and frame
// by frame, the codec alone: the same 24-bit frames written straight to the
// AVI library's compressing stream, without the writer's draw and DIB read.
// Counters: both rates, ratio = writer fps / codec-alone fps, and the
// allocations per frame of both paths; a table of the medians ends the run.
//
// Opening and completing the files are outside the timing (completion syncs
// the file to disk, which would swamp the frames). Between frames the source
// changes to the next preset of its set, as in the application; that copy
// is the caller's work and is not timed. Rates are frames per second of the
// process's CPU time: the machine this runs on is shared, so wall-clock time
// would mostly measure the neighbours.
//
//   writer_bench [--benchmark_filter=FFV1] [--benchmark_min_time=0.3]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "avi/Compressors.h"
#include "avi/FourCc.h"
#include "bench/BenchPictures.h"
#include "platform/avifile/AviFile.h"
#include "platform/avifile_dialog/SaveOptions.h"
#include "platform/vcl/Graphics.h"
#include "tests/support/AllocationCounter.h"
#include "writer/AviResources.h"
#include "writer/AviWriter_Single_Compressed.h"
#include "writer/DibConversion.h"

namespace {

using testsupport::AllocationWindow;

constexpr DWORD kQuality = 7500;  // the dialog's default for a new record
// Frames written before the timing starts, on both sides, so that neither
// the timing nor the allocation count includes the headers and the
// encoder's first-frame set-up.
constexpr int kUntimedFrames = 3;

struct SourceSet {
    std::string name;
    std::vector<const char*> files;
    int width;
    int height;
};

const std::vector<const char*> kColourPresets = {"blue_bubbles.bmp", "board_camera.bmp",
                                                 "hand_with_circuit_board.bmp"};
const std::vector<const char*> kGreyPresets = {"lathe_camera_frame.bmp", "motorcycle.bmp",
                                               "press_camera_frame.bmp"};

// The presets at their own sizes, then both kinds at the larger frame sizes.
const std::vector<SourceSet>& SourceSets() {
    static const std::vector<SourceSet> sets = [] {
        std::vector<SourceSet> all{{"Colour350x262", kColourPresets, 350, 262},
                                   {"Grey384x288", kGreyPresets, 384, 288}};
        for (const auto& [width, height] : {std::pair{1280, 720}, {1920, 1080}, {3840, 2160}}) {
            const std::string size = std::to_string(width) + "x" + std::to_string(height);
            all.push_back({"Colour" + size, kColourPresets, width, height});
            all.push_back({"Grey" + size, kGreyPresets, width, height});
        }
        return all;
    }();
    return sets;
}

// The presets of a set as loaded by the application, and the 24-bit DIBs
// the writer makes of them: what the codec-alone side is fed.
struct LoadedSet {
    std::vector<std::unique_ptr<TBitmap>> pictures;
    std::vector<std::byte> header;
    std::vector<std::vector<std::byte>> frames;
};

// Emptied by main before the program ends: the pictures must go while the
// bitmap layer's object table still exists.
std::map<std::string, LoadedSet>& LoadedSets() {
    static std::map<std::string, LoadedSet> loaded;
    return loaded;
}

const LoadedSet& Load(const SourceSet& set) {
    LoadedSet& entry = LoadedSets()[set.name];
    if (!entry.pictures.empty()) {
        return entry;
    }
    constexpr auto kTwentyFourBits = static_cast<std::uint8_t>(TPixelFormat::pf24bit);
    for (const char* file : set.files) {
        const benchpictures::Picture preset =
            benchpictures::ReadBmpPicture(std::string(PRESETS_FOLDER "/").append(file));
        auto picture = std::make_unique<TBitmap>();
        picture->LoadFromMemory(
            benchpictures::BmpFileOf(benchpictures::ScaledTo(preset, set.width, set.height)));
        TBitmap frame;
        frame.SetPixelFormat(TPixelFormat::pf24bit);
        frame.SetHeight(picture->Height());
        frame.SetWidth(picture->Width());
        frame.Canvas().Draw(0, 0, *picture);
        std::int32_t headerSize = 0;
        std::int32_t imageSize = 0;
        GetDibBufferSizes(frame.Handle(), headerSize, imageSize, kTwentyFourBits);
        entry.header.resize(static_cast<std::size_t>(headerSize));
        std::vector<std::byte> bits(static_cast<std::size_t>(imageSize));
        ReadDibBits(frame.Handle(), nullptr, entry.header.data(), bits.data(), kTwentyFourBits);
        entry.frames.push_back(std::move(bits));
        entry.pictures.push_back(std::move(picture));
    }
    return entry;
}

std::filesystem::path BenchFolder() {
    static const std::filesystem::path folder = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "writer-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        return std::filesystem::path(pattern);
    }();
    return folder;
}

std::string BenchName(FOURCC handler, const SourceSet& set) {
    return "Writer/" + avi::FourCcText(handler) + "/" + set.name;
}

// Process CPU time in seconds: all threads (some encoders have their own),
// none of the neighbours on a shared machine.
double ProcessSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

struct Tally {
    double seconds = 0;
    long allocations = 0;
    long frames = 0;

    template <typename Frame>
    void Measure(Frame&& frame) {
        AllocationWindow window;
        const double start = ProcessSeconds();
        frame();
        seconds += ProcessSeconds() - start;
        allocations += window.Count();
        ++frames;
    }
};

// The writer as the application's write command drives it, with the
// compressor chosen through the dialog's seam. The source is one picture
// whose content changes to the next preset of its set before every frame.
class WriterSide {
  public:
    WriterSide(FOURCC handler, const LoadedSet& set) : set_(set) {
        avifile::SetCompressorChooser([handler](HWND, UINT, AVICOMPRESSOPTIONS& options) {
            options.fccType = mmioStringToFOURCCA("vids", 0);
            options.fccHandler = handler;
            options.dwQuality = kQuality;
            options.dwFlags |= AVICOMPRESSF_VALID;
            return INT_PTR{1};
        });
        preview_.Assign(*set.pictures[0]);
        Bitmaps.Clear();
        Bitmaps.Add(&preview_);
        open_ = OpenAviWriter(nullptr, path_);
    }
    ~WriterSide() {
        if (open_) {
            CloseAviWriter();
        }
        Bitmaps.Clear();
        avifile::SetCompressorChooser({});
        std::filesystem::remove(path_);
    }
    WriterSide(const WriterSide&) = delete;
    WriterSide& operator=(const WriterSide&) = delete;

    bool Ready() const { return open_; }
    void Prepare(int position) {
        preview_.Assign(*set_.pictures[static_cast<std::size_t>(position) % set_.pictures.size()]);
    }
    void Write(int position) { AddAviFrame(position); }

  private:
    const LoadedSet& set_;
    const std::string path_ = (BenchFolder() / "writer.avi").string();
    TBitmap preview_;
    bool open_ = false;
};

// The codec alone: the same frames, already 24-bit DIBs, written to a
// compressing stream made as the writer makes it.
class CodecSide {
  public:
    CodecSide(FOURCC handler, const LoadedSet& set) : set_(set) {
        const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(set.header.data());
        library_.Begin();
        AVISTREAMINFOA info{};
        info.fccType = mmioStringToFOURCCA("vids", 0);
        info.dwScale = 1;
        info.dwRate = 25;
        SetRect(&info.rcFrame, 0, 0, header->biWidth, header->biHeight);
        AVICOMPRESSOPTIONS options{};
        options.fccType = info.fccType;
        options.fccHandler = handler;
        options.dwQuality = kQuality;
        options.dwFlags = AVICOMPRESSF_VALID;
        PAVISTREAM stream = nullptr;
        bool ready =
            AVIFileOpenA(file_.Receive(), path_.c_str(), OF_WRITE | OF_CREATE, nullptr) == 0 &&
            AVIFileCreateStreamA(file_.Get(), &stream, &info) == 0;
        raw_.reset(stream);
        stream = nullptr;
        ready = ready && AVIMakeCompressedStream(&stream, raw_.get(), &options, nullptr) == 0;
        compressed_.reset(stream);
        ready_ = ready && AVIStreamSetFormat(compressed_.get(), 0, set.header.data(),
                                             static_cast<LONG>(set.header.size())) == 0;
        frame_.resize(set.frames[0].size());
    }
    ~CodecSide() {
        compressed_.reset();
        raw_.reset();
        file_.Complete();
        std::filesystem::remove(path_);
    }
    CodecSide(const CodecSide&) = delete;
    CodecSide& operator=(const CodecSide&) = delete;

    bool Ready() const { return ready_; }
    void Prepare(int position) {
        const auto& next = set_.frames[static_cast<std::size_t>(position) % set_.frames.size()];
        std::memcpy(frame_.data(), next.data(), frame_.size());
    }
    void Write(int position) {
        LONG samples = 0;
        LONG bytes = 0;
        if (AVIStreamWrite(compressed_.get(), position, 1, frame_.data(),
                           static_cast<LONG>(frame_.size()), 0, &samples, &bytes) != 0) {
            throw std::runtime_error("the frame was refused");
        }
    }

  private:
    const LoadedSet& set_;
    const std::string path_ = (BenchFolder() / "codec.avi").string();
    AviLibraryUse library_;
    AviFileHandle file_;
    AviStreamHandle raw_;
    AviStreamHandle compressed_;
    std::vector<std::byte> frame_;
    bool ready_ = false;
};

// One iteration writes one frame through the writer and the same frame
// through the codec alone, in alternating order, each timed on its own:
// both sides meet the same moments of a busy machine. Preparing the next
// picture (the caller's work) is not counted on either side.
void WriterBesideCodec(benchmark::State& state, FOURCC handler, const SourceSet* source) {
    const LoadedSet& set = Load(*source);
    WriterSide writer(handler, set);
    CodecSide codec(handler, set);
    if (!writer.Ready() || !codec.Ready()) {
        state.SkipWithError("cannot open the writer or the compressing stream");
        return;
    }
    int position = 0;
    // The first frames write the files' headers and set the encoders up.
    for (; position < kUntimedFrames; ++position) {
        writer.Prepare(position);
        writer.Write(position);
        codec.Prepare(position);
        codec.Write(position);
    }
    Tally throughWriter;
    Tally alone;
    try {
        for (auto _ : state) {
            writer.Prepare(position);
            codec.Prepare(position);
            const auto writerFrame = [&] { writer.Write(position); };
            const auto codecFrame = [&] { codec.Write(position); };
            if (position % 2 == 0) {
                throughWriter.Measure(writerFrame);
                alone.Measure(codecFrame);
            } else {
                alone.Measure(codecFrame);
                throughWriter.Measure(writerFrame);
            }
            ++position;
        }
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
        return;
    }
    const double frames = static_cast<double>(throughWriter.frames);
    state.counters["writer_fps"] = frames / throughWriter.seconds;
    state.counters["codec_fps"] = frames / alone.seconds;
    state.counters["ratio"] = alone.seconds / throughWriter.seconds;
    state.counters["writer_allocs"] = static_cast<double>(throughWriter.allocations) / frames;
    state.counters["codec_allocs"] = static_cast<double>(alone.allocations) / frames;
}

// Prints the medians as a table, in the dialog's order of compressors, once
// every run is done.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (!run.error_occurred && run.aggregate_name == "median") {
                medians_[run.run_name.function_name] = run.counters;
            }
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%-28s %-16s %10s %10s %7s %8s %13s %13s\n", "compressor (medians)", "source",
                    "writer fps", "codec fps", "ratio", "beyond", "writer allocs", "codec allocs");
        for (const auto& compressor : avi::AvailableCompressors()) {
            for (const SourceSet& set : SourceSets()) {
                const auto found = medians_.find(BenchName(compressor.handler, set));
                if (found == medians_.end()) {
                    continue;
                }
                const benchmark::UserCounters& counters = found->second;
                const double ratio = counters.at("ratio").value;
                std::printf("%-28s %-16s %10.1f %10.1f %7.3f %7.1f%% %13.3f %13.3f\n",
                            compressor.displayName.c_str(), set.name.c_str(),
                            counters.at("writer_fps").value, counters.at("codec_fps").value, ratio,
                            100.0 * (1.0 / ratio - 1.0), counters.at("writer_allocs").value,
                            counters.at("codec_allocs").value);
            }
        }
        std::printf(
            "ratio = writer fps / codec-alone fps; beyond = the writer's time per frame "
            "beyond the codec's\n");
    }

  private:
    std::map<std::string, benchmark::UserCounters> medians_;
};

}  // namespace

int main(int argc, char** argv) {
    av_log_set_level(AV_LOG_ERROR);
    std::vector<char*> arguments(argv, argv + argc);
    // Interleaved at random, so that a busy moment of the machine does not
    // fall on one side of a pair only; a flag on the command line wins.
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    std::string minimumTime = "--benchmark_min_time=0.1";
    arguments.insert(arguments.begin() + 1, {interleave.data(), minimumTime.data()});
    int count = static_cast<int>(arguments.size());
    constexpr int kRepetitions = 3;
    // Cinepak takes over 100 ms a frame: a fixed, small number of frames.
    constexpr int kSlowCodecFrames = 4;
    for (const auto& compressor : avi::AvailableCompressors()) {
        const std::string tag = avi::FourCcText(compressor.handler);
        for (const SourceSet& set : SourceSets()) {
            if (!avi::FrameSizeRefusal(compressor, set.width, set.height).empty()) {
                continue;  // the writer's open fails for it: nothing to measure
            }
            auto* bench = benchmark::RegisterBenchmark(BenchName(compressor.handler, set).c_str(),
                                                       WriterBesideCodec, compressor.handler, &set);
            bench->Unit(benchmark::kMillisecond)
                ->MeasureProcessCPUTime()
                ->Repetitions(kRepetitions)
                ->ReportAggregatesOnly(true);
            if (tag == "cvid") {
                bench->Iterations(kSlowCodecFrames);
            }
        }
    }
    benchmark::Initialize(&count, arguments.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    FinalizeAviWriter();
    LoadedSets().clear();
    std::filesystem::remove_all(BenchFolder());
    return 0;
}
