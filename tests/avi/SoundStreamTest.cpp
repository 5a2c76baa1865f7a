// A sound stream beside the video, written by the muxer: its headers and
// format, where its chunks go among the frames, both streams in every
// index, and the sound read back by libavformat sample for sample.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "CoreTestSupport.h"
#include "avi/AviMuxer.h"
#include "avi/Error.h"
#include "avi/FourCc.h"
#include "avi/OutputFile.h"
#include "avi/WaveFormats.h"
#include "tests/support/AviProbe.h"
#include "tests/support/DibFrames.h"
#include "tests/support/RiffWalker.h"
#include "tests/support/SoundProbe.h"
#include "tests/support/TestFiles.h"

namespace {

using avi::ErrorKind;
using coretest::KindRaised;
using testsupport::RiffChunk;
using testsupport::RiffFile;

// The frame size every test here uses unless it passes its own.
constexpr int kWidth = 16;
constexpr int kHeight = 8;

// For 16-bit PCM the scale is the bytes of one sample frame and the rate the bytes per second, so
// rate ÷ scale is the sample rate: stereo 44,100 Hz gives 4 and 176,400; sampleSize equal to scale
// counts the stream in sample frames.
avi::StreamDescription PcmStream(int channels, int rate) {
    avi::StreamDescription sound;
    sound.type = avi::MakeFourCc("auds");
    sound.scale = static_cast<std::uint32_t>(2 * channels);
    sound.rate = static_cast<std::uint32_t>(2 * channels * rate);
    sound.sampleSize = sound.scale;
    return sound;
}

// imageBytes is DibRowBytes(width) times the height, the same size the tests compute for a frame.
avi::Bytes DibFormat(int width, int height) {
    return avi::BitmapInfoHeader(
        {.width = width,
         .height = height,
         .imageBytes = testsupport::DibRowBytes(width) * static_cast<std::uint32_t>(height)});
}

// Video frames at rate / scale with PCM sound beside them; how the sound is
// handed over is the test's choice.
class SoundFile {
  public:
    // The body keeps the muxer's order: video format, then the sound stream, then its format; the
    // refusal test shows a second AddSoundStream is rejected.
    SoundFile(const std::string& path, int channels, int rate, std::uint32_t videoRate = 25,
              std::uint32_t videoScale = 1, const avi::MuxerLimits& limits = {}, int width = kWidth,
              int height = kHeight)
        : channels_(channels), file_(path), muxer_(file_, Video(videoRate, videoScale), limits) {
        muxer_.SetFormat(DibFormat(width, height));
        muxer_.AddSoundStream(PcmStream(channels, rate));
        muxer_.SetSoundFormat(avi::WaveFormat({.channels = static_cast<std::uint16_t>(channels),
                                               .sampleRate = static_cast<std::uint32_t>(rate)}));
    }

    avi::AviMuxer& Muxer() { return muxer_; }
    // Sample frames [from, to) of samples.
    void Sound(const std::vector<std::int16_t>& samples, std::size_t from, std::size_t to) {
        // to is clamped to the frames in samples, so callers may ask past the end; an empty or
        // reversed range writes nothing.
        to = std::min(to, samples.size() / static_cast<std::size_t>(channels_));
        if (to > from) {
            const std::size_t c = static_cast<std::size_t>(channels_);
            // WriteSound takes the first frame's position, the bytes (frames × channels × 2) and
            // the frame count: frames 1,764 to 3,528 of stereo give 7,056 bytes and 1,764 frames.
            muxer_.WriteSound(from, samples.data() + from * c,
                              static_cast<std::uint32_t>((to - from) * c * 2),
                              static_cast<std::uint32_t>(to - from));
        }
    }
    void Frame(std::uint32_t position, const testsupport::DibFrame& frame) {
        // Every frame is written as a key frame.
        muxer_.WriteFrame(position, frame.data(), static_cast<std::uint32_t>(frame.size()), true);
    }
    // The muxer writes its headers and indexes before the output file is completed.
    void Finish() {
        muxer_.Finish();
        file_.Complete();
    }

  private:
    // Only rate and scale differ from the shared video stream; 30000 over 1001 gives 29.97 frames
    // per second.
    static avi::StreamDescription Video(std::uint32_t rate, std::uint32_t scale) {
        avi::StreamDescription video = coretest::VideoStream(kWidth, kHeight);
        video.rate = rate;
        video.scale = scale;
        return video;
    }

    int channels_;
    avi::OutputFile file_;
    avi::AviMuxer muxer_;
};

// The chunks of every 'movi' in file order.
std::vector<const RiffChunk*> MoviChunks(const RiffFile& riff) {
    // Children of each top-level chunk are searched, so 'movi' lists of later RIFFs are included
    // in file order.
    std::vector<const RiffChunk*> chunks;
    for (const RiffChunk& top : riff.TopLevel()) {
        for (const RiffChunk* movi : RiffFile::Children(top, "LIST:movi")) {
            for (const RiffChunk& chunk : movi->children) {
                chunks.push_back(&chunk);
            }
        }
    }
    return chunks;
}

TEST(SoundStream, HeadersIndexAndEveryFramesSoundBeforeIt) {
    testsupport::ScratchFolder folder;
    const std::string path = folder.File("sound.avi");
    const auto frames = testsupport::MovingDibFrames(kWidth, kHeight, 25);
    const auto sine = testsupport::Sine(44100, 2, 1.0, 440);
    {
        SoundFile file(path, 2, 44100);
        for (std::uint32_t p = 0; p < 25; ++p) {
            // 44,100 ÷ 25 = 1,764 sample frames per video frame, handed just before that frame.
            file.Sound(sine, 1764 * p, 1764 * (p + 1));
            file.Frame(p, frames[p]);
        }
        file.Finish();
    }
    const RiffFile riff(path);
    SCOPED_TRACE(riff.Dump());
    const RiffChunk* avih = riff.Find("RIFF:AVI /LIST:hdrl/avih");
    ASSERT_NE(avih, nullptr);
    EXPECT_EQ(riff.U32(*avih, 12), 0x110u) << "AVIF_HASINDEX | AVIF_ISINTERLEAVED";
    EXPECT_EQ(riff.U32(*avih, 24), 2u) << "dwStreams";
    const std::uint32_t frameBytes = testsupport::DibRowBytes(kWidth) * kHeight;
    // The maximum rate adds 25 raw frames per second of video to 176,400 bytes of sound per
    // second.
    EXPECT_EQ(riff.U32(*avih, 4), frameBytes * 25 + 176400) << "dwMaxBytesPerSec";
    // The larger chunk, a video frame or 1,764 × 4 sound bytes, plus the 8 bytes of a chunk
    // header.
    EXPECT_EQ(riff.U32(*avih, 28), std::max(frameBytes, 1764u * 4) + 8);

    const auto lists = RiffFile::Children(*riff.Find("RIFF:AVI /LIST:hdrl"), "LIST:strl");
    ASSERT_EQ(lists.size(), 2u);
    // The second 'strl' is the sound's: its first child the stream header, its second the format.
    const RiffChunk* strh = &lists[1]->children[0];
    const RiffChunk* strf = &lists[1]->children[1];
    EXPECT_EQ(riff.FourCC(*strh, 0), "auds");
    EXPECT_EQ(riff.U32(*strh, 16), 0u) << "dwInitialFrames: no sound ahead of its frame";
    EXPECT_EQ(riff.U32(*strh, 20), 4u) << "dwScale";
    EXPECT_EQ(riff.U32(*strh, 24), 176400u) << "dwRate";
    // dwLength counts sample frames because dwSampleSize is 4: one second is 44,100.
    EXPECT_EQ(riff.U32(*strh, 32), 44100u) << "dwLength in samples";
    EXPECT_EQ(riff.U32(*strh, 36), 1764u * 4 + 8) << "dwSuggestedBufferSize";
    EXPECT_EQ(riff.U32(*strh, 44), 4u) << "dwSampleSize";
    EXPECT_EQ(riff.Payload(*strf), avi::WaveFormat({.channels = 2, .sampleRate = 44100}));
    EXPECT_EQ(riff.U32(lists[0]->children[0], 32), 25u) << "the video's dwLength";

    const auto chunks = MoviChunks(riff);
    // 25 sound chunks and 25 frames.
    ASSERT_EQ(chunks.size(), 50u);
    const RiffChunk* idx1 = riff.Find("RIFF:AVI /idx1");
    ASSERT_NE(idx1, nullptr);
    ASSERT_EQ(idx1->size, 16u * 50);
    const std::uint64_t moviType = riff.Find("RIFF:AVI /LIST:movi")->PayloadOffset();
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        // Each frame's sound precedes it, so chunks alternate sound then video, starting with
        // sound.
        EXPECT_EQ(chunks[i]->id, i % 2 == 0 ? "01wb" : "00db") << "chunk " << i;
        EXPECT_EQ(riff.FourCC(*idx1, 16 * i), chunks[i]->id) << "idx1 entry " << i;
        EXPECT_EQ(riff.U32(*idx1, 16 * i + 4), 0x10u) << "every chunk a key chunk";
        // idx1 offsets are relative to the 'movi' list's type field, so adding its position must
        // give each chunk's own offset.
        EXPECT_EQ(moviType + riff.U32(*idx1, 16 * i + 8), chunks[i]->offset);
        EXPECT_EQ(riff.U32(*idx1, 16 * i + 12), chunks[i]->size);
    }

    const testsupport::SoundProbe sound(path);
    EXPECT_EQ(sound.CodecName(), "pcm_s16le");
    EXPECT_EQ(sound.SampleRate(), 44100);
    EXPECT_EQ(sound.Channels(), 2);
    EXPECT_EQ(sound.DeclaredBlocks(), 44100);
    EXPECT_DOUBLE_EQ(sound.VideoDurationSeconds(), 1.0);
    // The decoded sound must equal the sine exactly, so no sample is lost or repeated across
    // chunks.
    EXPECT_TRUE(sound.Decode() == sine);
    EXPECT_EQ(testsupport::AviProbe(path).DecodeFrames().size(), 25u);
}

// However far ahead and in whatever pieces the sound comes, each chunk
// holds the sound that starts during its frame: at 29.97 frames per second
// and 48 kHz, 1,601 or 1,602 samples.
TEST(SoundStream, LayoutDependsOnlyOnTheSoundAndFramesNotOnWhenTheyCame) {
    testsupport::ScratchFolder folder;
    const auto frames = testsupport::MovingDibFrames(kWidth, kHeight, 30);
    // 1.2 s is 57,600 samples while 30 frames at 30000/1001 last 1.001 s, about 48,048 samples, so
    // some sound comes after the last frame.
    const auto sine = testsupport::Sine(48000, 1, 1.2, 1000);  // outlasts the video
    const std::size_t total = sine.size();
    // ahead is how many samples beyond the frame's own share arrive before each frame, piece the
    // size of each WriteSound call.
    const auto write = [&](const std::string& name, std::size_t ahead, std::size_t piece) {
        SoundFile file(folder.File(name), 1, 48000, 30000, 1001);
        std::size_t handed = 0;
        for (std::uint32_t p = 0; p < 30; ++p) {
            // 1,602 per frame is above the 1,601.6 a frame spans, so every frame's sound has
            // arrived before the frame is written.
            const std::size_t want = std::min(total, (p + 1) * 1602 + ahead);
            for (; handed < want; handed = std::min(want, handed + piece)) {
                file.Sound(sine, handed, std::min(want, handed + piece));
            }
            file.Frame(p, frames[p]);
        }
        // Whatever sound has not yet been handed over.
        file.Sound(sine, handed, total);
        file.Finish();
        return testsupport::ReadWholeFile(folder.File(name));
    };
    const std::string exact = write("exact.avi", 0, 1602);
    // 9,000 samples ahead in pieces of 777, or everything before the first frame, must give the
    // same bytes as the exact layout.
    EXPECT_EQ(write("ahead.avi", 9000, 777), exact);
    EXPECT_EQ(write("all-first.avi", total, total), exact);

    const RiffFile riff(folder.File("exact.avi"));
    std::uint64_t before = 0;
    std::size_t frame = 0;
    for (const RiffChunk* chunk : MoviChunks(riff)) {
        if (chunk->id == "00db") {
            ++frame;
            continue;
        }
        ASSERT_EQ(chunk->id, "01wb");
        // Before the first frame that ends after the sound's first sample.
        const std::uint64_t samples = chunk->size / 2;
        if (frame < 30) {
            // The chunk's first sample, at before ÷ 48,000 s, must start before the frame ends at
            // (frame + 1) × 1,001 ÷ 30,000 s, cross-multiplied to stay in integers.
            EXPECT_LT(before * 30000, (frame + 1) * 1001 * 48000ull) << "at sample " << before;
            // 48,000 × 1,001 ÷ 30,000 = 1,601.6 samples per frame, so each chunk before a frame
            // holds 1,601 or 1,602.
            EXPECT_TRUE(samples == 1601 || samples == 1602) << samples << " before frame " << frame;
        }
        before += samples;
    }
    // Together the chunks must hold every sample, including those past the video's end.
    EXPECT_EQ(before, total) << "the sound after the last frame follows it";
    EXPECT_TRUE(testsupport::SoundProbe(folder.File("exact.avi")).Decode() == sine);
}

// MP3 is stored a frame of its own per chunk, each counted as one block.
TEST(SoundStream, BlocksOfTheirOwnAreOneChunkEachPlacedByTheirStart) {
    testsupport::ScratchFolder folder;
    const std::string path = folder.File("blocks.avi");
    avi::OutputFile output(path);
    avi::AviMuxer muxer(output, coretest::VideoStream(kWidth, kHeight));
    muxer.SetFormat(DibFormat(kWidth, kHeight));
    avi::StreamDescription sound;
    sound.type = avi::MakeFourCc("auds");
    muxer.AddSoundStream(sound);
    // Blocks of 1,152 samples at 44,100 Hz; the description above gives no scale, rate or sample
    // size of its own.
    muxer.SetSoundTiming(1152, 44100, 0);
    muxer.SetSoundFormat(avi::Mp3WaveFormat({.channels = 2, .sampleRate = 44100}));
    const auto frames = testsupport::MovingDibFrames(kWidth, kHeight, 10);
    for (std::uint64_t block = 0; block < 14; ++block) {
        // Sizes alternate 417 and 418 bytes and each block is filled with its own index, so a
        // chunk's first byte tells which block it is.
        const std::vector<std::uint8_t> data(417 + block % 2, static_cast<std::uint8_t>(block));
        // All 14 blocks arrive before any frame, one block each; placement must still follow their
        // start times.
        muxer.WriteSound(block, data.data(), static_cast<std::uint32_t>(data.size()), 1);
    }
    for (std::uint32_t p = 0; p < 10; ++p) {
        muxer.WriteFrame(p, frames[p].data(), static_cast<std::uint32_t>(frames[p].size()), true);
    }
    muxer.Finish();
    output.Complete();

    const RiffFile riff(path);
    std::size_t frame = 0;
    std::uint64_t block = 0;
    for (const RiffChunk* chunk : MoviChunks(riff)) {
        if (chunk->id == "00db") {
            ++frame;
            continue;
        }
        EXPECT_EQ(chunk->size, 417 + block % 2);
        EXPECT_EQ(riff.Bytes()[chunk->PayloadOffset()], block);
        // Block k starts at k * 1152 / 44100 s, frame p ends at (p + 1) / 25 s.
        const std::size_t expectedFrame = std::min<std::size_t>(block * 1152 * 25 / 44100, 10);
        EXPECT_EQ(frame, expectedFrame) << "block " << block;
        ++block;
    }
    EXPECT_EQ(block, 14u);
    const auto lists = RiffFile::Children(*riff.Find("RIFF:AVI /LIST:hdrl"), "LIST:strl");
    ASSERT_EQ(lists.size(), 2u);
    // dwLength counts blocks, and dwSampleSize is 0 for blocks of varying size.
    EXPECT_EQ(riff.U32(lists[1]->children[0], 32), 14u) << "dwLength in blocks";
    EXPECT_EQ(riff.U32(lists[1]->children[0], 44), 0u) << "dwSampleSize";
}

TEST(SoundStream, ExtensibleFormatBeyondTwoChannelsOrSixteenBits) {
    struct Case {
        avi::PcmFormat format;
        std::uint16_t tag;
        std::size_t size;
        std::uint32_t mask;  // of an extensible record
    };
    // Mono and stereo 16-bit get the 18-byte record with tag 1; more channels or 24 bits get the
    // 40-byte one with tag 0xFFFE.
    const Case cases[] = {
        {{.channels = 1, .sampleRate = 8000}, 1, 18, 0},
        {{.channels = 2, .sampleRate = 44100}, 1, 18, 0},
        {{.channels = 6, .sampleRate = 48000}, 0xFFFE, 40, 0x3F},
        {{.channels = 8, .sampleRate = 48000}, 0xFFFE, 40, 0x63F},
        {{.channels = 6, .sampleRate = 48000, .channelMask = 0x60F}, 0xFFFE, 40, 0x60F},
        {{.channels = 2, .sampleRate = 96000, .bitsPerSample = 24}, 0xFFFE, 40, 0x3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.format.channels) + " channels, " +
                     std::to_string(c.format.bitsPerSample) + " bits");
        const avi::Bytes format = avi::WaveFormat(c.format);
        ASSERT_EQ(format.size(), c.size);
        const avi::WaveFormatFields fields = avi::ReadWaveFormat(format);
        EXPECT_EQ(fields.formatTag, c.tag);
        EXPECT_TRUE(fields.pcm);
        // Stereo 24-bit: 2 × 24 ÷ 8 = 6 bytes per block and 6 × 96,000 = 576,000 bytes per second.
        EXPECT_EQ(fields.blockAlign, c.format.channels * c.format.bitsPerSample / 8);
        EXPECT_EQ(fields.bytesPerSecond, fields.blockAlign * c.format.sampleRate);
        // cbSize, the extra bytes past the 18-byte record, must be 0 or 22.
        EXPECT_EQ(format[16] | format[17] << 8, c.size - 18) << "cbSize";
        if (c.size == 40) {
            EXPECT_EQ(format[18] | format[19] << 8, c.format.bitsPerSample) << "valid bits";
            // Only the low three bytes of the mask are read.
            EXPECT_EQ(format[20] | format[21] << 8 | format[22] << 16, c.mask) << "channel mask";
        }
    }

    testsupport::ScratchFolder folder;
    const std::string path = folder.File("six.avi");
    const auto frames = testsupport::MovingDibFrames(kWidth, kHeight, 5);
    const auto sine = testsupport::Sine(48000, 6, 0.2, 300);
    {
        SoundFile file(path, 6, 48000);
        // All 9,600 sample frames, 0.2 s at 48 kHz, arrive before the first frame; SoundFile gives
        // no mask, so the default 0x3F is expected back.
        file.Sound(sine, 0, 9600);
        for (std::uint32_t p = 0; p < 5; ++p) {
            file.Frame(p, frames[p]);
        }
        file.Finish();
    }
    const testsupport::SoundProbe sound(path);
    EXPECT_EQ(sound.Channels(), 6);
    EXPECT_EQ(sound.ChannelMask(), 0x3Fu);
    EXPECT_TRUE(sound.Decode() == sine);
}

// Small RIFFs: both streams continue through every RIFF, each with its
// own super index and standard indexes ('ix00', 'ix01') that address
// exactly its own chunks, in order.
TEST(SoundStream, OpenDmlIndexesEachStreamOnItsOwn) {
    constexpr int kFrames = 120;
    constexpr int kW = 37;
    constexpr int kH = 23;
    testsupport::ScratchFolder folder;
    const std::string path = folder.File("long.avi");
    const auto frames = testsupport::MovingDibFrames(kW, kH, kFrames);
    // 120 frames at 25 per second is 4.8 s: 38,400 sample frames at 8,000 Hz, 320 per video frame.
    const auto sine = testsupport::Sine(8000, 2, kFrames / 25.0, 200);
    {
        // RIFFs capped at 64 KiB force the file into at least three.
        SoundFile file(path, 2, 8000, 25, 1, {.riffSize = 64 * 1024}, kW, kH);
        for (std::uint32_t p = 0; p < kFrames; ++p) {
            file.Sound(sine, 320 * p, 320 * (p + 1));
            file.Frame(p, frames[p]);
        }
        file.Finish();
    }
    const RiffFile riff(path);
    SCOPED_TRACE(riff.Dump());
    ASSERT_GE(riff.TopLevel().size(), 3u);
    for (const RiffChunk& top : riff.TopLevel()) {
        // top.size leaves out the 8-byte chunk header, so adding it gives each RIFF's full size.
        EXPECT_LE(top.size + 8u, 64u * 1024);
    }
    const auto lists = RiffFile::Children(*riff.Find("RIFF:AVI /LIST:hdrl"), "LIST:strl");
    ASSERT_EQ(lists.size(), 2u);
    const std::string ids[2] = {"00db", "01wb"};
    // Super index durations must add up to the stream's length: 120 frames, or 320 × 120 = 38,400
    // sample frames.
    const std::uint32_t units[2] = {kFrames, 320 * kFrames};  // frames, samples
    for (int s = 0; s < 2; ++s) {
        SCOPED_TRACE(ids[s]);
        const auto indx = RiffFile::Children(*lists[s], "indx");
        ASSERT_EQ(indx.size(), 1u);
        EXPECT_EQ(riff.FourCC(*indx[0], 8), ids[s]);
        std::map<std::uint64_t, const RiffChunk*> standardIndexAt;
        for (const RiffChunk* chunk : MoviChunks(riff)) {
            // Standard indexes of stream s are keyed by the offset of their chunk header, which a
            // super index entry points to.
            if (chunk->id == "ix0" + std::to_string(s)) {
                standardIndexAt[chunk->offset] = chunk;
            }
        }
        std::vector<std::uint64_t> addressed;
        std::uint64_t duration = 0;
        // Super index entries start at 24 and take 16 bytes: a 64-bit offset, a size and, at +12,
        // a duration.
        for (std::uint32_t i = 0; i < riff.U32(*indx[0], 4); ++i) {
            duration += riff.U32(*indx[0], 24 + 16 * i + 12);
            const auto found = standardIndexAt.find(riff.U64(*indx[0], 24 + 16 * i));
            ASSERT_NE(found, standardIndexAt.end()) << "super index entry " << i;
            const RiffChunk& ix = *found->second;
            EXPECT_EQ(riff.FourCC(ix, 8), ids[s]);
            // The base offset plus each entry's 32-bit offset gives the chunk's data; subtracting
            // 8 steps back to its header to match RiffChunk offsets.
            const std::uint64_t base = riff.U64(ix, 12);
            for (std::uint32_t k = 0; k < riff.U32(ix, 4); ++k) {
                addressed.push_back(base + riff.U32(ix, 24 + 8 * k) - 8);
            }
        }
        EXPECT_EQ(duration, units[s]) << "super index durations in the stream's units";
        std::vector<std::uint64_t> chunks;
        for (const RiffChunk* chunk : MoviChunks(riff)) {
            if (chunk->id == ids[s]) {
                chunks.push_back(chunk->offset);
            }
        }
        // The addressed chunks must be exactly this stream's chunks, in order, none missing or
        // doubled.
        EXPECT_EQ(addressed, chunks);
    }
    EXPECT_TRUE(testsupport::SoundProbe(path).Decode() == sine);
    EXPECT_EQ(testsupport::AviProbe(path).DecodeFrames().size(), std::size_t{kFrames});
}

TEST(SoundStream, RefusesWhatItCannotPlaceAndFillsAGapInPcmWithSilence) {
    testsupport::ScratchFolder folder;
    const auto frames = testsupport::MovingDibFrames(kWidth, kHeight, 2);
    // 200 samples of value 7, so silence inserted by the muxer shows as zeros.
    const std::vector<std::int16_t> quiet(200, 7);
    SoundFile file(folder.File("refusals.avi"), 1, 8000);
    avi::AviMuxer& muxer = file.Muxer();
    // The constructor has already added the sound stream, so another is refused.
    EXPECT_EQ(KindRaised([&] { muxer.AddSoundStream(PcmStream(1, 8000)); }),
              ErrorKind::Unsupported);
    EXPECT_EQ(KindRaised([&] {
                  // The stream was set up mono, 2 bytes per sample; stereo's 4-byte blocks do not
                  // match.
                  muxer.SetSoundFormat(avi::WaveFormat({.channels = 2, .sampleRate = 8000}));
              }),
              ErrorKind::BadFormat)
        << "a block size other than the sample size";
    // 3 bytes cannot be one 2-byte sample.
    EXPECT_EQ(KindRaised([&] { muxer.WriteSound(0, quiet.data(), 3, 1); }),
              ErrorKind::BadParameter);
    file.Sound(quiet, 0, 100);
    // Samples 50 to 149 overlap the 0 to 99 already written, so the write is refused; the write at
    // 150 is still accepted after it.
    EXPECT_EQ(KindRaised([&] { file.Sound(quiet, 50, 150); }), ErrorKind::Unsupported);
    // Starting at 150 leaves samples 100 to 149 unwritten, which the muxer fills with zeros.
    muxer.WriteSound(150, quiet.data(), 100, 50);  // 50 samples of silence before
    file.Frame(0, frames[0]);
    EXPECT_EQ(KindRaised([&] { muxer.AddSoundStream(PcmStream(1, 8000)); }), ErrorKind::Unsupported)
        << "after the first frame";
    file.Frame(1, frames[1]);
    file.Finish();

    // 100 sevens, 50 zeros for the gap, then the 50 sevens written at 150.
    std::vector<std::int16_t> expected(100, 7);
    expected.resize(150, 0);
    expected.resize(200, 7);
    EXPECT_TRUE(testsupport::SoundProbe(folder.File("refusals.avi")).Decode() == expected);
}

// A caller that hands all its sound over first gets it written out of
// place once the muxer holds more than its limit: a file that is not
// interleaved, but whole, and never more sound held than the limit.
TEST(SoundStream, SoundBeyondTheHeldLimitIsWrittenAtOnce) {
    testsupport::ScratchFolder folder;
    const std::string path = folder.File("ahead.avi");
    const auto frames = testsupport::MovingDibFrames(kWidth, kHeight, 5);
    const auto sine = testsupport::Sine(8000, 1, 2.0, 300);  // 32 KB
    {
        // soundHeld caps at 4,096 bytes the sound the muxer keeps waiting for its frames.
        SoundFile file(path, 1, 8000, 25, 1, {.soundHeld = 4096});
        // All 16,000 samples, 32,000 bytes, arrive before any frame, while the 5 frames span only
        // 1,600 of them.
        file.Sound(sine, 0, 16000);
        for (std::uint32_t p = 0; p < 5; ++p) {
            file.Frame(p, frames[p]);
        }
        file.Finish();
    }
    const RiffFile riff(path);
    const auto chunks = MoviChunks(riff);
    ASSERT_FALSE(chunks.empty());
    std::uint64_t soundBeforeFirstFrame = 0;
    for (const RiffChunk* chunk : chunks) {
        if (chunk->id == "00db") {
            break;
        }
        soundBeforeFirstFrame += chunk->size;
    }
    // Everything past the 4,096 held bytes had to be written before the first frame: at least
    // 27,904 bytes.
    EXPECT_GE(soundBeforeFirstFrame, 32000u - 4096u);
    EXPECT_TRUE(testsupport::SoundProbe(path).Decode() == sine);
}

}  // namespace
