// The container as readers see it, written by the muxer: header fields,
// chunk layout, indexes, dropped frames and refused positions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "CoreTestSupport.h"
#include "avi/AviMuxer.h"
#include "avi/Compressors.h"
#include "avi/Error.h"
#include "avi/FourCc.h"
#include "avi/OutputFile.h"
#include "tests/support/AviProbe.h"
#include "tests/support/DibFrames.h"
#include "tests/support/RiffWalker.h"
#include "tests/support/TestFiles.h"

namespace {

using avi::ErrorKind;
using avi::MakeFourCc;
using coretest::KindRaised;
using testsupport::DibFrame;
using testsupport::RiffChunk;
using testsupport::RiffFile;

// The same code goes into the stream's handler and the bitmap header's compression field, so the
// header test can read 'TEST' back from both strh and strf.
constexpr avi::FourCc kTestCode = MakeFourCc("TEST");

// A compressed format: the muxer takes frames of any size, flags as given.
avi::Bytes CodedFormat(int width, int height) {
    // imageBytes is sized as for an uncompressed frame, yet the frames written under this format
    // are 7, 10 and 301 bytes; the muxer stores them as '00dc' chunks, as the idx1 check expects.
    return avi::BitmapInfoHeader(
        {.width = width,
         .height = height,
         .bitCount = 24,
         .compression = kTestCode,
         .imageBytes = testsupport::DibRowBytes(width) * static_cast<std::uint32_t>(height)});
}

// Uncompressed 24-bit frames, stored as '00db' chunks.
avi::Bytes DibFormat(int width, int height) {
    // Leaving the compression field unset makes the frames uncompressed, so the muxer stores them
    // as '00db' chunks, as the gap test expects.
    return avi::BitmapInfoHeader(
        {.width = width,
         .height = height,
         .bitCount = 24,
         .imageBytes = testsupport::DibRowBytes(width) * static_cast<std::uint32_t>(height)});
}

// An output file with the muxer on it; Finish completes the file.
class MuxedFile {
  public:
    // file_ is declared before muxer_, so the file is open before the muxer that writes into it is
    // built.
    MuxedFile(const std::string& path, const avi::StreamDescription& stream)
        : file_(path), muxer_(file_, stream) {}

    avi::AviMuxer& Muxer() { return muxer_; }
    void Write(std::uint32_t position, const DibFrame& frame, bool keyFrame = true) {
        muxer_.WriteFrame(position, frame.data(), static_cast<std::uint32_t>(frame.size()),
                          keyFrame);
    }
    // The muxer finishes before the file completes; if the muxer's Finish throws, Complete is
    // never reached, and the format test expects no file in the folder afterwards.
    void Finish() {
        muxer_.Finish();
        file_.Complete();
    }

  private:
    avi::OutputFile file_;
    avi::AviMuxer muxer_;
};

TEST(AviContainer, HeadersCarryTheStreamDescriptionAndTheFrameTotals) {
    testsupport::ScratchFolder folder;
    const std::string path = folder.File("out.avi");
    avi::StreamDescription stream = coretest::VideoStream(40, 30);
    stream.handler = kTestCode;
    // Each of these values is read back from strh at its own offset below: flags at 8, priority at
    // 12, language at 14, start at 28, quality at 40.
    stream.flags = 0x10000;
    stream.priority = 3;
    stream.language = 7;
    stream.start = 2;
    stream.quality = 5000;
    // Left, top, right and bottom of rcFrame, stored in strh as four 16-bit values from offset 48.
    const std::int16_t frame[4] = {1, 2, 39, 28};
    std::copy(std::begin(frame), std::end(frame), stream.frame);
    stream.name = "Camera";
    // Odd sizes need pad bytes that the sizes do not count.
    const std::vector<DibFrame> frames = {DibFrame(7, 1), DibFrame(10, 2), DibFrame(301, 3)};
    {
        MuxedFile file(path, stream);
        file.Muxer().SetFormat(CodedFormat(40, 30));
        for (std::size_t i = 0; i < frames.size(); ++i) {
            // Only frame 1 is written as a non-key frame, so its idx1 flags must be 0 while the
            // others carry 0x10.
            file.Write(static_cast<std::uint32_t>(i), frames[i], i != 1);
        }
        file.Finish();
    }

    const RiffFile riff(path);  // throws on any size that does not add up
    SCOPED_TRACE(riff.Dump());
    ASSERT_EQ(riff.TopLevel().size(), 1u);
    // A chunk's size excludes its own 8-byte header, so the single RIFF's size plus 8 is the whole
    // file; a second top-level chunk would mean the file went on into a further RIFF.
    EXPECT_EQ(riff.TopLevel()[0].size + 8, riff.FileSize());
    const RiffChunk* avih = riff.Find("RIFF:AVI /LIST:hdrl/avih");
    const RiffChunk* strh = riff.Find("RIFF:AVI /LIST:hdrl/LIST:strl/strh");
    const RiffChunk* strf = riff.Find("RIFF:AVI /LIST:hdrl/LIST:strl/strf");
    const RiffChunk* strn = riff.Find("RIFF:AVI /LIST:hdrl/LIST:strl/strn");
    ASSERT_TRUE(avih && strh && strf && strn);
    EXPECT_EQ(avih->size, 56u);
    EXPECT_EQ(strh->size, 56u);
    EXPECT_EQ(riff.Find("RIFF:AVI /LIST:hdrl/LIST:strl/indx"), nullptr)
        << "a small file is AVI 1.0";

    EXPECT_EQ(riff.U32(*avih, 0), 40000u);  // dwMicroSecPerFrame at 25/1
    // dwMaxBytesPerSec: (7 + 10 + 301) bytes over 3 frames at 25 fps, rounded up.
    EXPECT_EQ(riff.U32(*avih, 4), (318u * 25 + 2) / 3);
    EXPECT_EQ(riff.U32(*avih, 12), 0x10u);  // AVIF_HASINDEX only
    EXPECT_EQ(riff.U32(*avih, 16), 3u);     // dwTotalFrames
    EXPECT_EQ(riff.U32(*avih, 24), 1u);     // dwStreams
    // Only a lower bound: the suggested buffer must hold the largest frame, 301 bytes, but the
    // muxer may round it up.
    EXPECT_GE(riff.U32(*avih, 28), 301u);   // dwSuggestedBufferSize
    EXPECT_EQ(riff.U32(*avih, 32), 40u);
    EXPECT_EQ(riff.U32(*avih, 36), 30u);

    EXPECT_EQ(riff.FourCC(*strh, 0), "vids");
    EXPECT_EQ(riff.FourCC(*strh, 4), "TEST");
    EXPECT_EQ(riff.U32(*strh, 8), 0x10000u);
    EXPECT_EQ(riff.U16(*strh, 12), 3u);
    EXPECT_EQ(riff.U16(*strh, 14), 7u);
    EXPECT_EQ(riff.U32(*strh, 20), 1u);   // dwScale
    EXPECT_EQ(riff.U32(*strh, 24), 25u);  // dwRate
    EXPECT_EQ(riff.U32(*strh, 28), 2u);   // dwStart
    EXPECT_EQ(riff.U32(*strh, 32), 3u);   // dwLength
    EXPECT_GE(riff.U32(*strh, 36), 301u);
    EXPECT_EQ(riff.U32(*strh, 40), 5000u);
    EXPECT_EQ(riff.U32(*strh, 44), 0u);
    EXPECT_EQ(riff.U16(*strh, 48), 1u);  // rcFrame as 16-bit values
    EXPECT_EQ(riff.U16(*strh, 50), 2u);
    EXPECT_EQ(riff.U16(*strh, 52), 39u);
    EXPECT_EQ(riff.U16(*strh, 54), 28u);

    ASSERT_EQ(strf->size, 40u);
    EXPECT_EQ(riff.FourCC(*strf, 16), "TEST");
    // "Camera" plus its terminating zero is 7 bytes; the odd size is followed by a pad byte that
    // the size does not count.
    EXPECT_EQ(strn->size, 7u);
    EXPECT_EQ(riff.FourCC(*strn, 0), "Came");

    // idx1 follows the first 'movi' directly; offsets count from its type code.
    const auto& riffChildren = riff.TopLevel()[0].children;
    const auto movi = std::find_if(riffChildren.begin(), riffChildren.end(),
                                   [](const RiffChunk& c) { return c.Name() == "LIST:movi"; });
    ASSERT_NE(movi, riffChildren.end());
    ASSERT_NE(movi + 1, riffChildren.end());
    const RiffChunk& idx1 = *(movi + 1);
    ASSERT_EQ(idx1.id, "idx1");
    // Each idx1 entry is 16 bytes: chunk id, flags, offset and size, one entry per stored frame.
    ASSERT_EQ(idx1.size, 16u * frames.size());
    ASSERT_EQ(movi->children.size(), frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const std::size_t entry = 16 * i;
        EXPECT_EQ(riff.FourCC(idx1, entry), "00dc");
        EXPECT_EQ(riff.U32(idx1, entry + 4), i == 1 ? 0u : 0x10u) << "key-frame flag " << i;
        // idx1 offsets count from the 'movi' type code, so adding them to the list's payload
        // offset gives the frame chunk's header position.
        EXPECT_EQ(movi->PayloadOffset() + riff.U32(idx1, entry + 8), movi->children[i].offset);
        EXPECT_EQ(riff.U32(idx1, entry + 12), frames[i].size());
        EXPECT_EQ(riff.Payload(movi->children[i]), frames[i]);
    }
    // The 'movi' code takes 4 bytes, so the first frame's chunk header sits 4 bytes into the
    // list's payload.
    EXPECT_EQ(movi->children[0].offset, movi->PayloadOffset() + 4)
        << "first frame right after 'movi'";
}

// The stream description here gets no name, so the muxer must leave out strn while still writing
// strf.
TEST(AviContainer, NoNameChunkForAnEmptyName) {
    testsupport::ScratchFolder folder;
    const std::string path = folder.File("out.avi");
    {
        MuxedFile file(path, coretest::VideoStream(8, 8));
        file.Muxer().SetFormat(DibFormat(8, 8));
        file.Write(0, testsupport::MovingDibFrames(8, 8, 1)[0]);
        file.Finish();
    }
    const RiffFile riff(path);
    EXPECT_EQ(riff.Find("RIFF:AVI /LIST:hdrl/LIST:strl/strn"), nullptr);
    EXPECT_NE(riff.Find("RIFF:AVI /LIST:hdrl/LIST:strl/strf"), nullptr);
}

// Positions beyond the next one leave dropped frames; readers repeat the
// frame before them.
TEST(AviContainer, GapsBecomeDroppedFrames) {
    testsupport::ScratchFolder folder;
    const std::string path = folder.File("out.avi");
    const std::vector<DibFrame> input = testsupport::MovingDibFrames(37, 23, 3);
    {
        MuxedFile file(path, coretest::VideoStream(37, 23));
        file.Muxer().SetFormat(DibFormat(37, 23));
        file.Write(0, input[0]);
        // Positions 1 and 2 are skipped; the muxer fills them as dropped frames.
        file.Write(3, input[1]);
        file.Write(4, input[2]);
        file.Finish();
    }

    const RiffFile riff(path);
    const RiffChunk* idx1 = riff.Find("RIFF:AVI /idx1");
    ASSERT_NE(idx1, nullptr);
    ASSERT_EQ(idx1->size, 16u * 5);
    const auto frameBytes = static_cast<std::uint32_t>(input[0].size());
    // Dropped frames appear in idx1 as zero-size entries without the key-frame flag, giving 5
    // entries for 3 stored frames.
    const std::uint32_t sizes[] = {frameBytes, 0, 0, frameBytes, frameBytes};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(riff.FourCC(*idx1, 16 * i), "00db");
        EXPECT_EQ(riff.U32(*idx1, 16 * i + 12), sizes[i]) << "frame " << i;
        EXPECT_EQ(riff.U32(*idx1, 16 * i + 4), sizes[i] == 0 ? 0u : 0x10u) << "frame " << i;
    }

    const testsupport::AviProbe probe(path);
    // The declared count is the last position plus one: 4 + 1 = 5.
    EXPECT_EQ(probe.DeclaredFrameCount(), 5);
    const auto packets = probe.Packets();
    ASSERT_EQ(packets.size(), 3u);
    EXPECT_EQ(packets[1].position, 3);
    const auto decoded = probe.DecodeFrames();
    ASSERT_EQ(decoded.size(), 5u);
    // A reader shows frame 0 again for the two dropped positions, then frames 1 and 2.
    const int source[] = {0, 0, 0, 1, 2};
    for (int i = 0; i < 5; ++i) {
        const auto expected = testsupport::FromBottomUpDib(input[source[i]].data(), 37, 23);
        EXPECT_EQ(decoded[i].pixels, expected.pixels) << "frame " << i;
    }
}

// A codec with delay gets its frames' positions right across a gap too.
TEST(AviContainer, GapsThroughACodecWithDelay) {
    const avi::FourCc h264 = MakeFourCc("H264");
    // The test is skipped when no H.264 compressor is available, rather than failing.
    if (avi::FindCompressor(h264) == nullptr) {
        GTEST_SKIP() << "libx264 is not in this libavcodec";
    }
    testsupport::ScratchFolder folder;
    const std::string path = folder.File("out.avi");
    const std::vector<DibFrame> input = testsupport::MovingDibFrames(64, 48, 4);
    const std::int64_t positions[] = {0, 1, 5, 6};
    coretest::CompressedFile file(path, 64, 48, h264);
    for (int i = 0; i < 4; ++i) {
        file.Write(input[i], positions[i]);
    }
    file.Finish();

    const testsupport::AviProbe probe(path);
    // The declared count is 7, the last position 6 plus one, even though the encoder may hold
    // frames back before releasing them.
    EXPECT_EQ(probe.DeclaredFrameCount(), 7);
    const auto packets = probe.Packets();
    ASSERT_EQ(packets.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        // Each packet must land at the position its frame was given, despite the encoder's delay.
        EXPECT_EQ(packets[i].position, positions[i]);
        EXPECT_GT(packets[i].size, 0);
    }
}

// A position already written is refused, and the refusal leaves the file
// sound: later frames and the completion go on as before.
TEST(AviContainer, PositionsAlreadyWrittenAreRefused) {
    testsupport::ScratchFolder folder;
    const std::string path = folder.File("out.avi");
    const DibFrame frame = testsupport::MovingDibFrames(16, 16, 1)[0];
    {
        MuxedFile file(path, coretest::VideoStream(16, 16));
        file.Muxer().SetFormat(DibFormat(16, 16));
        file.Write(0, frame);
        file.Write(1, frame);
        // Both an equal position and an earlier one are refused as Unsupported; the frames already
        // stored stay as they were.
        EXPECT_EQ(KindRaised([&] { file.Write(1, frame); }), ErrorKind::Unsupported);
        EXPECT_EQ(KindRaised([&] { file.Write(0, frame); }), ErrorKind::Unsupported);
        file.Write(2, frame);
        file.Finish();
    }
    // Only the three accepted writes, at positions 0, 1 and 2, become packets.
    EXPECT_EQ(testsupport::AviProbe(path).Packets().size(), 3u);
}

// The format is the first thing a reader needs: no frame and no finished
// file without one, and no other format once frames are stored.
TEST(AviContainer, FormatIsNeededAndFixedOnceFramesAreStored) {
    testsupport::ScratchFolder folder;
    const DibFrame frame = testsupport::MovingDibFrames(16, 16, 1)[0];
    {
        MuxedFile file(folder.File("no format.avi"), coretest::VideoStream(16, 16));
        // Before SetFormat, both writing a frame and finishing fail with BadFormat.
        EXPECT_EQ(KindRaised([&] { file.Write(0, frame); }), ErrorKind::BadFormat);
        EXPECT_EQ(KindRaised([&] { file.Finish(); }), ErrorKind::BadFormat);
        // 39 bytes is one short of the 40-byte bitmap header seen as strf above.
        EXPECT_EQ(KindRaised([&] { file.Muxer().SetFormat(avi::Bytes(39)); }), ErrorKind::BadFormat)
            << "shorter than a bitmap header";
    }
    // Since every step failed and Complete was never called, no file may be left behind.
    EXPECT_TRUE(folder.Names().empty());
    MuxedFile file(folder.File("fixed.avi"), coretest::VideoStream(16, 16));
    file.Muxer().SetFormat(DibFormat(16, 16));
    file.Write(0, frame);
    // Setting an identical format again after frames are stored is accepted, while a different
    // size is refused as Unsupported.
    EXPECT_EQ(KindRaised([&] { file.Muxer().SetFormat(DibFormat(16, 16)); }), std::nullopt)
        << "the same format again";
    EXPECT_EQ(KindRaised([&] { file.Muxer().SetFormat(DibFormat(32, 16)); }),
              ErrorKind::Unsupported);
}

}  // namespace
