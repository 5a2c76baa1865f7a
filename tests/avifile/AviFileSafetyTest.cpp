// What the library's entry points make of the output file's faults: a name
// refused at the open with its reason, a frame the disk refuses dooming the
// file at once, a discard, and a completion that fails at whichever release
// completes the file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "AviTestFiles.h"
#include "platform/avifile/AviFile.h"
#include "platform/avifile/AviFileTesting.h"
#include "tests/support/DiskFaults.h"

namespace {

using testsupport::ReadWholeFile;
using testsupport::WriteWholeFile;

constexpr UINT kWriterMode = OF_WRITE | OF_SHARE_EXCLUSIVE | OF_CREATE;

// The output file's reason reaches the caller as the last error, with the
// platform's result; nothing is created.
TEST(AviFileOpen, RefusedNameFailsWithItsReason) {
    avitest::ScratchFolder folder;
    const std::string name = folder.File("missing/out.avi");
    AVIFileInit();
    PAVIFILE file = reinterpret_cast<PAVIFILE>(1);
    EXPECT_EQ(AVIFileOpenA(&file, name.c_str(), kWriterMode, nullptr), AVIERR_FILEOPEN);
    EXPECT_EQ(file, nullptr);
    const std::string reason = avifile::LastErrorText();
    EXPECT_NE(reason.find(name), std::string::npos) << reason;
    EXPECT_NE(reason.find("No such file or directory"), std::string::npos) << reason;
    AVIFileExit();
    EXPECT_TRUE(folder.Names().empty());
}

// The two ways of keeping an unfinished file out of sight: no name at all
// (O_TMPFILE), or a short hidden name (file systems without O_TMPFILE,
// forced here).
enum class Unfinished { Unnamed, Named };

std::string NameOf(const ::testing::TestParamInfo<Unfinished>& info) {
    return info.param == Unfinished::Named ? "Named" : "Unnamed";
}

class UnfinishedFileTest : public ::testing::TestWithParam<Unfinished> {
  protected:
    void SetUp() override {
        avifile::testing::UseNamedUnfinishedFiles(GetParam() == Unfinished::Named);
    }
    void TearDown() override { avifile::testing::UseNamedUnfinishedFiles(false); }
};

// A frame the disk refuses dooms the file: the unfinished file goes at once,
// with its disk space, not when the handles are released, and the release
// reports the failure.
TEST_P(UnfinishedFileTest, RefusedFrameDropsTheUnfinishedFileAtOnce) {
    avitest::ScratchFolder scratch;
    const std::filesystem::path disk = scratch.Path() / "disk";
    std::filesystem::create_directory(disk);
    const avitest::DibFrames input = avitest::MakeFrames(200, 120, 1);
    PAVIFILE file = nullptr;
    PAVISTREAM raw = nullptr;
    const testsupport::FullDiskOutcome outcome = testsupport::WriteOnFullDisk(
        disk, 1 << 20, 1000,
        {.open =
             [&](const std::string& path) {
                 AVIFileInit();
                 const AVISTREAMINFOA info = avitest::WriterStreamInfo(200, 120);
                 return AVIFileOpenA(&file, path.c_str(), kWriterMode, nullptr) == AVIERR_OK &&
                        AVIFileCreateStreamA(file, &raw, &info) == AVIERR_OK &&
                        AVIStreamSetFormat(raw, 0, &input.header, sizeof input.header) == AVIERR_OK;
             },
         .writeFrame =
             [&](int frame) {
                 return AVIStreamWrite(raw, frame, 1, input.frames[0].data(),
                                       static_cast<LONG>(input.frames[0].size()), AVIIF_KEYFRAME,
                                       nullptr, nullptr) == AVIERR_OK;
             },
         .finish =
             [&] {
                 AVIStreamRelease(raw);
                 const HRESULT released = AVIFileRelease(file);
                 AVIFileExit();
                 return released == AVIERR_OK;
             }});
    EXPECT_EQ(outcome.Faults(), std::vector<std::string>{});
}

// A caller that gives up gets the disk space back at once too.
TEST_P(UnfinishedFileTest, DiscardDropsTheUnfinishedFileAtOnce) {
    avitest::ScratchFolder folder;
    const std::string path = folder.File("movie.avi");
    WriteWholeFile(path, "earlier");
    const avitest::DibFrames input = avitest::MakeFrames(21, 13, 1);
    AVIFileInit();
    PAVIFILE file = nullptr;
    PAVISTREAM raw = nullptr;
    const AVISTREAMINFOA info = avitest::WriterStreamInfo(21, 13);
    ASSERT_EQ(AVIFileOpenA(&file, path.c_str(), kWriterMode, nullptr), AVIERR_OK);
    ASSERT_EQ(AVIFileCreateStreamA(file, &raw, &info), AVIERR_OK);
    ASSERT_EQ(AVIStreamSetFormat(raw, 0, &input.header, sizeof input.header), AVIERR_OK);
    EXPECT_EQ(testsupport::DescriptorsInto(folder.Path()), 2) << "the folder and the file";

    ASSERT_EQ(AVIFileDiscard(file), AVIERR_OK);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"movie.avi"});
    EXPECT_EQ(testsupport::DescriptorsInto(folder.Path()), 0);
    EXPECT_NE(
        AVIStreamWrite(raw, 0, 1, input.frames[0].data(), static_cast<LONG>(input.frames[0].size()),
                       AVIIF_KEYFRAME, nullptr, nullptr),
        AVIERR_OK)
        << "a discarded file takes no frames";

    AVIStreamRelease(raw);
    EXPECT_EQ(AVIFileRelease(file), AVIERR_OK);
    AVIFileExit();
    EXPECT_EQ(ReadWholeFile(path), "earlier");
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"movie.avi"});
}

// A file that cannot be completed when its last reference goes (here its
// folder is gone) names the reason whichever release completes it: the
// file's own, which also returns the failure, or the last release of one of
// its streams, which can only leave the reason as the last error.
TEST_P(UnfinishedFileTest, FailedCompletionIsTheLastErrorWhicheverReleaseCompletes) {
    enum class Last { File, RawStream, CompressedStream };
    const struct {
        const char* what;
        Last last;
    } cases[] = {
        {"the file's release", Last::File},
        {"the raw stream's release", Last::RawStream},
        {"the compressed stream's release", Last::CompressedStream},
    };
    const avitest::DibFrames input = avitest::MakeFrames(21, 13, 2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        avitest::ScratchFolder scratch;
        const std::filesystem::path folder = scratch.Path() / "removed";
        std::filesystem::create_directory(folder);
        const std::string path = (folder / "movie.avi").string();
        AVIFileInit();
        PAVIFILE file = nullptr;
        PAVISTREAM raw = nullptr;
        PAVISTREAM compressed = nullptr;
        const AVISTREAMINFOA info = avitest::WriterStreamInfo(21, 13);
        const AVICOMPRESSOPTIONS options = avitest::Options(0);
        ASSERT_EQ(AVIFileOpenA(&file, path.c_str(), kWriterMode, nullptr), AVIERR_OK);
        ASSERT_EQ(AVIFileCreateStreamA(file, &raw, &info), AVIERR_OK);
        ASSERT_EQ(AVIMakeCompressedStream(&compressed, raw, &options, nullptr), AVIERR_OK);
        ASSERT_EQ(AVIStreamSetFormat(compressed, 0, &input.header, sizeof input.header), AVIERR_OK);
        for (LONG i = 0; i < 2; ++i) {
            ASSERT_EQ(
                AVIStreamWrite(compressed, i, 1, input.frames[i].data(),
                               static_cast<LONG>(input.frames[i].size()), 0, nullptr, nullptr),
                AVIERR_OK);
        }
        std::filesystem::remove_all(folder);
        // A failure of its own first, so that an earlier text cannot pass.
        PAVIFILE unopened = nullptr;
        ASSERT_EQ(AVIFileOpenA(&unopened, nullptr, kWriterMode, nullptr), AVIERR_BADPARAM);

        switch (c.last) {
            case Last::File:
                EXPECT_EQ(AVIStreamRelease(compressed), 0u);
                EXPECT_EQ(AVIStreamRelease(raw), 0u);
                EXPECT_EQ(AVIFileRelease(file), AVIERR_FILEWRITE);
                break;
            case Last::RawStream:
                EXPECT_EQ(AVIStreamRelease(compressed), 0u);
                EXPECT_EQ(AVIFileRelease(file), AVIERR_OK);
                EXPECT_EQ(AVIStreamRelease(raw), 0u);
                break;
            case Last::CompressedStream:
                EXPECT_EQ(AVIStreamRelease(raw), 1u);
                EXPECT_EQ(AVIFileRelease(file), AVIERR_OK);
                EXPECT_EQ(AVIStreamRelease(compressed), 0u);
                break;
        }
        AVIFileExit();
        const std::string reason = avifile::LastErrorText();
        EXPECT_NE(reason.find(path), std::string::npos) << reason;
        EXPECT_NE(reason.find("No such file or directory"), std::string::npos) << reason;
        EXPECT_EQ(testsupport::DescriptorsInto(scratch.Path()), 0);
        EXPECT_TRUE(scratch.Names().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Files, UnfinishedFileTest,
                         ::testing::Values(Unfinished::Unnamed, Unfinished::Named), NameOf);

}  // namespace
