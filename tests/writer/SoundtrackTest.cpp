// The writer's soundtrack end to end, read back by libavformat: a table of
// channels, rates, codings and length rules with the sound compared sample
// for sample, the click track against a frame counter (sync to the sample,
// also past the first RIFF), and every bad sound file refused with the
// earlier file kept.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/avifile/AviFileTesting.h"
#include "tests/support/AviProbe.h"
#include "tests/support/SoundFiles.h"
#include "tests/support/SoundProbe.h"
#include "tests/writer/TestPictures.h"
#include "tests/writer/WriterFixture.h"
#include "writer/AviWriter_Single_Compressed.h"

namespace writertest {
namespace {

using testsupport::SoundProbe;

// Every test picture is 8 by 8 pixels.
constexpr int kSide = 8;

class SoundtrackTest : public WriterFixture {
  protected:
    // The soundtrack, frame rate and RIFF size limit are settings that outlast a test, so each is
    // put back before the next test runs.
    void TearDown() override {
        SetAviSoundtrack({});
        SetAviFrameRate(25, 1);
        avifile::testing::SetRiffSizeLimit(0);
        WriterFixture::TearDown();
    }

    // Writes frames frames (white where white says, grey elsewhere) with the
    // soundtrack; returns how many the writer added before it said stop.
    int Write(
        const std::string& path, int frames, const AviSoundtrack& sound,
        const std::function<bool(int)>& white = [](int) { return false; }) {
        SetAviSoundtrack(sound);
        const auto light = MakeBitmap(WhiteImage(kSide, kSide));
        const auto dark = MakeBitmap(GreyPattern(kSide, kSide, 3));
        TBitmap picture;
        // The picture starts dark; the loop reassigns it before each frame, white where the
        // callback asks.
        picture.Assign(*dark);
        // Only this one picture is registered, dropping any bitmap an earlier Write left.
        Bitmaps.Clear();
        Bitmaps.Add(&picture);
        EXPECT_TRUE(OpenAviWriter(nullptr, path)) << AviWriterFailureReason();
        int added = 0;
        for (int i = 0; i < frames; ++i) {
            picture.Assign(white(i) ? *light : *dark);
            // A false return ends the loop early; with the Shortest length rule this is how the
            // writer stops the video at the end of the sound.
            if (!AddAviFrame(i)) {
                break;
            }
            ++added;
        }
        EXPECT_TRUE(CloseAviWriter()) << AviWriterFailureReason();
        return added;
    }
};

struct RoundTrip {
    const char* name;
    int channels;
    int rate;
    std::uint32_t fpsRate;
    std::uint32_t fpsScale;
    AviSoundCoding coding;
    AviSoundLength length;
    double soundSeconds;
    int frames;
    double offset;
    // offset is in seconds, positive to start the sound later, and soundSeconds is the source
    // length.
    bool told;  // the writer is told the frame count, so a cut fades out
};

// Lets googletest print a case by its name instead of its raw bytes.
void PrintTo(const RoundTrip& c, std::ostream* out) {
    *out << c.name;
}

class SoundRoundTrip : public SoundtrackTest, public ::testing::WithParamInterface<RoundTrip> {};

// What the file's sound must be for PCM: the source shifted by the
// offset, cut at the end (with the fade left to its own check) or padded
// with silence.
std::vector<std::int16_t> ExpectedPcm(const std::vector<std::int16_t>& source, int channels,
                                      std::int64_t offset, std::size_t total) {
    std::vector<std::int16_t> expected(total * static_cast<std::size_t>(channels), 0);
    const auto frames = static_cast<std::int64_t>(source.size() / channels);
    for (std::size_t n = 0; n < total; ++n) {
        // Output sample frame n takes source frame n minus offset: an offset of 13230 samples (0.3
        // s at 44100) leaves frames 0 to 13229 silent, and -12000 (-0.25 s at 48000) starts the
        // output at source frame 12000.
        const std::int64_t from = static_cast<std::int64_t>(n) - offset;
        if (from >= 0 && from < frames) {
            for (int c = 0; c < channels; ++c) {
                expected[n * channels + c] = source[static_cast<std::size_t>(from) * channels + c];
            }
        }
    }
    return expected;
}

TEST_P(SoundRoundTrip, ReadsBackAsTheRuleSays) {
    const RoundTrip& c = GetParam();
    const std::string wav = PathOf("sound.wav");
    const auto source = testsupport::Sine(c.rate, c.channels, c.soundSeconds, 440);
    std::string soundFile = wav;
    // Copy keeps the sound as it is, so these cases need an MP3 source rather than a WAV.
    if (c.coding == AviSoundCoding::Copy) {
        soundFile = PathOf("sound.mp3");
        if (!testsupport::EncodeSoundFile(soundFile, "libmp3lame", c.rate, c.channels, source)) {
            GTEST_SKIP() << "this libavcodec has no libmp3lame";
        }
    } else {
        testsupport::WriteWav(wav, c.rate, c.channels, source);
    }
    SetAviFrameRate(c.fpsRate, c.fpsScale);
    const std::string path = PathOf("out.avi");
    // A frame count of 0 means the writer is not told how long the video will be.
    AviSoundtrack sound{soundFile, c.coding, c.length, c.offset, c.told ? c.frames : 0};
    const int added = Write(path, c.frames, sound);
    SCOPED_TRACE(AviSoundtrackSummary());

    // Seconds a frame: 0.04 at 25/1, about 0.033367 at 30000/1001.
    const double frame = static_cast<double>(c.fpsScale) / c.fpsRate;
    const double soundEnd = c.soundSeconds + c.offset;
    // Under Shortest, a sound that ends first cuts the video to the frame it ends in: 0.45 s at
    // 30000/1001 gives 13.49 frames, so 14; 0.48 s at 25/1 gives exactly 12, and the 1e-9 keeps
    // rounding error from making it 13.
    const int expectedFrames = c.length == AviSoundLength::Shortest && soundEnd < c.frames * frame
                                   ? static_cast<int>(std::ceil(soundEnd / frame - 1e-9))
                                   : c.frames;
    EXPECT_EQ(added, expectedFrames);
    const SoundProbe probe(path);
    EXPECT_EQ(probe.SampleRate(), c.rate);
    EXPECT_EQ(probe.Channels(), c.channels);
    EXPECT_NEAR(probe.VideoDurationSeconds(), added * frame, 1e-9);
    const auto decoded = probe.Decode();
    const double soundDuration = static_cast<double>(decoded.size()) / c.channels / c.rate;
    EXPECT_GE(soundDuration, added * frame - frame) << "within a frame of the video";
    EXPECT_LE(soundDuration, added * frame + frame) << "within a frame of the video";
    // The MP3 cases are checked only for codec and length, since their decoded samples cannot
    // match the source exactly.
    if (c.coding != AviSoundCoding::Pcm) {
        EXPECT_EQ(probe.CodecName(), "mp3");
        return;
    }
    EXPECT_EQ(probe.CodecName(), "pcm_s16le");
    // Sample frames covering the video: 25 frames of 0.04 s at 44100 give 44100, and 30 NTSC
    // frames at 48000 give exactly 48048; the small subtraction keeps rounding error from adding
    // one.
    const auto total = static_cast<std::size_t>(std::ceil(added * frame * c.rate - 1e-6));
    ASSERT_EQ(decoded.size(), total * c.channels);
    const auto expected = ExpectedPcm(source, c.channels, std::llround(c.offset * c.rate), total);
    // A fade is expected only when the writer knew the frame count and the sound outlasts the
    // video; the unannounced six-channel cut must match exactly to its last sample.
    const bool cut = c.told && soundEnd > c.frames * frame;
    const std::size_t fadeStart =
        cut ? total - std::min<std::size_t>(total / 4, static_cast<std::size_t>(c.rate / 2))
            : total;
    for (std::size_t i = 0; i < decoded.size(); ++i) {
        if (i / c.channels < fadeStart) {
            ASSERT_EQ(decoded[i], expected[i]) << "sample frame " << i / c.channels;
        } else {
            // Within the fade a sample can only be quieter than the source.
            ASSERT_LE(std::abs(decoded[i]), std::abs(expected[i])) << "in the fade";
        }
    }
    if (cut) {
        // The fade ends in silence.
        for (std::size_t i = decoded.size() - 10 * c.channels; i < decoded.size(); ++i) {
            EXPECT_LE(std::abs(decoded[i]), 20) << "sample frame " << i / c.channels;
        }
    }
}

const RoundTrip kRoundTrips[] = {
    {"mono_44k_cut_fades", 1, 44100, 25, 1, AviSoundCoding::Pcm, AviSoundLength::Video, 3.0, 25, 0,
     true},
    {"stereo_48k_ntsc_padded", 2, 48000, 30000, 1001, AviSoundCoding::Pcm, AviSoundLength::Video,
     0.5, 30, 0, true},
    {"six_48k_cut_unannounced", 6, 48000, 25, 1, AviSoundCoding::Pcm, AviSoundLength::Video, 2.0,
     20, 0, false},
    {"stereo_44k_shortest_cuts_video", 2, 44100, 30000, 1001, AviSoundCoding::Pcm,
     AviSoundLength::Shortest, 0.45, 40, 0, true},
    {"stereo_44k_shortest_ends_on_a_frame", 2, 44100, 25, 1, AviSoundCoding::Pcm,
     AviSoundLength::Shortest, 0.48, 40, 0, true},
    {"mono_48k_shortest_cuts_sound", 1, 48000, 25, 1, AviSoundCoding::Pcm, AviSoundLength::Shortest,
     2.0, 25, 0, true},
    {"stereo_44k_later", 2, 44100, 25, 1, AviSoundCoding::Pcm, AviSoundLength::Video, 0.5, 25, 0.3,
     true},
    {"stereo_48k_earlier", 2, 48000, 25, 1, AviSoundCoding::Pcm, AviSoundLength::Video, 1.5, 25,
     -0.25, true},
    {"copy_stereo_44k_cut", 2, 44100, 25, 1, AviSoundCoding::Copy, AviSoundLength::Video, 2.0, 25,
     0, true},
    {"copy_mono_48k_padded_later", 1, 48000, 30000, 1001, AviSoundCoding::Copy,
     AviSoundLength::Video, 0.5, 30, 0.2, true},
    {"mp3_stereo_48k_cut", 2, 48000, 25, 1, AviSoundCoding::Mp3, AviSoundLength::Video, 2.0, 25, 0,
     true},
    {"mp3_mono_44k_shortest", 1, 44100, 25, 1, AviSoundCoding::Mp3, AviSoundLength::Shortest, 0.6,
     25, 0, true},
};

INSTANTIATE_TEST_SUITE_P(Table, SoundRoundTrip, ::testing::ValuesIn(kRoundTrips),
                         [](const ::testing::TestParamInfo<RoundTrip>& info) {
                             return std::string(info.param.name);
                         });

// A white frame every second of the video and a click at the same time:
// each click begins at its white frame's first sample, in the first RIFF
// and in the later ones.
TEST_F(SoundtrackTest, ClicksStartWithTheirWhiteFrames) {
    // framesPerWhite is one second's worth of frames at that rate.
    struct Rate {
        std::uint32_t rate;
        std::uint32_t scale;
        int framesPerWhite;
        int sampleRate;
    };
    for (const Rate r : {Rate{25, 1, 25, 44100}, Rate{30000, 1001, 30, 48000}}) {
        SCOPED_TRACE(std::to_string(r.rate) + "/" + std::to_string(r.scale));
        // One white frame every period: exactly 1 s at 25/1, 1.001 s at 30000/1001.
        const double period = static_cast<double>(r.framesPerWhite) * r.scale / r.rate;
        const std::string wav = PathOf("clicks.wav");
        testsupport::WriteWav(wav, r.sampleRate, 2,
                              testsupport::ClickTrack(r.sampleRate, 2, 6 * period, period));
        SetAviFrameRate(r.rate, r.scale);
        avifile::testing::SetRiffSizeLimit(64 * 1024);  // about a second of this to a RIFF
        const std::string path = PathOf("sync.avi");
        // Six periods: 150 frames at 25/1, 180 at 30000/1001, so the file spans several RIFFs.
        const int frames = 6 * r.framesPerWhite;
        Write(path, frames, {wav, AviSoundCoding::Pcm, AviSoundLength::Video, 0, frames},
              [&](int i) { return i % r.framesPerWhite == 0; });

        const auto images = testsupport::AviProbe(path).DecodeFrames();
        std::vector<double> whiteTimes;
        for (std::size_t i = 0; i < images.size(); ++i) {
            // A frame counts as white when the first byte of its top-left pixel is 255.
            if (images[i].Pixel(0, 0)[0] == 255) {
                whiteTimes.push_back(static_cast<double>(i) * r.scale / r.rate);
            }
        }
        const SoundProbe probe(path);
        const auto clicks = testsupport::ClickStarts(probe.Decode(), 2);
        ASSERT_EQ(whiteTimes.size(), 6u);
        ASSERT_EQ(clicks.size(), 6u);
        for (std::size_t k = 0; k < clicks.size(); ++k) {
            const double offset = static_cast<double>(clicks[k]) / r.sampleRate - whiteTimes[k];
            // Each click must start within half a sample of its white frame's time.
            EXPECT_LT(std::abs(offset), 0.5 / r.sampleRate + 1e-9) << "click " << k;
        }
    }
}

// Each is refused at the open, before the output is touched: the earlier
// file stays, nothing else appears, and the reason names the sound file.
TEST_F(SoundtrackTest, BadSoundFilesAreRefusedWithTheEarlierFileKept) {
    const auto sine = testsupport::Sine(44100, 2, 2.0, 440);
    const std::string wav = PathOf("whole.wav");
    testsupport::WriteWav(wav, 44100, 2, sine);
    const std::string whole = ReadWholeFile(wav);
    // 3000 bytes of text under an .mp3 name, which cannot be opened as sound.
    WriteWholeFile(PathOf("garbage.mp3"), std::string(3000, 'x'));
    // The first third of the WAV, whose header still declares the full two seconds.
    WriteWholeFile(PathOf("truncated.wav"), whole.substr(0, whole.size() / 3));
    std::string lying = whole;
    // Four header bytes at offset 40 are overwritten so the header declares far more sound than
    // the file holds, as the expected reason shows.
    lying.replace(40, 4, "\xF0\xFF\xFF\x7F");
    WriteWholeFile(PathOf("huge.wav"), lying);
    const std::string videoOnly = PathOf("video.avi");
    // A video-only AVI to use as a sound file that has no sound.
    Write(videoOnly, 2, {});
    const std::string flac = PathOf("song.flac");
    ASSERT_TRUE(testsupport::EncodeSoundFile(flac, "flac", 44100, 2, sine));

    struct Case {
        std::string sound;
        AviSoundCoding coding;
        std::string reason;
    };
    const Case cases[] = {
        {PathOf("missing.wav"), AviSoundCoding::Pcm, "cannot be opened"},
        {PathOf("garbage.mp3"), AviSoundCoding::Pcm, "cannot be opened"},
        {videoOnly, AviSoundCoding::Pcm, "has no sound"},
        {PathOf("truncated.wav"), AviSoundCoding::Pcm, "its header declares 0:02 of sound"},
        {PathOf("huge.wav"), AviSoundCoding::Pcm, "its header declares 3:22:54 of sound"},
        {flac, AviSoundCoding::Copy, "only MP3 sound can be stored as it is"},
    };
    const std::string path = PathOf("earlier.avi");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sound);
        // Rewritten each round so each refusal must leave the same content in place.
        WriteWholeFile(path, "an earlier file");
        const auto before = FolderContents();
        SetAviSoundtrack({c.sound, c.coding});
        auto picture = MakeBitmap(ColourPattern(kSide, kSide, 1));
        Bitmaps.Clear();
        Bitmaps.Add(picture.get());
        EXPECT_FALSE(OpenAviWriter(nullptr, path));
        const std::string reason = AviWriterFailureReason();
        // The reason must begin with the sound file's path and a colon.
        EXPECT_EQ(reason.rfind(c.sound + ": ", 0), 0u) << reason;
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        EXPECT_EQ(ReadWholeFile(path), "an earlier file");
        EXPECT_EQ(FolderContents(), before);
        FinalizeAviWriter();
    }
}

// Damage found while writing drops the new file: the close fails with the
// reason and the earlier file stays.
TEST_F(SoundtrackTest, SoundDamagedMidwayFailsTheWriteWithTheEarlierFileKept) {
    const std::string flac = PathOf("damaged.flac");
    ASSERT_TRUE(testsupport::EncodeSoundFile(flac, "flac", 44100, 2,
                                             testsupport::Sine(44100, 2, 4.0, 440)));
    std::string bytes = ReadWholeFile(flac);
    // 3000 bytes from the middle of the FLAC are overwritten, so the damage only shows once
    // decoding gets that far.
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 2),
              bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 2 + 3000), '\x13');
    WriteWholeFile(flac, bytes);
    const std::string path = PathOf("earlier.avi");
    WriteWholeFile(path, "an earlier file");
    SetAviSoundtrack({flac, AviSoundCoding::Pcm, AviSoundLength::Video, 0, 100});
    auto picture = MakeBitmap(ColourPattern(kSide, kSide, 1));
    Bitmaps.Add(picture.get());
    ASSERT_TRUE(OpenAviWriter(nullptr, path));
    bool raised = false;
    // Frames are added until one raises; the 100-frame limit matches the frame count given to the
    // writer.
    for (int i = 0; i < 100 && !raised; ++i) {
        try {
            AddAviFrame(i);
        } catch (const std::exception&) {
            raised = true;
        }
    }
    EXPECT_TRUE(raised) << "the damage was never found";
    // After the damage the close fails and reports it instead of finishing the file.
    EXPECT_FALSE(CloseAviWriter());
    EXPECT_NE(AviWriterFailureReason().find(flac + ": is damaged at 0:0"), std::string::npos)
        << AviWriterFailureReason();
    EXPECT_EQ(ReadWholeFile(path), "an earlier file");
    // Only the damaged source and the earlier file remain: no new or partial output is left
    // behind.
    EXPECT_EQ(FolderContents(), (std::vector<std::string>{"damaged.flac", "earlier.avi"}));
}

}  // namespace
}  // namespace writertest
