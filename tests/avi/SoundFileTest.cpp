// Sound files read for a soundtrack: decoded to 16-bit PCM sample for
// sample, MP3 frames as they are stored, the MP3 encoder, and every kind of
// bad file refused with its name and the reason.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CoreTestSupport.h"
#include "avi/Error.h"
#include "avi/Mp3Frames.h"
#include "avi/SoundFile.h"
#include "avi/WaveFormats.h"
#include "tests/support/SoundFiles.h"
#include "tests/support/SoundProbe.h"
#include "tests/support/TestFiles.h"

namespace {

using avi::ErrorKind;
using avi::SoundReading;

// Every sample frame of the reader, read in pieces of odd sizes.
std::vector<std::int16_t> ReadAll(avi::SoundReader& reader) {
    // ReadPcm counts in sample frames, so the piece buffer holds 777 frames of every channel and
    // no read asks for more than 777 of them.
    const std::size_t channels = reader.Facts().channels;
    std::vector<std::int16_t> samples;
    std::vector<std::int16_t> piece(777 * channels);
    // The size runs 1, 319, 214 and so on, always from 1 to 777 because of the modulo and the +1,
    // so reads of uneven lengths cross the decoder's own block boundaries at varying points.
    for (std::size_t size = 1;; size = (size * 7 + 311) % 777 + 1) {
        const std::size_t got = reader.ReadPcm(piece.data(), size);
        // Only a zero return ends the loop; a short non-zero read just goes round again.
        if (got == 0) {
            return samples;
        }
        // got is in sample frames, so it is multiplied by the channel count to copy the
        // interleaved samples.
        samples.insert(samples.end(), piece.begin(), piece.begin() + got * channels);
    }
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    testsupport::WriteWholeFile(path, bytes);
}

TEST(SoundFile, DecodesLosslessFilesSampleForSample) {
    testsupport::ScratchFolder folder;
    struct Case {
        const char* name;
        int rate;
        int channels;
        std::uint32_t mask;
    };
    // A zero mask means the case does not check the channel mask; those files must still come back
    // sample for sample.
    const Case cases[] = {{"mono.wav", 8000, 1, 0x4},
                          {"stereo.wav", 44100, 2, 0x3},
                          {"six.flac", 48000, 6, 0},
                          {"eight.wav", 96000, 8, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.File(c.name);
        const auto sine = testsupport::Sine(c.rate, c.channels, 0.7, 440);
        // WAV files are written by the test helper directly, the FLAC one goes through an encoder,
        // and the assertion stops the case if that encoder fails.
        if (std::string(c.name).ends_with(".wav")) {
            testsupport::WriteWav(path, c.rate, c.channels, sine);
        } else {
            ASSERT_TRUE(testsupport::EncodeSoundFile(path, "flac", c.rate, c.channels, sine));
        }
        const auto reader = avi::OpenSoundFile(path, SoundReading::Pcm16);
        const avi::SoundFacts& facts = reader->Facts();
        EXPECT_EQ(facts.sampleRate, static_cast<std::uint32_t>(c.rate));
        EXPECT_EQ(facts.channels, c.channels);
        // declaredFrames is in sample frames, while sine holds interleaved samples, so its size is
        // divided by the channel count.
        EXPECT_EQ(facts.declaredFrames, static_cast<std::int64_t>(sine.size()) / c.channels);
        if (c.mask != 0) {
            EXPECT_EQ(facts.channelMask, c.mask);
        }
        // The reader's format record must be exactly what WaveFormat builds from the reported
        // facts.
        EXPECT_EQ(reader->Format(), avi::WaveFormat({.channels = facts.channels,
                                                     .sampleRate = facts.sampleRate,
                                                     .channelMask = facts.channelMask}));
        // Lossless input decoded to 16 bits must equal the written samples exactly, not merely
        // closely.
        EXPECT_TRUE(ReadAll(*reader) == sine);
        std::int16_t after[2];
        // A read after the end must still return zero rather than start over or throw.
        EXPECT_EQ(reader->ReadPcm(after, 1), 0u) << "the end stays the end";
    }
}

TEST(SoundFile, MoreThanEightChannelsAreMixedDownToSevenOne) {
    testsupport::ScratchFolder folder;
    const std::string path = folder.File("ten.wav");
    testsupport::WriteWav(path, 48000, 10, testsupport::Sine(48000, 10, 0.2, 300));
    const auto reader = avi::OpenSoundFile(path, SoundReading::Pcm16);
    // fileChannels keeps the source's count while channels is what the reader delivers; 0x63F is
    // also the mask the extensible-format test expects for eight channels.
    EXPECT_EQ(reader->Facts().fileChannels, 10);
    EXPECT_EQ(reader->Facts().channels, 8);
    EXPECT_EQ(reader->Facts().channelMask, 0x63Fu);
    // 0.2 s at 48,000 Hz is 9,600 sample frames, each of 8 channels after the mix-down.
    EXPECT_EQ(ReadAll(*reader).size(), 9600u * 8);
}

TEST(SoundFile, StoredMp3GivesTheFileFramesAsTheyAre) {
    testsupport::ScratchFolder folder;
    const std::string path = folder.File("song.mp3");
    // The test skips rather than fails when the encoder cannot make an MP3.
    if (!testsupport::EncodeSoundFile(path, "libmp3lame", 44100, 2,
                                      testsupport::Sine(44100, 2, 1.0, 440))) {
        GTEST_SKIP() << "this libavcodec has no libmp3lame";
    }
    const auto reader = avi::OpenSoundFile(path, SoundReading::StoredMp3);
    // The stored format's blockAlign carries the same 1,152 samples per frame as the facts.
    EXPECT_EQ(reader->Facts().samplesPerFrame, 1152);
    EXPECT_EQ(reader->Facts().sampleRate, 44100u);
    const avi::WaveFormatFields fields = avi::ReadWaveFormat(reader->Format());
    EXPECT_EQ(fields.formatTag, avi::kWaveFormatMp3);
    EXPECT_EQ(fields.blockAlign, 1152);
    EXPECT_EQ(reader->Format().size(), avi::kMp3WaveFormatSize);

    // The frames are the file's bytes past its tag frame, cut at their headers.
    const std::string bytes = testsupport::ReadWholeFile(path);
    std::string read;
    avi::Bytes frame;
    std::size_t frames = 0;
    // Each frame handed out must begin with a valid header, so the reader cuts on frame boundaries
    // rather than at arbitrary byte counts.
    while (reader->ReadMp3Frame(frame)) {
        ASSERT_TRUE(avi::ReadMp3FrameHeader(frame.data(), frame.size()));
        read.append(frame.begin(), frame.end());
        ++frames;
    }
    // One second at 44,100 Hz is about 38.3 frames of 1,152 samples, so at least 39 frames must
    // come out.
    EXPECT_GE(frames, 39u);
    ASSERT_GE(bytes.size(), read.size());
    // The joined frames must equal the file's last bytes exactly: nothing is re-encoded and
    // nothing after the last frame is dropped.
    EXPECT_EQ(bytes.substr(bytes.size() - read.size()), read);
}

TEST(SoundFile, Mp3FramesHeadersAndSilence) {
    struct Case {
        std::uint8_t header[4];
        int version;
        std::uint32_t bitRate;
        std::uint32_t rate;
        std::uint16_t channels;
        std::uint32_t bytes;
    };
    // The expected sizes follow the MPEG rule of 144 × bit rate ÷ sample rate for MPEG-1 and 72 ×
    // for the others, plus a padding byte: 144 × 128,000 ÷ 44,100 = 417.96, so 417, or 418 padded;
    // 72 × 64,000 ÷ 24,000 = 192; 72 × 32,000 ÷ 8,000 = 288.
    const Case cases[] = {
        {{0xFF, 0xFB, 0x90, 0x44}, 1, 128000, 44100, 2, 417},
        {{0xFF, 0xFB, 0x92, 0xC4}, 1, 128000, 44100, 1, 418},  // padded, mono
        {{0xFF, 0xF3, 0x84, 0x44}, 2, 64000, 24000, 2, 192},   // MPEG-2
        {{0xFF, 0xE3, 0x48, 0x44}, 25, 32000, 8000, 2, 288},   // MPEG-2.5
    };
    for (const Case& c : cases) {
        const auto header = avi::ReadMp3FrameHeader(c.header, 4);
        ASSERT_TRUE(header);
        EXPECT_EQ(header->version, c.version);
        EXPECT_EQ(header->bitRate, c.bitRate);
        EXPECT_EQ(header->sampleRate, c.rate);
        EXPECT_EQ(header->channels, c.channels);
        EXPECT_EQ(header->frameBytes, c.bytes);
        // MPEG-2 and 2.5 frames carry half the samples of an MPEG-1 frame.
        EXPECT_EQ(header->samplesPerFrame, c.version == 1 ? 1152 : 576);
    }
    const std::uint8_t layerTwo[4] = {0xFF, 0xFD, 0x90, 0x44};
    const std::uint8_t freeFormat[4] = {0xFF, 0xFB, 0x00, 0x44};
    // Both headers must give no result at all rather than a header with guessed fields.
    EXPECT_FALSE(avi::ReadMp3FrameHeader(layerTwo, 4));
    EXPECT_FALSE(avi::ReadMp3FrameHeader(freeFormat, 4));

    // Silent frames of a stream's kind decode to silence on their own.
    testsupport::ScratchFolder folder;
    const std::string path = folder.File("silence.mp3");
    // The silent frames copy the kind of the first case, so each must be exactly its 417 bytes.
    const auto like = avi::ReadMp3FrameHeader(cases[0].header, 4);
    std::string bytes;
    for (int i = 0; i < 20; ++i) {
        const avi::Bytes silent = avi::SilentMp3Frame(*like);
        EXPECT_EQ(silent.size(), 417u);
        bytes.append(silent.begin(), silent.end());
    }
    WriteBytes(path, bytes);
    const auto decoded = testsupport::SoundProbe(path).Decode();
    // 20 stereo frames of 1,152 samples would be 46,080 values; the check asks only for 18 frames'
    // worth, so up to two frames may decode to nothing.
    EXPECT_GE(decoded.size(), 2u * 1152 * 18);
    EXPECT_TRUE(std::all_of(decoded.begin(), decoded.end(), [](std::int16_t s) { return s == 0; }));
}

TEST(SoundFile, Mp3EncoderGivesWholeFramesOfTheStreamsKind) {
    std::unique_ptr<avi::SoundEncoder> encoder;
    // Building the encoder may fail only with NoCompressor, and the test then skips; any other
    // kind fails the assertion.
    try {
        encoder = avi::MakeMp3Encoder(48000, 2);
    } catch (const avi::Error& error) {
        ASSERT_EQ(error.Kind(), ErrorKind::NoCompressor) << error.what();
        GTEST_SKIP() << error.what();
    }
    EXPECT_EQ(encoder->SamplesPerFrame(), 1152);
    const auto sine = testsupport::Sine(48000, 2, 1.0, 440);
    std::size_t frames = 0;
    // Every frame passed to the sink must be whole: its header's frameBytes must equal the size
    // given, at the stream's 48,000 Hz.
    const avi::SoundEncoder::FrameSink count = [&](const std::uint8_t* data, std::uint32_t size) {
        const auto header = avi::ReadMp3FrameHeader(data, size);
        ASSERT_TRUE(header);
        EXPECT_EQ(header->frameBytes, size);
        EXPECT_EQ(header->sampleRate, 48000u);
        ++frames;
    };
    // Counts are in sample frames: the first call takes frames 0 to 999, the second starts 2,000
    // samples in, at frame 1,000, and runs to the end, so the encoder must join input split
    // mid-frame.
    encoder->Encode(sine.data(), 1000, count);
    encoder->Encode(sine.data() + 2000, sine.size() / 2 - 1000, count);
    // Drain hands the frames still held to the same sink.
    encoder->Drain(count);
    // 48,000 samples and the encoder's delay, in frames of 1,152.
    EXPECT_GE(frames, 42u);
    EXPECT_LE(frames, 45u);

    // Six channels and 96,000 Hz are both refused as BadFormat when the encoder is made, before
    // any Encode.
    EXPECT_EQ(coretest::KindRaised([] { avi::MakeMp3Encoder(48000, 6); }), ErrorKind::BadFormat);
    EXPECT_EQ(coretest::KindRaised([] { avi::MakeMp3Encoder(96000, 2); }), ErrorKind::BadFormat);
}

// Each is refused when it is opened, before anything could be written,
// with the file's name and the reason.
TEST(SoundFile, BadFilesAreRefusedWithTheirNameAndTheReason) {
    testsupport::ScratchFolder folder;
    // Two seconds of stereo at 44,100 Hz, written once and then copied with damage into the other
    // files.
    const auto sine = testsupport::Sine(44100, 2, 2.0, 440);
    const std::string wav = folder.File("whole.wav");
    testsupport::WriteWav(wav, 44100, 2, sine);
    const std::string whole = testsupport::ReadWholeFile(wav);

    const std::string missing = folder.File("missing.wav");
    const std::string garbage = folder.File("garbage.wav");
    // 5,000 identical bytes hold no recognizable format header.
    WriteBytes(garbage, std::string(5000, '\x5a'));
    const std::string videoOnly = folder.File("video.avi");
    // An AVI with only a video stream, so opening finds no sound to read.
    coretest::WriteCompressed(videoOnly, testsupport::MovingDibFrames(16, 8, 2), 16, 8, 0);
    const std::string truncated = folder.File("truncated.wav");
    // Half the bytes plus one keeps about one of the two declared seconds, hence 0:02 against at
    // most 0:01.
    WriteBytes(truncated, whole.substr(0, whole.size() / 2 + 1));
    const std::string huge = folder.File("huge.wav");
    std::string declaresMore = whole;
    // At 176,400 bytes per second (44,100 Hz, two channels, two bytes), 0x7FFFFFF0 bytes is about
    // 12,173.9 s, which the message gives as 3:22:54.
    declaresMore[40] = '\xF0';  // data size 0x7FFFFFF0: three hours and more
    declaresMore[41] = '\xFF';
    declaresMore[42] = '\xFF';
    declaresMore[43] = '\x7F';
    WriteBytes(huge, declaresMore);
    const std::string noRate = folder.File("norate.wav");
    std::string zeroRate = whole;
    // Bytes 24 to 27 of a canonical WAV header hold the sample rate; a zero there must be refused
    // as invalid data.
    zeroRate.replace(24, 4, std::string(4, '\0'));
    WriteBytes(noRate, zeroRate);
    const std::string flac = folder.File("song.flac");
    ASSERT_TRUE(testsupport::EncodeSoundFile(flac, "flac", 44100, 2, sine));

    struct Case {
        std::string path;
        SoundReading reading;
        std::string reason;
    };
    // Each reason is matched as a substring, so only part of the message is fixed, such as the
    // time in the huge file's case.
    const Case cases[] = {
        {missing, SoundReading::Pcm16, "cannot be opened: No such file or directory"},
        {garbage, SoundReading::Pcm16, "cannot be opened: Invalid data"},
        {videoOnly, SoundReading::Pcm16, "has no sound (only video)"},
        {truncated, SoundReading::Pcm16, "declares 0:02 of sound, but the file holds at most 0:01"},
        {huge, SoundReading::Pcm16, "declares 3:22:54 of sound"},
        {noRate, SoundReading::Pcm16, "cannot be opened: Invalid data"},
        {flac, SoundReading::StoredMp3, "holds flac sound: only MP3 sound can be stored as it is"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        try {
            // Any return from OpenSoundFile is a failure: every case must be refused at open,
            // before any read.
            avi::OpenSoundFile(c.path, c.reading);
            ADD_FAILURE() << "opened";
        } catch (const avi::Error& error) {
            EXPECT_EQ(error.Kind(), ErrorKind::BadSound);
            const std::string message = error.what();
            // rfind at position 0 checks that the message begins with the path and ": ".
            EXPECT_EQ(message.rfind(c.path + ": ", 0), 0u) << message;
            EXPECT_NE(message.find(c.reason), std::string::npos) << message;
        }
    }
}

// Damage that only reading finds fails the read where it is.
TEST(SoundFile, DamageMidwayAndALostEndFailWhereTheReadFindsThem) {
    testsupport::ScratchFolder folder;
    // Four seconds, so both the damaged middle and the cut fall within the first ten seconds and
    // "0:0" matches their times.
    const auto sine = testsupport::Sine(44100, 2, 4.0, 440);
    const std::string flac = folder.File("song.flac");
    ASSERT_TRUE(testsupport::EncodeSoundFile(flac, "flac", 44100, 2, sine));
    const std::string bytes = testsupport::ReadWholeFile(flac);
    const std::string damaged = folder.File("damaged.flac");
    std::string overwritten = bytes;
    // 3,000 bytes from the middle are overwritten with one repeated value, leaving the header
    // intact so the file still opens.
    std::fill(overwritten.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 2),
              overwritten.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 2 + 3000), '\x13');
    WriteBytes(damaged, overwritten);
    const std::string cut = folder.File("cut.flac");
    // Keeping only the first half leaves a file whose declared length cannot all be read.
    WriteBytes(cut, bytes.substr(0, bytes.size() / 2));

    for (const auto& [path, reason] : {std::pair{damaged, std::string("is damaged at 0:0")},
                                       std::pair{cut, std::string(" at 0:0")}}) {
        SCOPED_TRACE(path);
        // Opening must succeed here; the error may come only from ReadAll.
        const auto reader = avi::OpenSoundFile(path, SoundReading::Pcm16);
        try {
            ReadAll(*reader);
            ADD_FAILURE() << "read to its end";
        } catch (const avi::Error& error) {
            EXPECT_EQ(error.Kind(), ErrorKind::BadSound);
            // For the cut file only " at 0:0" is required, leaving its wording before the time
            // open.
            EXPECT_NE(std::string(error.what()).find(reason), std::string::npos) << error.what();
        }
    }
}

}  // namespace
