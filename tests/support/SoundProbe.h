// The sound of a file as an independent reader hears it: libavformat finds
// the first audio stream and libavcodec decodes it, to 16-bit samples.
//
//   testsupport::SoundProbe sound("out.avi");
//   EXPECT_EQ(sound.SampleRate(), 44100);
//   std::vector<std::int16_t> samples = sound.Decode();   // interleaved
//
// Throws std::runtime_error when libav reports a failure or the file has no
// audio stream.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

class SoundProbe {
  public:
    explicit SoundProbe(const std::string& path);

    std::string CodecName() const { return codecName_; }  // "pcm_s16le", "mp3"
    int SampleRate() const { return sampleRate_; }
    int Channels() const { return channels_; }
    std::uint64_t ChannelMask() const { return channelMask_; }
    int StreamIndex() const { return streamIndex_; }
    // The length the headers declare in the stream's blocks (an AVI's
    // dwLength: samples of PCM, frames of MP3), 0 when they declare none;
    // the video stream's duration in seconds (0 when the file has none).
    // libavformat gives an AVI's PCM stream no duration of its own: its
    // length in time is what Decode() returns over the rate.
    std::int64_t DeclaredBlocks() const { return declaredBlocks_; }
    double VideoDurationSeconds() const { return videoDuration_; }

    // Every sample of the stream, channels interleaved; floating-point
    // decoders' output is rounded and clipped to 16 bits.
    std::vector<std::int16_t> Decode() const;

  private:
    std::string path_;
    std::string codecName_;
    int sampleRate_ = 0;
    int channels_ = 0;
    std::uint64_t channelMask_ = 0;
    int streamIndex_ = -1;
    std::int64_t declaredBlocks_ = 0;
    double videoDuration_ = 0;
};

// A WAV file of 16-bit PCM, written field by field; samples interleaved.
void WriteWav(const std::string& path, int sampleRate, int channels,
              const std::vector<std::int16_t>& samples);

// Test sounds, channels interleaved: a sine of frequency Hz on every channel
// (each channel a little louder than the one before, so that a swapped
// channel shows), and a click track (a short loud pulse every period
// seconds of stream time from 0 on, at the sample nearest its time, silence
// between).
std::vector<std::int16_t> Sine(int sampleRate, int channels, double seconds, double frequency);
std::vector<std::int16_t> ClickTrack(int sampleRate, int channels, double seconds, double period);

// The sample frames (not samples) where each click of a decoded click
// track begins: the first frame of each run of loud samples on channel 0.
std::vector<std::int64_t> ClickStarts(const std::vector<std::int16_t>& samples, int channels);

}  // namespace testsupport
