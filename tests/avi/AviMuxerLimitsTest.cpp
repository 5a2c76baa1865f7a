// The muxer at the edges of what the AVI indexes can address, reached with
// small files by lowering its limits: the super index running out of
// entries, standard indexes closed early before their 32-bit offsets
// overflow, and the range checks on every 32-bit field.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "CoreTestSupport.h"
#include "avi/AviMuxer.h"
#include "avi/AviRecords.h"
#include "avi/Error.h"
#include "avi/FourCc.h"
#include "avi/OutputFile.h"
#include "tests/support/RiffWalker.h"
#include "tests/support/TestFiles.h"

namespace {

using avi::ErrorKind;
using avi::MuxerLimits;
using coretest::KindRaised;
using testsupport::RiffChunk;
using testsupport::RiffFile;

// Small RIFFs: with 64-byte frames the first holds a few dozen of them, and
// that count becomes the length of every standard index.
constexpr std::uint64_t kSmallRiff = 8 * 1024;
constexpr std::uint32_t kSmallFrame = 64;

// One stream of frames whose sizes the caller picks: a compressed format, so
// the muxer takes any size, every frame a key frame.
class MuxedFile {
  public:
    MuxedFile(const std::string& path, const MuxerLimits& limits)
        : file_(path), muxer_(file_, Stream(), limits) {
        muxer_.SetFormat(avi::BitmapInfoHeader(
            {.width = 16, .height = 16, .bitCount = 24, .compression = avi::MakeFourCc("TEST")}));
    }

    void Write(std::uint32_t size) {
        const std::vector<std::uint8_t> payload(size, static_cast<std::uint8_t>(size));
        muxer_.WriteFrame(muxer_.NextPosition(), payload.data(), size, true);
    }
    void Finish() {
        muxer_.Finish();
        file_.Complete();
    }
    std::uint32_t Frames() const { return muxer_.NextPosition(); }

  private:
    static avi::StreamDescription Stream() {
        avi::StreamDescription stream;
        stream.type = avi::MakeFourCc("vids");
        stream.rate = 25;
        return stream;
    }

    avi::OutputFile file_;
    avi::AviMuxer muxer_;
};

struct StandardIndex {
    std::uint64_t base;
    std::vector<std::uint32_t> offsets;  // from base, each pointing at a payload
};

// The standard indexes the super index lists, in its order.
std::vector<StandardIndex> StandardIndexes(const RiffFile& riff) {
    const RiffChunk* indx = riff.Find("RIFF:AVI /LIST:hdrl/LIST:strl/indx");
    if (indx == nullptr) {
        ADD_FAILURE() << "no super index\n" << riff.Dump();
        return {};
    }
    std::vector<const RiffChunk*> ix;
    for (const RiffChunk& riffChunk : riff.TopLevel()) {
        for (const RiffChunk* movi : RiffFile::Children(riffChunk, "LIST:movi")) {
            for (const RiffChunk* chunk : RiffFile::Children(*movi, "ix00")) {
                ix.push_back(chunk);
            }
        }
    }
    std::vector<StandardIndex> indexes;
    const std::uint32_t count = riff.U32(*indx, 4);  // nEntriesInUse
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint64_t at = riff.U64(*indx, 24 + 16 * i);  // qwOffset
        const auto found = std::find_if(
            ix.begin(), ix.end(), [at](const RiffChunk* chunk) { return chunk->offset == at; });
        if (found == ix.end()) {
            ADD_FAILURE() << "super index entry " << i << " points at no ix00";
            return indexes;
        }
        StandardIndex index{riff.U64(**found, 12), {}};      // qwBaseOffset
        const std::uint32_t entries = riff.U32(**found, 4);  // nEntriesInUse
        for (std::uint32_t k = 0; k < entries; ++k) {
            index.offsets.push_back(riff.U32(**found, 24 + 8 * k));  // aIndex[k].dwOffset
        }
        indexes.push_back(std::move(index));
    }
    return indexes;
}

class MuxerLimitsTest : public testing::Test {
  protected:
    std::string Path(const std::string& name) const { return folder_.File(name); }

    // The length of every full standard index at kSmallRiff: the frames of
    // the first RIFF, read from a file that went on into a second.
    std::size_t FramesPerStandardIndex() {
        const std::string path = Path("probe.avi");
        {
            MuxedFile file(path, {.riffSize = kSmallRiff});
            for (int i = 0; i < 400; ++i) {
                file.Write(kSmallFrame);
            }
            file.Finish();
        }
        const std::vector<StandardIndex> indexes = StandardIndexes(RiffFile(path));
        return indexes.empty() ? 0 : indexes.front().offsets.size();
    }

    testsupport::ScratchFolder folder_{"muxer-test"};
};

// With room for three standard indexes, three full ones complete the file;
// one frame more needs a fourth, refused when the frames are finished, and a
// whole fourth index is refused as its last frame is written.
TEST_F(MuxerLimitsTest, RunningOutOfSuperIndexEntriesIsTooLarge) {
    constexpr std::size_t kEntries = 3;
    const std::size_t perIndex = FramesPerStandardIndex();
    ASSERT_GT(perIndex, 1u);
    const MuxerLimits limits{.riffSize = kSmallRiff, .superIndexEntries = kEntries};

    {
        SCOPED_TRACE("exactly full");
        const std::string path = Path("full.avi");
        MuxedFile file(path, limits);
        for (std::size_t i = 0; i < kEntries * perIndex; ++i) {
            file.Write(kSmallFrame);
        }
        file.Finish();
        const std::vector<StandardIndex> indexes = StandardIndexes(RiffFile(path));
        ASSERT_EQ(indexes.size(), kEntries);
        for (const StandardIndex& index : indexes) {
            EXPECT_EQ(index.offsets.size(), perIndex);
        }
    }
    {
        SCOPED_TRACE("one frame more, refused at the finish");
        MuxedFile file(Path("one more.avi"), limits);
        for (std::size_t i = 0; i < kEntries * perIndex + 1; ++i) {
            file.Write(kSmallFrame);
        }
        EXPECT_EQ(KindRaised([&] { file.Finish(); }), ErrorKind::TooLarge);
    }
    {
        SCOPED_TRACE("a whole index more, refused as it fills");
        MuxedFile file(Path("index more.avi"), limits);
        const std::size_t fits = (kEntries + 1) * perIndex - 1;
        for (std::size_t i = 0; i < fits; ++i) {
            file.Write(kSmallFrame);
        }
        EXPECT_EQ(KindRaised([&] { file.Write(kSmallFrame); }), ErrorKind::TooLarge);
        EXPECT_EQ(file.Frames(), fits + 1) << "the frame itself was stored";
    }
}

// After a first RIFF of small frames, large frames would carry a standard
// index of the first RIFF's length past what its offsets reach: each one is
// closed early instead, and every frame is still indexed once, in order.
TEST_F(MuxerLimitsTest, StandardIndexClosesEarlyBeforeItsOffsetsOverflow) {
    constexpr std::uint64_t kSpan = 6000;
    constexpr std::uint32_t kLargeFrame = 1500;  // four of them pass the span
    const std::string path = Path("span.avi");
    {
        MuxedFile file(path, {.riffSize = kSmallRiff, .standardIndexSpan = kSpan});
        while (file.Frames() < 400) {
            file.Write(kSmallFrame);
        }
        for (int i = 0; i < 60; ++i) {
            file.Write(kLargeFrame);
        }
        file.Finish();
    }
    const RiffFile riff(path);
    std::vector<std::uint64_t> payloads;  // every frame's payload, in file order
    for (const RiffChunk& riffChunk : riff.TopLevel()) {
        for (const RiffChunk* movi : RiffFile::Children(riffChunk, "LIST:movi")) {
            for (const RiffChunk* frame : RiffFile::Children(*movi, "00dc")) {
                payloads.push_back(frame->PayloadOffset());
            }
        }
    }
    ASSERT_EQ(payloads.size(), 460u);

    const std::vector<StandardIndex> indexes = StandardIndexes(riff);
    ASSERT_GE(indexes.size(), 3u);
    const std::size_t full = indexes.front().offsets.size();
    std::size_t next = 0;
    int closedEarly = 0;
    for (std::size_t i = 0; i < indexes.size(); ++i) {
        SCOPED_TRACE("standard index " + std::to_string(i));
        for (std::uint32_t offset : indexes[i].offsets) {
            EXPECT_LE(offset, kSpan);
            ASSERT_LT(next, payloads.size());
            EXPECT_EQ(indexes[i].base + offset, payloads[next++]);
        }
        if (i + 1 < indexes.size() && indexes[i].offsets.size() < full) {
            ++closedEarly;
        }
    }
    EXPECT_EQ(next, payloads.size()) << "frames no standard index addresses";
    EXPECT_GT(closedEarly, 0) << "no index was closed early";
}

TEST_F(MuxerLimitsTest, LimitsBeyondWhatTheFormatAddressesAreRefused) {
    avi::OutputFile file(Path("refused.avi"));
    const MuxerLimits defaults;
    const MuxerLimits tooMany{.superIndexEntries = defaults.superIndexEntries + 1};
    const MuxerLimits tooFar{.standardIndexSpan = defaults.standardIndexSpan + 1};
    for (const MuxerLimits& limits : {tooMany, tooFar}) {
        EXPECT_EQ(KindRaised([&] { avi::AviMuxer muxer(file, {}, limits); }),
                  ErrorKind::BadParameter);
    }
    EXPECT_EQ(KindRaised([&] { avi::AviMuxer muxer(file, {}, defaults); }), std::nullopt);
}

// Every value that goes into a 32-bit field is checked on the way: the
// largest value that fits passes, the next is refused as TooLarge naming the
// field.
TEST(RecordRanges, ValuesBeyondThirtyTwoBitsAreTooLarge) {
    constexpr std::uint64_t kLargest = 0xFFFFFFFFull;
    const avi::FourCc chunkId = avi::MakeFourCc("00dc");
    struct Case {
        const char* field;
        std::function<void(std::uint64_t)> build;  // builds a record from the value
        std::uint64_t fits;
        std::uint64_t beyond;
    };
    const Case cases[] = {
        {"dwSize", [](std::uint64_t value) { avi::ToDword(value, "dwSize"); }, kLargest,
         kLargest + 1},
        // An ix00 offset points past the chunk's 8-byte header.
        {"ix00 offset",
         [&](std::uint64_t chunkOffset) {
             const avi::IndexEntry entry{chunkOffset, 1, true};
             avi::StandardIndex(chunkId, 0, &entry, 1);
         },
         kLargest - avi::kChunkHeaderSize, kLargest - avi::kChunkHeaderSize + 1},
        {"idx1 offset",
         [&](std::uint64_t chunkOffset) {
             const avi::IndexEntry entry{chunkOffset, 1, true};
             avi::LegacyIndex(chunkId, 0, &entry, 1);
         },
         kLargest, kLargest + 1},
        // A frame of scale seconds at rate 1: 4,294 seconds are still
        // 4,294,000,000 microseconds, 4,295 are past 32 bits.
        {"dwMicroSecPerFrame",
         [](std::uint64_t scale) {
             avi::StreamDescription stream;
             stream.scale = static_cast<std::uint32_t>(scale);
             stream.rate = 1;
             avi::MainHeader(stream, {});
         },
         4294, 4295},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        EXPECT_EQ(KindRaised([&] { c.build(c.fits); }), std::nullopt);
        try {
            c.build(c.beyond);
            ADD_FAILURE() << c.beyond << " was accepted";
        } catch (const avi::Error& error) {
            EXPECT_EQ(error.Kind(), ErrorKind::TooLarge);
            EXPECT_NE(std::string(error.what()).find(c.field), std::string::npos) << error.what();
        }
    }
}

}  // namespace
