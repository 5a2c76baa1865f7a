// Internal to the codec module: a sound file opened with libavformat, its
// first audio stream's packets read in turn, and what its headers tell.
// The readers of SoundFile.h build on it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "LibavHandles.h"

struct AVFormatContext;
struct AVStream;

namespace avi {

struct InputCloser {
    void operator()(AVFormatContext* input) const;
};

class LibavSoundInput {
  public:
    // Opens the file and finds its first audio stream; Error of kind
    // BadSound naming path otherwise.
    explicit LibavSoundInput(const std::string& path);

    const std::string& Path() const { return path_; }
    AVStream& Stream() const { return *stream_; }
    std::string Container() const;
    // Sample frames the headers declare, -1 when they declare none (a
    // length estimated from the bit rate is no declaration).
    std::int64_t DeclaredFrames() const;
    // The length libavformat gives the file, however it found it; -1 when
    // it has none.
    double EstimatedSeconds() const;
    // Refuses PCM whose declared length needs more bytes than the file has.
    void RequireLengthFitsFile() const;

    // The stream's next packet into packet; false at the end of the file.
    // A read error is damage, reported at seconds into the sound.
    bool ReadPacket(AVPacket& packet, double seconds);

    // "music.wav: " + what, as Error of kind BadSound.
    [[noreturn]] void Fail(const std::string& what) const;
    [[noreturn]] void FailWithLibav(const std::string& what, int error) const;

  private:
    std::string path_;
    std::unique_ptr<AVFormatContext, InputCloser> input_;
    AVStream* stream_ = nullptr;
};

// "1:23" for 83.4 seconds (to the nearest second), "1:02:03" past an hour.
std::string ClockText(double seconds);

}  // namespace avi
