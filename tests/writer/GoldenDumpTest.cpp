// Golden dumps of the files the writer makes, in the manner of FFmpeg's FATE
// references: each preset set written with each compressor whose output is
// deterministic, exactly as the window writes it (the set's pictures copied
// one by one into one preview bitmap, frames at the size of the set's first
// picture, each drawn at the top left), then dumped as text (chunk tree,
// header fields, one CRC line per frame) and compared with
// tests/ref/writer/<set>-<code>.txt. Any change to the layout of the file or
// to a frame's bytes shows as a line difference.
//
// After an intended change, regenerate every dump with
//   cmake --build <build folder> -t golden
// (this program with --update-golden) and review `git diff tests/ref`.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "PresetPictures.h"
#include "avi/Compressors.h"
#include "avi/FourCc.h"
#include "avi/FrameCompressor.h"
#include "platform/avifile_dialog/SaveOptions.h"
#include "tests/support/AviDump.h"
#include "tests/writer/WriterFixture.h"
#include "writer/AviWriter_Single_Compressed.h"

namespace writertest {
namespace {

bool updateGolden = false;  // --update-golden: write the dumps instead of comparing

struct PresetSet {
    const char* name;
    int first;  // preset index
    int count;
};

void PrintTo(const PresetSet& set, std::ostream* out) {
    *out << set.name;
}

// The window's three choices.
constexpr PresetSet kSets[] = {{"colour", 0, 3}, {"bw", 3, 3}, {"all", 0, 6}};

// Compressors whose bytes depend only on their input and this libavcodec.
constexpr avi::FourCc kDeterministic[] = {avi::MakeFourCc("DIB "), avi::MakeFourCc("FFV1"),
                                          avi::MakeFourCc("HFYU"), avi::MakeFourCc("ULRG"),
                                          avi::MakeFourCc("MJPG")};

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

using GoldenCase = std::tuple<PresetSet, avi::FourCc>;

class GoldenDumpTest : public WriterFixture, public ::testing::WithParamInterface<GoldenCase> {};

TEST_P(GoldenDumpTest, FileMatchesItsDump) {
    const auto& [set, code] = GetParam();
    const avi::CompressorInfo* compressor = avi::FindCompressor(code);
    ASSERT_NE(compressor, nullptr) << "this libavcodec cannot encode " << CodeName(code);
    ChooseAsAtFirstUse(compressor->handler);

    // The window's write: the preview bitmap holds the first picture at the
    // open, and each picture in turn before its frame.
    const auto presets = LoadPresets();
    TBitmap preview;
    preview.Assign(*presets[static_cast<std::size_t>(set.first)]);
    Bitmaps.Add(&preview);
    const std::string path = PathOf("golden.avi");
    ASSERT_TRUE(OpenAviWriter(nullptr, path));
    for (int i = 0; i < set.count; ++i) {
        preview.Assign(*presets[static_cast<std::size_t>(set.first + i)]);
        ASSERT_TRUE(AddAviFrame(i));
    }
    ASSERT_TRUE(CloseAviWriter());

    const std::string name = std::string(set.name) + "-" + CodeName(code);
    const std::string dump =
        "# " + name + ": presets " + std::to_string(set.first) + " to " +
        std::to_string(set.first + set.count - 1) + " with " + compressor->displayName + "\n" +
        "# regenerate: cmake --build <build folder> -t golden\n" + testsupport::DumpAvi(path);
    const std::string golden = std::string(GOLDEN_DIR "/") + name + ".txt";
    if (updateGolden) {
        std::filesystem::create_directories(GOLDEN_DIR);
        WriteWholeFile(golden, dump);
        return;
    }
    ASSERT_TRUE(std::filesystem::exists(golden))
        << golden << " is missing; make it with: cmake --build <build folder> -t golden";
    EXPECT_EQ(ReadWholeFile(golden), dump)
        << "the file differs from " << golden << "; if the change is intended, regenerate with "
        << "cmake --build <build folder> -t golden and review the diff";
}

INSTANTIATE_TEST_SUITE_P(SetsAndCompressors, GoldenDumpTest,
                         ::testing::Combine(::testing::ValuesIn(kSets),
                                            ::testing::ValuesIn(kDeterministic)),
                         [](const ::testing::TestParamInfo<GoldenCase>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    CodeName(std::get<1>(info.param));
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
