// Sound files read for a soundtrack, and sound coded for one. Any file
// libavformat opens (WAV, FLAC, MP3, Ogg, M4A...) is read through the codec
// module, whose libav types stay out of this header: its first audio
// stream, decoded as it is read (never whole) to 16-bit PCM at its own rate
// and channels, at most 8 of them; or, for an MP3 sound, its frames as they
// are stored.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "avi/AviRecords.h"

namespace avi {

enum class SoundReading {
    Pcm16,      // decoded to 16-bit PCM, channels interleaved
    StoredMp3,  // the MP3 frames of an MP3 sound as they are; refused for others
};

// At most this many channels are stored; a sound with more is mixed down to 7.1.
inline constexpr std::uint16_t kMostSoundChannels = 8;

struct SoundFacts {
    std::string codec;      // libavcodec's name for the sound's coding: "mp3", "flac"
    std::string container;  // libavformat's name for the file's kind: "wav", "mp3"
    std::uint32_t sampleRate = 0;
    std::uint16_t channels = 0;        // as read (at most kMostSoundChannels)
    std::uint16_t fileChannels = 0;    // as the file holds them
    std::uint32_t channelMask = 0;     // speaker positions of what is read
    std::int64_t declaredFrames = -1;  // sample frames the headers declare; -1: none
    double estimatedSeconds = -1;      // the length libavformat estimates; -1: none
    // StoredMp3 only: the samples of one MP3 frame and the average bit rate.
    std::uint16_t samplesPerFrame = 0;
    std::uint32_t bitRate = 0;
};

// One sound file being read from its start on. Every failure raises Error
// of kind BadSound with the file's name and the reason; a sound that turns
// out damaged, or shorter than its headers declare, fails when the read
// reaches that place.
class SoundReader {
  public:
    virtual ~SoundReader() = default;

    virtual const SoundFacts& Facts() const = 0;
    // The WAVEFORMATEX of what is read: 16-bit PCM (WaveFormats.h), or the
    // MP3 format for StoredMp3.
    virtual const Bytes& Format() const = 0;

    // Pcm16: up to frames sample frames into samples (frames times channels
    // values); returns how many, 0 only at the end of the sound.
    virtual std::size_t ReadPcm(std::int16_t* samples, std::size_t frames) = 0;
    // StoredMp3: the next MP3 frame; false at the end of the sound.
    virtual bool ReadMp3Frame(Bytes& frame) = 0;
};

// Opens the file, finds its first audio stream and checks what can be
// checked before anything is read: that it opens, has sound, a rate and
// channels in range, a length its size can hold; for StoredMp3, that it is
// MP3. Error of kind BadSound otherwise ("music.wav: ..."), or of kind
// NoCompressor without the codec module.
std::unique_ptr<SoundReader> OpenSoundFile(const std::string& path, SoundReading reading);

// MP3 coding through libmp3lame, where the installed libavcodec has it.
class SoundEncoder {
  public:
    virtual ~SoundEncoder() = default;
    // The MP3 format (Mp3WaveFormat) of the frames it gives.
    virtual const Bytes& Format() const = 0;
    virtual std::uint16_t SamplesPerFrame() const = 0;
    // Sample frames by which its decoded sound lags what it was given (the
    // encoder's delay and the decoder's): readers of AVI files, which carry
    // no note of it, play that much silence first.
    virtual std::uint32_t Delay() const = 0;
    using FrameSink = std::function<void(const std::uint8_t* frame, std::uint32_t size)>;
    // Codes frames sample frames of 16-bit PCM; the sink gets every MP3
    // frame that is ready, one at a time.
    virtual void Encode(const std::int16_t* samples, std::size_t frames, const FrameSink& sink) = 0;
    // Codes what is held and hands over the last frames.
    virtual void Drain(const FrameSink& sink) = 0;
};

// Error of kind NoCompressor when this build's libavcodec has no MP3
// encoder, BadFormat for more than two channels or a rate MP3 does not take.
std::unique_ptr<SoundEncoder> MakeMp3Encoder(std::uint32_t sampleRate, std::uint16_t channels);

// What this build does with sound, for listings.
struct SoundSupport {
    std::string mp3Encoder;             // "libmp3lame", empty when there is none
    std::vector<std::string> decoders;  // of the common kinds, the ones this build has
    std::string library;                // "libavformat 59.27.100, libavcodec 59.37.100"
};
SoundSupport SoundCodingSupport();

}  // namespace avi
