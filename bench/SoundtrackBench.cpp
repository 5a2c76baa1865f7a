// What a soundtrack costs a write: the writer module writing the colour
// presets enlarged to 1280 x 720 (10 s at 25 frames per second) with
// Full Frames, Motion JPEG and FFV1, without sound and with a 48 kHz
// stereo soundtrack read from WAV and from FLAC, stored as PCM and coded
// as MP3. The variants of a compressor run in a new random order in every
// repetition; the table gives medians of the process's CPU time and of the
// wall time of the whole write (open to close, the final sync included),
// and each variant's ratio to the write without sound of the same round.
//
//   soundtrack_bench [--repetitions N] [--frames N]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchPictures.h"
#include "platform/avifile/AviFile.h"
#include "platform/avifile_dialog/SaveOptions.h"
#include "platform/vcl/Graphics.h"
#include "tests/support/SoundFiles.h"
#include "tests/support/SoundProbe.h"
#include "writer/AviWriter_Single_Compressed.h"

namespace {

const std::vector<const char*> kColourPresets = {"blue_bubbles.bmp", "board_camera.bmp",
                                                 "hand_with_circuit_board.bmp"};

// Reads the given clock as seconds; the process CPU clock counts every thread of the process, the
// monotonic one wall time.
double Seconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// Takes a copy to sort; with an odd count the middle value, with an even one the mean of the two
// middles: {1, 3, 4, 9} gives 3.5; it needs at least one value.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Variant {
    std::string name;
    AviSoundtrack sound;
};

struct Times {
    double cpu = 0;
    double wall = 0;
};

Times WriteOnce(FOURCC handler, const std::vector<std::unique_ptr<TBitmap>>& pictures,
                const AviSoundtrack& sound, int frames, const std::string& path) {
    // The compression dialog is answered by this function: the chosen handler at quality 7500,
    // marked valid, and 1 returned as the dialog's confirmation.
    avifile::SetCompressorChooser([handler](HWND, UINT, AVICOMPRESSOPTIONS& options) {
        options.fccType = mmioStringToFOURCCA("vids", 0);
        options.fccHandler = handler;
        options.dwQuality = 7500;
        options.dwFlags |= AVICOMPRESSF_VALID;
        return INT_PTR{1};
    });
    // The writer reads the one bitmap in Bitmaps; each frame reassigns its picture before
    // AddAviFrame, cycling through the presets.
    TBitmap preview;
    preview.Assign(*pictures[0]);
    Bitmaps.Clear();
    Bitmaps.Add(&preview);
    AviSoundtrack withCount = sound;
    withCount.FrameCount = frames;
    SetAviSoundtrack(withCount);
    // Both clocks start before the open and stop after the close, so opening and closing are
    // inside the times.
    const double cpu = Seconds(CLOCK_PROCESS_CPUTIME_ID);
    const double wall = Seconds(CLOCK_MONOTONIC);
    if (!OpenAviWriter(nullptr, path)) {
        std::fprintf(stderr, "open failed: %s\n", AviWriterFailureReason().c_str());
        std::exit(1);
    }
    for (int i = 0; i < frames; ++i) {
        preview.Assign(*pictures[static_cast<std::size_t>(i) % pictures.size()]);
        AddAviFrame(i);
    }
    if (!CloseAviWriter()) {
        std::fprintf(stderr, "close failed: %s\n", AviWriterFailureReason().c_str());
        std::exit(1);
    }
    const Times times{Seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu, Seconds(CLOCK_MONOTONIC) - wall};
    Bitmaps.Clear();
    // The output is deleted after each write, so every variant starts without the previous file on
    // disk.
    std::filesystem::remove(path);
    return times;
}

}  // namespace

int main(int argc, char** argv) {
    int repetitions = 5;
    int frames = 250;
    // Options are read in name and value pairs; unknown names are skipped, and a last name without
    // a value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--repetitions") == 0) {
            repetitions = std::atoi(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--frames") == 0) {
            frames = std::atoi(argv[i + 1]);
        }
    }
    char pattern[] = "/tmp/soundtrack-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::filesystem::path folder(pattern);
    // The sound lasts one second longer than the video: 250 frames give 10 s of pictures and 11 s
    // of sine.
    const double seconds = frames / 25.0 + 1;
    const auto sine = testsupport::Sine(48000, 2, seconds, 440);
    const std::string wav = (folder / "sound.wav").string();
    const std::string flac = (folder / "sound.flac").string();
    testsupport::WriteWav(wav, 48000, 2, sine);
    testsupport::EncodeSoundFile(flac, "flac", 48000, 2, sine);
    const std::vector<Variant> variants = {
        {"none", {}},
        {"wav-pcm", {wav, AviSoundCoding::Pcm}},
        {"flac-pcm", {flac, AviSoundCoding::Pcm}},
        {"wav-mp3", {wav, AviSoundCoding::Mp3}},
    };
    auto pictures = std::make_unique<std::vector<std::unique_ptr<TBitmap>>>();
    for (const char* file : kColourPresets) {
        const auto preset = benchpictures::ReadBmpPicture(std::string(PRESETS_FOLDER) + "/" + file);
        auto picture = std::make_unique<TBitmap>();
        picture->LoadFromMemory(
            benchpictures::BmpFileOf(benchpictures::ScaledTo(preset, 1280, 720)));
        pictures->push_back(std::move(picture));
    }
    // A fixed seed, so the shuffled orders repeat from run to run.
    std::mt19937 random(12345);
    std::printf("%-5s %-9s %10s %10s %9s %9s\n", "codec", "sound", "cpu s", "wall s", "cpu x",
                "wall x");
    for (const char* code : {"DIB ", "MJPG", "FFV1"}) {
        // "DIB " maps to handler 0, the Full Frames write; the others go through their
        // four-character code.
        const FOURCC handler = code[0] == 'D' ? 0 : mmioStringToFOURCCA(code, 0);
        std::map<std::string, std::vector<double>> cpu, wall, cpuRatio, wallRatio;
        for (int round = 0; round < repetitions; ++round) {
            std::vector<std::size_t> order(variants.size());
            for (std::size_t i = 0; i < order.size(); ++i) {
                order[i] = i;
            }
            std::shuffle(order.begin(), order.end(), random);
            std::map<std::string, Times> times;
            for (const std::size_t v : order) {
                times[variants[v].name] = WriteOnce(handler, *pictures, variants[v].sound, frames,
                                                    (folder / "out.avi").string());
            }
            for (const Variant& variant : variants) {
                const Times& t = times[variant.name];
                cpu[variant.name].push_back(t.cpu);
                wall[variant.name].push_back(t.wall);
                // Each ratio divides by the write without sound of the same round, present in
                // every round since "none" is one of the variants.
                cpuRatio[variant.name].push_back(t.cpu / times["none"].cpu);
                wallRatio[variant.name].push_back(t.wall / times["none"].wall);
            }
        }
        for (const Variant& variant : variants) {
            std::printf("%-5s %-9s %10.3f %10.3f %9.3f %9.3f\n", code, variant.name.c_str(),
                        Median(cpu[variant.name]), Median(wall[variant.name]),
                        Median(cpuRatio[variant.name]), Median(wallRatio[variant.name]));
        }
    }
    pictures.reset();
    // The soundtrack and the dialog's answer are reset once every write is done, after the
    // pictures are freed.
    SetAviSoundtrack({});
    avifile::SetCompressorChooser({});
    std::filesystem::remove_all(folder);
    return 0;
}
