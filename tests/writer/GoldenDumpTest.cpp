// Golden dumps of the files the writer makes, in the manner of FFmpeg's FATE
// references: each preset set written with each compressor whose output is
// deterministic, exactly as the window writes it (the set's pictures copied
// one by one into one preview bitmap, frames at the size of the set's first
// picture, each drawn at the top left), then dumped as text (chunk tree,
// header fields, one CRC line per frame) and compared with
// tests/ref/writer/<set>-<code>.txt. Any change to the layout of the file or
// to a frame's bytes shows as a line difference. One more dump has small
// RIFFs, so that the OpenDML layout is pinned too.
//
// Each dump records the libavcodec that made it. Under another one the
// compressors' bytes may differ: a lossy compressor's dump is then skipped,
// and a lossless one's is held to what no version changes (its frames' key
// flags, and decoded pictures equal to the uncompressed file's).
// Uncompressed dumps hold no libavcodec bytes and always compare.
//
// After an intended change, regenerate every dump with
//   cmake --build <build folder> -t golden
// (this program with --update-golden) and review `git diff tests/ref`.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "avi/Compressors.h"
#include "avi/FourCc.h"
#include "avi/FrameCompressor.h"
#include "platform/avifile/AviFileTesting.h"
#include "platform/avifile_dialog/SaveOptions.h"
#include "tests/support/AviDump.h"
#include "tests/support/AviProbe.h"
#include "tests/support/SoundProbe.h"
#include "tests/writer/WriterFixture.h"
#include "tools/generate_presets/PresetPictures.h"
#include "writer/AviWriter_Single_Compressed.h"

namespace writertest {
namespace {

bool updateGolden = false;  // --update-golden: write the dumps instead of comparing

struct PresetSet {
    const char* name;
    int first;  // preset index
    int count;
};

// The window's three choices.
constexpr PresetSet kSets[] = {{"colour", 0, 3}, {"bw", 3, 3}, {"all", 0, 6}};

// Compressors whose bytes depend only on their input and this libavcodec.
// With the suffix of their dumps' names where the files carry a layout of
// the codec's own: FFV1 writes version 3, slices with CRCs.
struct DeterministicCompressor {
    avi::FourCc code;
    const char* suffix;
};
constexpr DeterministicCompressor kDeterministic[] = {{avi::MakeFourCc("DIB "), ""},
                                                      {avi::MakeFourCc("FFV1"), "-v3"},
                                                      {avi::MakeFourCc("HFYU"), ""},
                                                      {avi::MakeFourCc("ULRG"), ""},
                                                      {avi::MakeFourCc("MJPG"), ""}};

// "FFV1", "DIB": the code without trailing blanks, for file and case names.
std::string CodeName(avi::FourCc code) {
    std::string name = avi::FourCcText(code);
    name.erase(name.find_last_not_of(' ') + 1);
    return name;
}

std::vector<std::unique_ptr<TBitmap>> LoadPresets() {
    std::vector<std::unique_ptr<TBitmap>> presets;
    for (const presets::PresetPicture& picture : presets::PresetPictures()) {
        presets.push_back(std::make_unique<TBitmap>());
        presets.back()->LoadFromFile(std::string(RESOURCES_DIR "/presets/") + picture.fileName);
    }
    return presets;
}

// The record the dialog writes back when a person picks handler at the first
// open and presses OK: default quality, a key frame every 25 frames.
void ChooseAsAtFirstUse(avi::FourCc handler) {
    avifile::SetCompressorChooser([handler](HWND, UINT, AVICOMPRESSOPTIONS& options) {
        std::memset(&options, 0, sizeof options);
        options.fccType = avi::MakeFourCc("vids");
        options.fccHandler = handler;
        options.dwQuality = avi::kDefaultQuality;
        options.dwKeyFrameEvery = avi::kDefaultKeyFrameEvery;
        options.dwFlags = AVICOMPRESSF_VALID | AVICOMPRESSF_KEYFRAMES;
        return INT_PTR{1};
    });
}

// The libavcodec running, as its version line in a dump's header.
std::string LibavcodecLine() {
    const unsigned version = avcodec_version();
    return "# libavcodec " + std::to_string(AV_VERSION_MAJOR(version)) + "." +
           std::to_string(AV_VERSION_MINOR(version)) + "." +
           std::to_string(AV_VERSION_MICRO(version));
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The version line of a dump's header; empty when it has none.
std::string RecordedLibavcodec(const std::string& dump) {
    for (const std::string& line : Lines(dump)) {
        if (line.rfind("# libavcodec ", 0) == 0) {
            return line;
        }
    }
    return {};
}

// "libavcodec 59.37.100" from a version line.
std::string VersionOf(const std::string& line) {
    return line.empty() ? "an unrecorded libavcodec" : line.substr(2);
}

// The dump without its version line.
std::string WithoutLibavcodec(const std::string& dump) {
    std::string rest;
    for (const std::string& line : Lines(dump)) {
        if (line.rfind("# libavcodec ", 0) != 0) {
            rest += line + "\n";
        }
    }
    return rest;
}

// "key" or "delta" for each frame line of a dump, in order.
std::vector<std::string> FrameKinds(const std::string& dump) {
    std::vector<std::string> kinds;
    for (const std::string& line : Lines(dump)) {
        const std::size_t number = line.find(" #");
        if (number == std::string::npos) {
            continue;
        }
        std::istringstream fields(line.substr(number + 2));
        std::string index, sizeWord, size, kind;
        fields >> index >> sizeWord >> size >> kind;
        kinds.push_back(kind);
    }
    return kinds;
}

struct GoldenCase {
    PresetSet set;
    avi::FourCc code;
    std::uint64_t riffLimit = 0;  // 0: the writer's own
    const char* suffix = "";      // of the dump's name
    bool sound = false;           // with the soundtrack of SoundtrackSamples()
};

// 0.2 s of a stereo sawtooth at 44.1 kHz, integers only so that its bytes
// are the same on every machine: shorter than the six frames, so the
// soundtrack ends in silence.
std::vector<std::int16_t> SoundtrackSamples() {
    std::vector<std::int16_t> samples;
    for (int i = 0; i < 8820; ++i) {
        samples.push_back(static_cast<std::int16_t>((i * 331) % 16000 - 8000));
        samples.push_back(static_cast<std::int16_t>((i * 127) % 12000 - 6000));
    }
    return samples;
}

void PrintTo(const GoldenCase& c, std::ostream* out) {
    *out << c.set.name << "-" << CodeName(c.code) << c.suffix;
}

std::vector<GoldenCase> GoldenCases() {
    std::vector<GoldenCase> cases;
    for (const PresetSet& set : kSets) {
        for (const DeterministicCompressor& compressor : kDeterministic) {
            cases.push_back({set, compressor.code, 0, compressor.suffix});
        }
    }
    // Frames of 275,624 bytes, two to a RIFF: three RIFFs, standard indexes
    // of two entries and a super index.
    cases.push_back({kSets[2], avi::MakeFourCc("DIB "), 600'000, "-opendml"});
    // The same with a sound stream beside the frames: both streams in every
    // RIFF, each with its own standard indexes.
    cases.push_back({kSets[2], avi::MakeFourCc("DIB "), 600'000, "-opendml-sound", true});
    return cases;
}

class GoldenDumpTest : public WriterFixture, public ::testing::WithParamInterface<GoldenCase> {
  protected:
    void TearDown() override {
        avifile::testing::SetRiffSizeLimit(0);
        SetAviSoundtrack({});
        WriterFixture::TearDown();
    }

    // The window's write: the preview bitmap holds the first picture at the
    // open, and each picture in turn before its frame.
    void WriteSet(const PresetSet& set, avi::FourCc handler, const std::string& path) {
        ChooseAsAtFirstUse(handler);
        const auto presets = LoadPresets();
        preview_.Assign(*presets[static_cast<std::size_t>(set.first)]);
        Bitmaps.Clear();
        Bitmaps.Add(&preview_);
        ASSERT_TRUE(OpenAviWriter(nullptr, path));
        for (int i = 0; i < set.count; ++i) {
            preview_.Assign(*presets[static_cast<std::size_t>(set.first + i)]);
            ASSERT_NO_THROW(AddAviFrame(i)) << "frame " << i;
        }
        ASSERT_TRUE(CloseAviWriter());
    }

    // What no libavcodec changes in a lossless compressor's file: the key
    // flags of its frames, and pictures equal to the uncompressed file's.
    void ExpectWhatNoVersionChanges(const std::string& golden, const std::string& dump,
                                    const std::string& path) {
        EXPECT_EQ(FrameKinds(dump), FrameKinds(golden));
        const std::string uncompressed = PathOf("uncompressed.avi");
        WriteSet(GetParam().set, avi::MakeFourCc("DIB "), uncompressed);
        const auto expected = testsupport::AviProbe(uncompressed).DecodeFrames();
        const auto decoded = testsupport::AviProbe(path).DecodeFrames();
        ASSERT_EQ(decoded.size(), expected.size());
        for (std::size_t i = 0; i < decoded.size(); ++i) {
            EXPECT_TRUE(decoded[i].pixels == expected[i].pixels) << "frame " << i;
        }
    }

    TBitmap preview_;
};

TEST_P(GoldenDumpTest, FileMatchesItsDump) {
    const GoldenCase& c = GetParam();
    const avi::CompressorInfo* compressor = avi::FindCompressor(c.code);
    ASSERT_NE(compressor, nullptr) << "this libavcodec cannot encode " << CodeName(c.code);
    avifile::testing::SetRiffSizeLimit(c.riffLimit);
    if (c.sound) {
        const std::string sound = PathOf("sawtooth.wav");
        testsupport::WriteWav(sound, 44100, 2, SoundtrackSamples());
        SetAviSoundtrack({sound, AviSoundCoding::Pcm, AviSoundLength::Video, 0, c.set.count});
    }
    const std::string path = PathOf("golden.avi");
    WriteSet(c.set, compressor->handler, path);
    if (HasFatalFailure()) {
        return;
    }

    const std::string name = std::string(c.set.name) + "-" + CodeName(c.code) + c.suffix;
    std::string dump = "# " + name + ": presets " + std::to_string(c.set.first) + " to " +
                       std::to_string(c.set.first + c.set.count - 1) + " with " +
                       compressor->displayName;
    if (c.riffLimit != 0) {
        dump += ", RIFFs of at most " + std::to_string(c.riffLimit) + " bytes";
    }
    if (c.sound) {
        dump += ", 0.2 s of 16-bit stereo sound at 44.1 kHz";
    }
    dump += "\n" + LibavcodecLine() + "\n" +
            "# regenerate: cmake --build <build folder> -t golden\n" + testsupport::DumpAvi(path);
    const std::string golden = std::string(GOLDEN_DIR "/") + name + ".txt";
    if (updateGolden) {
        std::filesystem::create_directories(GOLDEN_DIR);
        WriteWholeFile(golden, dump);
        return;
    }
    ASSERT_TRUE(std::filesystem::exists(golden))
        << golden << " is missing; make it with: cmake --build <build folder> -t golden";
    const std::string expected = ReadWholeFile(golden);
    const std::string regenerate =
        "; if the change is intended, regenerate with cmake --build "
        "<build folder> -t golden and review the diff";

    // Frames stored as they come hold no libavcodec bytes.
    if (!avi::HasAbout(*compressor)) {
        EXPECT_EQ(WithoutLibavcodec(expected), WithoutLibavcodec(dump))
            << "the file differs from " << golden << regenerate;
        return;
    }
    const bool sameLibavcodec = RecordedLibavcodec(expected) == LibavcodecLine();
    if (!sameLibavcodec && !compressor->lossless) {
        GTEST_SKIP() << golden << " was made with " << VersionOf(RecordedLibavcodec(expected))
                     << " and this build runs " << VersionOf(LibavcodecLine()) << ": "
                     << compressor->displayName << "'s bytes are only compared under the "
                     << "libavcodec that made them; regenerate the dumps to compare them here";
    }
    if (compressor->lossless) {
        ExpectWhatNoVersionChanges(expected, dump, path);
    }
    if (sameLibavcodec) {
        EXPECT_EQ(expected, dump) << "the file differs from " << golden << regenerate;
    } else {
        std::cout << "[ NOTE     ] " << golden << " was made with "
                  << VersionOf(RecordedLibavcodec(expected)) << ": under "
                  << VersionOf(LibavcodecLine())
                  << " its bytes were not compared, only its key frames and pictures\n";
    }
}

INSTANTIATE_TEST_SUITE_P(SetsAndCompressors, GoldenDumpTest, ::testing::ValuesIn(GoldenCases()),
                         [](const ::testing::TestParamInfo<GoldenCase>& info) {
                             const GoldenCase& c = info.param;
                             return std::string(c.set.name) + "_" + CodeName(c.code) +
                                    (c.riffLimit != 0 ? "_OpenDml" : "") +
                                    (c.sound ? "_Sound" : "");
                         });

}  // namespace
}  // namespace writertest

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--update-golden") == 0) {
            writertest::updateGolden = true;
        }
    }
    return RUN_ALL_TESTS();
}
