// Past the RIFF size limit the file continues as OpenDML (AVI 2.0). The
// limit is lowered so that small files reach it.
#include <gtest/gtest.h>

#include <numeric>

#include "AviTestFiles.h"
#include "platform/avifile/AviFileTesting.h"
#include "platform/avifile/Compressors.h"
#include "platform/avifile/FourCC.h"
#include "tests/support/AviProbe.h"
#include "tests/support/RiffWalker.h"

namespace {

using testsupport::RiffChunk;
using testsupport::RiffFile;

// Each RIFF, with its 8-byte header, must fit in this many bytes. The 120 frames of 2,576 bytes
// written below come to about 309,000 bytes, which needs several RIFFs, and the test requires at
// least two.
constexpr std::uint64_t kRiffLimit = 64 * 1024;

// Parameterised by the compressor's handler. SetUp runs before each test and TearDown after it, so
// every write in this suite sees the lowered limit, and the limit is set to 0 again once each test
// ends.
class OpenDml : public testing::TestWithParam<FOURCC> {
  protected:
    void SetUp() override { avifile::testing::SetRiffSizeLimit(kRiffLimit); }
    void TearDown() override { avifile::testing::SetRiffSizeLimit(0); }
};

TEST_P(OpenDml, LargeFilesContinueInFurtherRiffsAndReadBackFrameExact) {
    constexpr int kFrames = 120;
    // 37 x 23 at 24 bits: 2,576-byte frames, about 25 to a RIFF uncompressed.
    const avitest::DibFrames input = avitest::MakeFrames(37, 23, kFrames);
    avitest::ScratchFolder folder;
    const std::string path = folder.File("long.avi");
    ASSERT_EQ(avitest::WriteAvi(path, input, avitest::Options(GetParam())), AVIERR_OK);

    const RiffFile riff(path);
    SCOPED_TRACE(riff.Dump());
    const auto& riffs = riff.TopLevel();
    ASSERT_GE(riffs.size(), 2u) << "the file never left AVI 1.0";
    EXPECT_EQ(riffs[0].Name(), "RIFF:AVI ");
    for (std::size_t i = 0; i < riffs.size(); ++i) {
        // A chunk's size field leaves out its own 8-byte id and size, so the RIFF takes size + 8
        // bytes on disk.
        EXPECT_LE(riffs[i].size + 8u, kRiffLimit) << "RIFF " << i;
        if (i > 0) {
            EXPECT_EQ(riffs[i].Name(), "RIFF:AVIX") << "RIFF " << i;
            // Only the first RIFF keeps the legacy idx1 index; the AVIX continuations are indexed
            // only through ix00 chunks.
            EXPECT_EQ(riff.Find("RIFF:AVIX/idx1"), nullptr);
        }
    }

    // The super index points at one standard index per RIFF.
    const RiffChunk* indx = riff.Find("RIFF:AVI /LIST:hdrl/LIST:strl/indx");
    ASSERT_NE(indx, nullptr);
    EXPECT_EQ(riff.Find("RIFF:AVI /LIST:hdrl/LIST:strl/JUNK"), nullptr);
    // Four 32-bit words per entry gives the 16-byte super index entries read below: a 64-bit
    // offset, a size and a duration.
    EXPECT_EQ(riff.U16(*indx, 0), 4u);                       // wLongsPerEntry
    EXPECT_EQ(riff.Bytes()[indx->PayloadOffset() + 3], 0u);  // AVI_INDEX_OF_INDEXES
    const std::uint32_t standardIndexes = riff.U32(*indx, 4);
    ASSERT_EQ(standardIndexes, riffs.size());
    const std::string chunkId = riff.FourCC(*indx, 8);
    std::uint32_t framesIndexed = 0;
    for (std::uint32_t i = 0; i < standardIndexes; ++i) {
        // The super index header takes 24 bytes, so entry i starts at 24 + 16 i: for example,
        // entry 1 starts at 40, its size is at 48 and its duration at 52.
        const std::size_t entry = 24 + 16 * i;
        const std::uint64_t offset = riff.U64(*indx, entry);
        const std::uint32_t duration = riff.U32(*indx, entry + 12);
        const auto movi = RiffFile::Children(riffs[i], "LIST:movi");
        ASSERT_EQ(movi.size(), 1u);
        // The standard index for a RIFF is written as the last child of that RIFF's movi list.
        const RiffChunk& ix = movi[0]->children.back();
        ASSERT_EQ(ix.id, "ix00") << "RIFF " << i;
        EXPECT_EQ(ix.offset, offset);
        // The super index's size counts the ix00 chunk with its 8-byte header.
        EXPECT_EQ(ix.size + 8, riff.U32(*indx, entry + 8));
        EXPECT_EQ(riff.U32(ix, 4), duration) << "nEntriesInUse";
        EXPECT_EQ(riff.FourCC(ix, 8), chunkId);
        // Each standard index entry holds an offset from this base to the frame's payload, not to
        // its chunk header, plus the payload size.
        const std::uint64_t base = riff.U64(ix, 12);
        // The movi list must hold exactly the frames this index counts, plus the index itself.
        ASSERT_EQ(movi[0]->children.size(), duration + 1u);
        for (std::uint32_t k = 0; k < duration; ++k) {
            const RiffChunk& frame = movi[0]->children[k];
            EXPECT_EQ(base + riff.U32(ix, 24 + 8 * k), frame.PayloadOffset());
            // Bit 31 of the size marks a frame that is not a key frame, so it is masked off before
            // comparing.
            EXPECT_EQ(riff.U32(ix, 28 + 8 * k) & 0x7FFFFFFFu, frame.size);
            EXPECT_EQ(frame.id, chunkId);
        }
        framesIndexed += duration;
    }
    EXPECT_EQ(framesIndexed, static_cast<std::uint32_t>(kFrames));

    const RiffChunk* dmlh = riff.Find("RIFF:AVI /LIST:hdrl/LIST:odml/dmlh");
    ASSERT_NE(dmlh, nullptr);
    EXPECT_EQ(riff.U32(*dmlh, 0), static_cast<std::uint32_t>(kFrames));
    const RiffChunk* avih = riff.Find("RIFF:AVI /LIST:hdrl/avih");
    const RiffChunk* strh = riff.Find("RIFF:AVI /LIST:hdrl/LIST:strl/strh");
    const RiffChunk* idx1 = riff.Find("RIFF:AVI /idx1");
    ASSERT_TRUE(avih && strh && idx1);
    // Byte 36 is the duration of the first super index entry, which is the number of frames in the
    // first RIFF.
    const std::uint32_t inFirstRiff = riff.U32(*indx, 24 + 12);
    EXPECT_EQ(riff.U32(*avih, 16), inFirstRiff) << "dwTotalFrames counts the first RIFF";
    // Each idx1 entry is 16 bytes, so the legacy index covers only the first RIFF's frames.
    EXPECT_EQ(idx1->size, 16 * inFirstRiff);
    EXPECT_EQ(riff.U32(*strh, 32), static_cast<std::uint32_t>(kFrames)) << "dwLength";

    const testsupport::AviProbe probe(path);
    EXPECT_EQ(probe.DeclaredFrameCount(), kFrames);
    const auto decoded = probe.DecodeFrames();
    ASSERT_EQ(decoded.size(), static_cast<std::size_t>(kFrames));
    for (int i = 0; i < kFrames; ++i) {
        // An exact pixel match holds only because every handler tested here is lossless.
        EXPECT_EQ(decoded[i].pixels,
                  testsupport::FromBottomUpDib(input.frames[i].data(), 37, 23).pixels)
            << "frame " << i;
    }
}

// The DIB handler is always included. FFV1 is included only when this build finds that compressor.
std::vector<FOURCC> LosslessHandlers() {
    std::vector<FOURCC> handlers = {avifile::MakeFourCC("DIB ")};
    if (avifile::FindCompressor(avifile::MakeFourCC("FFV1")) != nullptr) {
        handlers.push_back(avifile::MakeFourCC("FFV1"));
    }
    return handlers;
}

INSTANTIATE_TEST_SUITE_P(Lossless, OpenDml, testing::ValuesIn(LosslessHandlers()),
                         [](const testing::TestParamInfo<FOURCC>& info) {
                             // A test name may contain only letters, digits and underscores, and
                             // the "DIB " code ends in a space, so that case gets a name of its
                             // own.
                             return info.param == avifile::MakeFourCC("DIB ") ? "FullFrames"
                                                                              : "FFV1";
                         });

}  // namespace
