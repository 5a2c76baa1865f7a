// The command line's soundtrack: --audio with its coding, length rule and
// offset, the one line that says what was done, refusals before anything is
// written, and what --list-compressors offers.
#include <gtest/gtest.h>

#include "CommandLineFixture.h"
#include "tests/support/SoundFiles.h"
#include "tests/support/SoundProbe.h"

namespace clitest {
namespace {

class CommandLineSoundTest : public CommandLineTest {
  protected:
    // 3 s of stereo sound at 44.1 kHz beside the colour presets' 3 frames.
    void SetUp() override {
        // 3 s of a 440 Hz sine at 44,100 Hz in two channels, far longer than the colour set's
        // three frames.
        testsupport::WriteWav(PathOf("music.wav"), 44100, 2, testsupport::Sine(44100, 2, 3.0, 440));
    }
};

TEST_F(CommandLineSoundTest, TheSoundIsCutAtTheVideosEndAndSaysSo) {
    const ToolRun run = Run({"--set", "color", "-o", "out.avi", "--audio", "music.wav"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // At the default 25 frames per second, three frames last 0.12 s, which the line shows rounded
    // to 0.1 s.
    EXPECT_NE(run.err.find("soundtrack music.wav: 16-bit PCM, 44100 Hz, 2 channels; cut at 0.1 s "
                           "of 3.0 s with a 0.0 s fade-out"),
              std::string::npos)
        << run.err;
    const testsupport::SoundProbe sound(PathOf("out.avi"));
    EXPECT_EQ(sound.CodecName(), "pcm_s16le");
    // 44,100 / 25 = 1,764 samples per frame and channel. Three frames give 5,292, and two
    // interleaved channels give 10,584 values.
    EXPECT_EQ(sound.Decode().size(), 2u * 5292) << "three frames of 1,764 samples";
}

TEST_F(CommandLineSoundTest, ShortestEndsTheVideoWithTheSound) {
    // The offset starts the sound 2.92 s into the 3 s file, leaving 0.08 s of it. --shortest keeps
    // the frames starting at 0 s and 0.04 s and drops the rest of the six.
    const ToolRun run = Run({"--set", "all", "-o", "out.avi", "--audio", "music.wav", "--shortest",
                             "--audio-offset=-2.92", "--quiet"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "") << "--quiet says nothing";
    const testsupport::SoundProbe sound(PathOf("out.avi"));
    EXPECT_DOUBLE_EQ(sound.VideoDurationSeconds(), 0.08) << "the frames that start in 0.08 s";
}

TEST_F(CommandLineSoundTest, RefusalsComeBeforeAnythingIsWritten) {
    testsupport::WriteWholeFile(PathOf("garbage.wav"), std::string(2000, 'g'));
    struct Case {
        QStringList arguments;
        int status;
        std::string message;
    };
    const Case cases[] = {
        {{"--audio", "garbage.wav"}, 1, "'out.avi' not written: garbage.wav: cannot be opened"},
        {{"--audio", "music.wav", "--audio-codec", "copy"},
         1,
         "music.wav: holds pcm_s16le sound: only MP3 sound can be stored as it is"},
        {{"--audio", "music.wav", "--audio-codec", "flac"}, 2, "unknown audio codec 'flac'"},
        {{"--audio", "music.wav", "--audio-offset", "soon"}, 2, "audio offset 'soon' is not"},
        {{"--audio-offset", "1"}, 2, "--audio-offset needs a soundtrack"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const ToolRun run = Run(QStringList{"--set", "color", "-o", "out.avi"} + c.arguments);
        // Status 2 for an argument refused as written; 1 for a soundtrack found unusable once it
        // is opened.
        EXPECT_EQ(run.exitCode, c.status);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // After each refusal the folder holds only the two sound files: there is no out.avi and no
        // partial file.
        EXPECT_EQ(FolderNames(), (std::vector<std::string>{"garbage.wav", "music.wav"}));
    }
}

TEST_F(CommandLineSoundTest, TheListSaysWhatThisBuildOffersForSound) {
    const ToolRun run = Run({"--list-compressors"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("Soundtrack codings (--audio-codec):\n  pcm "), std::string::npos);
    EXPECT_NE(run.out.find("  copy  an MP3 sound's frames as they are"), std::string::npos);
    EXPECT_NE(run.out.find("  mp3   "), std::string::npos);
    // The build's decoders are named in the list, pcm_s16le and flac among them.
    EXPECT_NE(run.out.find("decoders among them: pcm_s16le, flac"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace clitest
