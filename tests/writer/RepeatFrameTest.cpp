// Frames that repeat the one before (RepeatAviFrame): each an empty chunk
// with an index entry that is no key frame, counted in the stream's length,
// placed after every frame the compressor still held, and decoded by an
// independent reader as the picture before it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/vcl/Exceptions.h"
#include "tests/support/AviProbe.h"
#include "tests/support/RiffWalker.h"
#include "tests/writer/TestPictures.h"
#include "tests/writer/WriterFixture.h"
#include "writer/AviWriter_Single_Compressed.h"

namespace writertest {
namespace {

using testsupport::AviProbe;
using testsupport::BgrImage;
using testsupport::RiffFile;

// Tested in the flags word at byte 4 of each 16-byte idx1 entry.
constexpr std::uint32_t kKeyFrame = 0x10;  // AVIIF_KEYFRAME

struct RepeatCase {
    const char* name;
    const char* handler;  // the compressor; x264 hands its frames over late
    // The four-character id the frame chunks carry inside the movi list.
    const char* chunk;
};

class RepeatFrameTest : public WriterFixture, public ::testing::WithParamInterface<RepeatCase> {};

// Two pictures, each shown for several frames: 0 1 1 1 | 4 5 6 (frames 1 to
// 3 and 5 to 6 repeat).
TEST_P(RepeatFrameTest, HeldFramesAreEmptyChunksReadAsThePictureBefore) {
    const RepeatCase& c = GetParam();
    const BgrImage first = ColourPattern(64, 48, 1);
    const BgrImage second = ColourPattern(64, 48, 2);
    TBitmap source;
    source.Assign(*MakeBitmap(first));
    Bitmaps.Add(&source);
    // The handler string becomes a FOURCC for the compressor to be chosen.
    ChooseCompressor(mmioStringToFOURCCA(c.handler, 0));
    const std::string path = PathOf("held.avi");

    ASSERT_TRUE(OpenAviWriter(nullptr, path));
    ASSERT_TRUE(AddAviFrame(0));
    for (int i = 1; i <= 3; ++i) {
        ASSERT_TRUE(RepeatAviFrame(i));
    }
    source.Assign(*MakeBitmap(second));
    ASSERT_TRUE(AddAviFrame(4));
    ASSERT_TRUE(RepeatAviFrame(5));
    ASSERT_TRUE(RepeatAviFrame(6));
    ASSERT_TRUE(CloseAviWriter());

    RiffFile riff(path);
    const auto* movi = riff.Find("RIFF:AVI /LIST:movi");
    ASSERT_NE(movi, nullptr);
    const auto chunks = RiffFile::Children(*movi, c.chunk);
    // One chunk for each position from 0 to 6, held ones included.
    ASSERT_EQ(chunks.size(), 7u);
    const std::vector<bool> empty{false, true, true, true, false, true, true};
    const auto* idx1 = riff.Find("RIFF:AVI /idx1");
    ASSERT_NE(idx1, nullptr);
    // Each idx1 entry is 16 bytes, so 7 entries: flags at byte 4 and length at byte 12 of each.
    ASSERT_EQ(idx1->size, 7u * 16);
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        EXPECT_EQ(chunks[i]->size == 0, empty[i]);
        // The index length must match the chunk, so held frames are indexed with length 0.
        EXPECT_EQ(riff.U32(*idx1, i * 16 + 12), chunks[i]->size);  // dwChunkLength
        if (empty[i]) {
            EXPECT_EQ(riff.U32(*idx1, i * 16 + 4) & kKeyFrame, 0u) << "an empty chunk is no key";
        }
    }
    // Entry 0's flags, checked for every compressor, including one that hands its frames over
    // late.
    EXPECT_EQ(riff.U32(*idx1, 4) & kKeyFrame, kKeyFrame) << "the first frame is a key frame";
    const auto* strh = riff.Find("RIFF:AVI /LIST:hdrl/LIST:strl/strh");
    const auto* avih = riff.Find("RIFF:AVI /LIST:hdrl/avih");
    ASSERT_NE(strh, nullptr);
    ASSERT_NE(avih, nullptr);
    EXPECT_EQ(riff.U32(*strh, 32), 7u);  // dwLength
    EXPECT_EQ(riff.U32(*avih, 16), 7u);  // dwTotalFrames

    const AviProbe probe(path);
    EXPECT_EQ(probe.DeclaredFrameCount(), 7);
    const auto packets = probe.Packets();
    // Only the two non-empty chunks become packets, and the second at position 4 shows the three
    // held frames kept their places.
    ASSERT_EQ(packets.size(), 2u) << "libavformat passes over the empty chunks";
    EXPECT_EQ(packets[1].position, 4);
    const auto decoded = probe.DecodeFrames();
    ASSERT_EQ(decoded.size(), 7u);
    // Only the lossless compressor is held to exact pixels; for the other, the count of seven
    // decoded frames is checked.
    if (std::string(c.handler) == "FFV1") {
        for (std::size_t i = 0; i < decoded.size(); ++i) {
            EXPECT_EQ(decoded[i].pixels, (i < 4 ? first : second).pixels) << "frame " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Compressors, RepeatFrameTest,
                         ::testing::Values(RepeatCase{"Lossless", "FFV1", "00dc"},
                                           RepeatCase{"Delayed", "H264", "00dc"}),
                         [](const auto& info) { return std::string(info.param.name); });

class RepeatRefusalTest : public WriterFixture {};

TEST_F(RepeatRefusalTest, ARepetitionNeedsAFrameBeforeIt) {
    TBitmap source;
    source.Assign(*MakeBitmap(ColourPattern(16, 12, 0)));
    Bitmaps.Add(&source);
    ASSERT_TRUE(OpenAviWriter(nullptr, PathOf("none.avi")));
    // Refused before any frame was added: there is nothing to repeat.
    EXPECT_THROW(RepeatAviFrame(0), Exception);
    ASSERT_TRUE(AddAviFrame(0));
    // A repetition must take a position after the last frame, not the one already used.
    EXPECT_THROW(RepeatAviFrame(0), Exception) << "position 0 is taken";
    ASSERT_TRUE(RepeatAviFrame(1));
    ASSERT_TRUE(CloseAviWriter());
    // One added frame and one held frame give a declared length of 2.
    EXPECT_EQ(AviProbe(PathOf("none.avi")).DeclaredFrameCount(), 2);
}

}  // namespace
}  // namespace writertest
