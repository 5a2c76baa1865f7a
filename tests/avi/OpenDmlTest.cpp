// Past the RIFF size limit the file continues as OpenDML (AVI 2.0). The
// muxer's limit is lowered so that small files reach it.
#include <gtest/gtest.h>

#include <map>

#include "CoreTestSupport.h"
#include "avi/Compressors.h"
#include "avi/FourCc.h"
#include "tests/support/AviProbe.h"
#include "tests/support/DibFrames.h"
#include "tests/support/RiffWalker.h"
#include "tests/support/TestFiles.h"

namespace {

using testsupport::RiffChunk;
using testsupport::RiffFile;

// Each RIFF, counting its 8-byte chunk header, must fit in 64 KiB; at 2,576-byte frames this makes
// the muxer open an AVIX after about 24 frames.
constexpr std::uint64_t kRiffLimit = 64 * 1024;

// Run once for each handler that LosslessHandlers returns, so decoded frames can be compared
// exactly with the input.
class OpenDml : public testing::TestWithParam<avi::FourCc> {};

TEST_P(OpenDml, LargeFilesContinueInFurtherRiffsAndReadBackFrameExact) {
    constexpr int kFrames = 120;
    // 37 x 23 at 24 bits: 2,576-byte frames, about 24 to a RIFF uncompressed,
    // so standard indexes of the first RIFF's count straddle later RIFFs.
    const std::vector<testsupport::DibFrame> input = testsupport::MovingDibFrames(37, 23, kFrames);
    testsupport::ScratchFolder folder;
    const std::string path = folder.File("long.avi");
    coretest::WriteCompressed(path, input, 37, 23, GetParam(), coretest::Settings(),
                              {.riffSize = kRiffLimit});

    // The dump is traced so that any failed check below shows the whole chunk tree of the written
    // file.
    const RiffFile riff(path);
    SCOPED_TRACE(riff.Dump());
    const auto& riffs = riff.TopLevel();
    ASSERT_GE(riffs.size(), 2u) << "the file never left AVI 1.0";
    EXPECT_EQ(riffs[0].Name(), "RIFF:AVI ");
    for (std::size_t i = 0; i < riffs.size(); ++i) {
        EXPECT_LE(riffs[i].size + 8u, kRiffLimit) << "RIFF " << i;
        if (i > 0) {
            EXPECT_EQ(riffs[i].Name(), "RIFF:AVIX") << "RIFF " << i;
            // Only the first RIFF may carry a legacy idx1; the AVIX RIFFs rely on the OpenDML
            // indexes alone.
            EXPECT_EQ(riff.Find("RIFF:AVIX/idx1"), nullptr);
        }
    }

    // Every frame chunk and every standard index, in file order.
    std::vector<const RiffChunk*> frameChunks;
    // Keyed by file offset so a super index entry's qwOffset finds its chunk directly.
    std::map<std::uint64_t, const RiffChunk*> standardIndexAt;
    for (const RiffChunk& riffChunk : riffs) {
        const auto movi = RiffFile::Children(riffChunk, "LIST:movi");
        ASSERT_EQ(movi.size(), 1u);
        for (const RiffChunk& chunk : movi[0]->children) {
            // Every child of a movi other than ix00 counts as a frame chunk, so stray chunks would
            // break the frame count below.
            if (chunk.id == "ix00") {
                standardIndexAt[chunk.offset] = &chunk;
            } else {
                frameChunks.push_back(&chunk);
            }
        }
    }
    ASSERT_EQ(frameChunks.size(), static_cast<std::size_t>(kFrames));

    // The super index lists the standard indexes; together they address
    // every frame chunk once, in order.
    const RiffChunk* indx = riff.Find("RIFF:AVI /LIST:hdrl/LIST:strl/indx");
    ASSERT_NE(indx, nullptr);
    EXPECT_EQ(riff.Find("RIFF:AVI /LIST:hdrl/LIST:strl/JUNK"), nullptr);
    // Super index layout checked here: a 24-byte header, then 16-byte entries of offset (8), size
    // (4) and duration (4); type 0 means it indexes indexes.
    EXPECT_EQ(riff.U16(*indx, 0), 4u);                       // wLongsPerEntry
    EXPECT_EQ(riff.Bytes()[indx->PayloadOffset() + 3], 0u);  // AVI_INDEX_OF_INDEXES
    const std::uint32_t standardIndexes = riff.U32(*indx, 4);
    ASSERT_EQ(standardIndexes, standardIndexAt.size());
    const std::string chunkId = riff.FourCC(*indx, 8);
    // The first entry's frame count is the chunk count every full standard index holds.
    const std::uint32_t firstDuration = riff.U32(*indx, 24 + 12);
    std::size_t next = 0;
    for (std::uint32_t i = 0; i < standardIndexes; ++i) {
        const std::size_t entry = 24 + 16 * i;
        const std::uint32_t duration = riff.U32(*indx, entry + 12);
        if (i + 1 < standardIndexes) {
            EXPECT_EQ(duration, firstDuration) << "index " << i << ": only the last may be short";
        } else {
            EXPECT_LE(duration, firstDuration);
        }
        const auto found = standardIndexAt.find(riff.U64(*indx, entry));
        ASSERT_NE(found, standardIndexAt.end()) << "index " << i;
        const RiffChunk& ix = *found->second;
        // dwSize in the super index includes the 8-byte chunk header that ix.size leaves out.
        EXPECT_EQ(ix.size + 8, riff.U32(*indx, entry + 8));
        EXPECT_EQ(riff.U16(ix, 0), 2u);                       // wLongsPerEntry
        EXPECT_EQ(riff.Bytes()[ix.PayloadOffset() + 3], 1u);  // AVI_INDEX_OF_CHUNKS
        ASSERT_EQ(riff.U32(ix, 4), duration) << "nEntriesInUse";
        EXPECT_EQ(riff.FourCC(ix, 8), chunkId);
        // Standard index entries start at byte 24, 8 bytes each: a 32-bit offset from this base to
        // the frame's payload, then its size.
        const std::uint64_t base = riff.U64(ix, 12);
        for (std::uint32_t k = 0; k < duration; ++k, ++next) {
            ASSERT_LT(next, frameChunks.size());
            const RiffChunk& frame = *frameChunks[next];
            EXPECT_EQ(base + riff.U32(ix, 24 + 8 * k), frame.PayloadOffset());
            // Bit 31 of the size marks a frame that is not a key frame, so it is masked before
            // comparing sizes.
            EXPECT_EQ(riff.U32(ix, 28 + 8 * k) & 0x7FFFFFFFu, frame.size);
            EXPECT_EQ(frame.id, chunkId);
        }
    }
    // Since next advances once per entry across all indexes, equality means each frame was
    // addressed exactly once and in file order.
    EXPECT_EQ(next, frameChunks.size()) << "frames no standard index addresses";
    // The first standard index covers the first RIFF and closes its 'movi'.
    const RiffChunk& firstMovi = *RiffFile::Children(riffs[0], "LIST:movi")[0];
    // The first standard index is written as the last chunk of the first movi, after exactly
    // firstDuration frames.
    EXPECT_EQ(firstMovi.children.back().offset, riff.U64(*indx, 24));
    EXPECT_EQ(firstMovi.children.size(), firstDuration + 1u);

    const RiffChunk* dmlh = riff.Find("RIFF:AVI /LIST:hdrl/LIST:odml/dmlh");
    ASSERT_NE(dmlh, nullptr);
    // dmlh and strh dwLength count every frame of the file; avih and idx1 (16 bytes per entry)
    // count only the first RIFF, as AVI 1.0 readers see it.
    EXPECT_EQ(riff.U32(*dmlh, 0), static_cast<std::uint32_t>(kFrames));
    const RiffChunk* avih = riff.Find("RIFF:AVI /LIST:hdrl/avih");
    const RiffChunk* strh = riff.Find("RIFF:AVI /LIST:hdrl/LIST:strl/strh");
    const RiffChunk* idx1 = riff.Find("RIFF:AVI /idx1");
    ASSERT_TRUE(avih && strh && idx1);
    EXPECT_EQ(riff.U32(*avih, 16), firstDuration) << "dwTotalFrames counts the first RIFF";
    EXPECT_EQ(idx1->size, 16 * firstDuration);
    EXPECT_EQ(riff.U32(*strh, 32), static_cast<std::uint32_t>(kFrames)) << "dwLength";

    // Decoding through the probe checks that a reader follows the indexes into the AVIX RIFFs;
    // frames are converted from bottom-up DIBs before comparing pixels.
    const testsupport::AviProbe probe(path);
    EXPECT_EQ(probe.DeclaredFrameCount(), kFrames);
    const auto decoded = probe.DecodeFrames();
    ASSERT_EQ(decoded.size(), static_cast<std::size_t>(kFrames));
    for (int i = 0; i < kFrames; ++i) {
        EXPECT_EQ(decoded[i].pixels, testsupport::FromBottomUpDib(input[i].data(), 37, 23).pixels)
            << "frame " << i;
    }
}

// Full Frames is always tried; FFV1 only when the catalogue of this build has it.
std::vector<avi::FourCc> LosslessHandlers() {
    std::vector<avi::FourCc> handlers = {avi::MakeFourCc("DIB ")};
    if (avi::FindCompressor(avi::MakeFourCc("FFV1")) != nullptr) {
        handlers.push_back(avi::MakeFourCc("FFV1"));
    }
    return handlers;
}

INSTANTIATE_TEST_SUITE_P(Lossless, OpenDml, testing::ValuesIn(LosslessHandlers()),
                         [](const testing::TestParamInfo<avi::FourCc>& info) {
                             // Test names must be plain identifiers, and the DIB handler's FourCc
                             // ends in a space.
                             return info.param == avi::MakeFourCc("DIB ") ? "FullFrames" : "FFV1";
                         });

}  // namespace
