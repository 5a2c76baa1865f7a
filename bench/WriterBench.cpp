// Frames per second through the writer module (AddAviFrame on a file opened
// with OpenAviWriter, closed with CloseAviWriter) for every compressor, with
// the application's two kinds of source: the 350 x 262 colour presets and
// the 384 x 288 grey (8-bit) presets. Beside each, in the same run, the
// codec alone: the same 24-bit frames written straight to the AVI library's
// compressing stream, without the writer's draw and DIB read. The table at
// the end gives writer fps / codec-alone fps, and each run reports the
// allocations per frame of both paths.
//
// One iteration is one frame. Opening and completing the file are outside
// the timing on both sides (completion syncs the file to disk, which would
// swamp the frames). Between frames the source changes to the next preset
// of its set, as in the application; that copy is not timed on either side.
// Rates are frames per second of the process's CPU time: the machine this
// runs on is shared, so wall-clock time would mostly measure the neighbours.
//
//   writer_bench --benchmark_min_time=0.05
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "platform/avifile/AviFile.h"
#include "platform/avifile/Compressors.h"
#include "platform/avifile/FourCC.h"
#include "platform/avifile/SaveOptions.h"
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
    const char* name;
    std::vector<const char*> files;
};

const SourceSet kColour{"Colour350x262",
                        {"blue_bubbles.bmp", "board_camera.bmp", "hand_with_circuit_board.bmp"}};
const SourceSet kGrey{"Grey384x288",
                      {"lathe_camera_frame.bmp", "motorcycle.bmp", "press_camera_frame.bmp"}};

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
        auto picture = std::make_unique<TBitmap>();
        picture->LoadFromFile(std::string(PRESETS_FOLDER) + "/" + file);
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

void ReportPerFrame(benchmark::State& state, long allocations) {
    const auto frames = static_cast<double>(state.iterations());
    state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    state.counters["allocs/frame"] = frames > 0 ? static_cast<double>(allocations) / frames : 0;
}

// The writer as the application's write command drives it, with the
// compressor chosen through the dialog's seam.
void ThroughWriter(benchmark::State& state, FOURCC handler, const SourceSet* set) {
    const LoadedSet& loaded = Load(*set);
    const std::string path = (BenchFolder() / "writer.avi").string();
    avifile::SetCompressorChooser([handler](HWND, UINT, AVICOMPRESSOPTIONS& options) {
        options.fccType = mmioStringToFOURCCA("vids", 0);
        options.fccHandler = handler;
        options.dwQuality = kQuality;
        options.dwFlags |= AVICOMPRESSF_VALID;
        return INT_PTR{1};
    });
    TBitmap preview;
    preview.Assign(*loaded.pictures[0]);
    Bitmaps.Clear();
    Bitmaps.Add(&preview);
    if (!OpenAviWriter(nullptr, path)) {
        state.SkipWithError("the writer did not open");
        return;
    }
    int position = 0;
    // The first frames write the file's headers and set up the encoder.
    for (; position < kUntimedFrames; ++position) {
        preview.Assign(*loaded.pictures[static_cast<std::size_t>(position) % 3]);
        AddAviFrame(position);
    }
    long allocations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        preview.Assign(*loaded.pictures[static_cast<std::size_t>(position) % 3]);
        state.ResumeTiming();
        AllocationWindow window;
        AddAviFrame(position++);
        allocations += window.Count();
    }
    CloseAviWriter();
    Bitmaps.Clear();
    avifile::SetCompressorChooser({});
    std::filesystem::remove(path);
    ReportPerFrame(state, allocations);
}

// The codec alone: the same frames, already 24-bit DIBs, written to a
// compressing stream made as the writer makes it.
void CodecAlone(benchmark::State& state, FOURCC handler, const SourceSet* set) {
    const LoadedSet& loaded = Load(*set);
    const std::string path = (BenchFolder() / "codec.avi").string();
    const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(loaded.header.data());
    AviLibraryUse library;
    library.Begin();
    AviFileHandle file;
    AviStreamHandle raw;
    AviStreamHandle compressed;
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
    bool ready = AVIFileOpenA(file.Receive(), path.c_str(), OF_WRITE | OF_CREATE, nullptr) == 0 &&
                 AVIFileCreateStreamA(file.Get(), &stream, &info) == 0;
    raw.reset(stream);
    stream = nullptr;
    ready = ready && AVIMakeCompressedStream(&stream, raw.get(), &options, nullptr) == 0;
    compressed.reset(stream);
    ready = ready && AVIStreamSetFormat(compressed.get(), 0, loaded.header.data(),
                                        static_cast<LONG>(loaded.header.size())) == 0;
    if (!ready) {
        state.SkipWithError("cannot set up the compressing stream");
        return;
    }
    std::vector<std::byte> frame(loaded.frames[0].size());
    int position = 0;
    for (; position < kUntimedFrames; ++position) {
        const auto& next = loaded.frames[static_cast<std::size_t>(position) % 3];
        if (AVIStreamWrite(compressed.get(), position, 1, next.data(),
                           static_cast<LONG>(next.size()), 0, nullptr, nullptr) != 0) {
            state.SkipWithError("the frame was refused");
            return;
        }
    }
    long allocations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto& next = loaded.frames[static_cast<std::size_t>(position) % 3];
        std::memcpy(frame.data(), next.data(), frame.size());
        state.ResumeTiming();
        AllocationWindow window;
        LONG samples = 0;
        LONG bytes = 0;
        if (AVIStreamWrite(compressed.get(), position++, 1, frame.data(),
                           static_cast<LONG>(frame.size()), 0, &samples, &bytes) != 0) {
            state.SkipWithError("the frame was refused");
            break;
        }
        allocations += window.Count();
    }
    compressed.reset();
    raw.reset();
    file.Complete();
    std::filesystem::remove(path);
    ReportPerFrame(state, allocations);
}

// Collects each run's medians and prints writer / codec-alone per
// compressor and source at the end.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.aggregate_name != "median") {
                continue;
            }
            medians_[run.run_name.function_name] = {run.counters.at("fps").value,
                                                    run.counters.at("allocs/frame").value};
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%-28s %-14s %10s %10s %8s %14s %14s\n", "compressor", "source", "writer fps",
                    "codec fps", "ratio", "writer allocs", "codec allocs");
        for (const auto& compressor : avifile::AvailableCompressors()) {
            for (const SourceSet* set : {&kColour, &kGrey}) {
                const std::string suffix =
                    avifile::FourCCText(compressor.handler) + "/" + set->name;
                const auto writer = medians_.find("Writer/" + suffix);
                const auto codec = medians_.find("CodecAlone/" + suffix);
                if (writer == medians_.end() || codec == medians_.end()) {
                    continue;
                }
                std::printf("%-28s %-14s %10.1f %10.1f %7.1f%% %14.3f %14.3f\n",
                            compressor.displayName.c_str(), set->name, writer->second.fps,
                            codec->second.fps, 100.0 * writer->second.fps / codec->second.fps,
                            writer->second.allocations, codec->second.allocations);
            }
        }
    }

  private:
    struct Figures {
        double fps;
        double allocations;
    };
    std::map<std::string, Figures> medians_;
};

}  // namespace

int main(int argc, char** argv) {
    av_log_set_level(AV_LOG_ERROR);
    std::vector<char*> arguments(argv, argv + argc);
    // Interleaved at random, so that a busy moment of the machine does not
    // fall on one side of a pair only; a flag on the command line wins.
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    std::string minimumTime = "--benchmark_min_time=0.05";
    arguments.insert(arguments.begin() + 1, {interleave.data(), minimumTime.data()});
    int count = static_cast<int>(arguments.size());
    constexpr int kRepetitions = 3;
    // Cinepak takes tens of milliseconds a frame: a fixed, small number.
    constexpr int kSlowCodecFrames = 12;
    for (const auto& compressor : avifile::AvailableCompressors()) {
        const std::string tag = avifile::FourCCText(compressor.handler);
        for (const SourceSet* set : {&kColour, &kGrey}) {
            const std::string suffix = tag + "/" + set->name;
            for (auto* bench :
                 {benchmark::RegisterBenchmark(("Writer/" + suffix).c_str(), ThroughWriter,
                                               compressor.handler, set),
                  benchmark::RegisterBenchmark(("CodecAlone/" + suffix).c_str(), CodecAlone,
                                               compressor.handler, set)}) {
                bench->Unit(benchmark::kMillisecond)
                    ->MeasureProcessCPUTime()
                    ->Repetitions(kRepetitions)
                    ->ReportAggregatesOnly(true);
                if (tag == "cvid") {
                    bench->Iterations(kSlowCodecFrames);
                }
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
