// Internal to the writer: one write's soundtrack, from the sound file to
// the file's sound stream. The sound is read as it is written (never
// whole), shifted by the offset, cut at the video's end with a short
// fade-out or padded with silence after its own end, and handed to the
// stream before each frame: exactly the sound that starts before that
// frame ends, so the file's layout depends on the sound and the frames
// alone.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "avi/AviRecords.h"
#include "avi/Mp3Frames.h"
#include "avi/SoundFile.h"
#include "platform/avifile/AviFile.h"
#include "writer/AviWriter_Single_Compressed.h"

class Soundtrack {
  public:
    // Opens and checks the sound file, and the MP3 encoder where asked:
    // avi::Error names the file and the reason.
    Soundtrack(const AviSoundtrack& choice, std::uint32_t frameRate, std::uint32_t frameScale);

    // The description and format of the file's sound stream.
    AVISTREAMINFOA StreamInfo() const;
    const avi::Bytes& Format() const { return format_; }
    // The file's sound stream, held by the caller while this writes to it.
    void Attach(PAVISTREAM stream) { stream_ = stream; }

    // Before frame index is written: the sound that starts before the
    // frame ends. Under AviSoundLength::Shortest, false when the sound has
    // ended before the frame begins; nothing is written then.
    bool BeforeFrame(std::int64_t index);
    // After the last of frames frames: the sound up to the video's end.
    void Finish(std::int64_t frames);
    // What was done, in a line ("song.flac: 16-bit PCM ...; cut at 0:36 of 3:12 ...").
    std::string Summary() const;

  private:
    std::uint64_t SampleBoundary(std::int64_t frame) const;
    std::uint64_t BlockBoundary(std::int64_t frame) const;
    bool EndedBefore(std::int64_t frame) const;
    void ProducePcm(std::uint64_t upTo);
    std::size_t ReadSource(std::int16_t* samples, std::size_t frames);
    std::size_t TakeSource(std::int16_t* samples, std::size_t frames, std::uint64_t at);
    void DecideFade(std::uint64_t at);
    void PeekSource();
    void Fade(std::int16_t* samples, std::size_t frames, std::uint64_t at) const;
    void EmitPcm(const std::int16_t* samples, std::size_t frames);
    void Encode(const std::int16_t* samples, std::size_t frames);
    void ProduceBlocks(std::uint64_t upTo);
    void WriteHeldBlocks(std::uint64_t before);
    void WriteBlock(const std::uint8_t* data, std::uint32_t size);
    void NoteWhetherCut();

    AviSoundtrack choice_;
    std::uint32_t frameRate_;
    std::uint32_t frameScale_;
    std::unique_ptr<avi::SoundReader> reader_;
    std::unique_ptr<avi::SoundEncoder> encoder_;
    avi::SoundFacts facts_;
    avi::Bytes format_;
    PAVISTREAM stream_ = nullptr;

    // In sample frames of the stored sound, or in MP3 frames (blocks).
    std::int64_t offset_ = 0;        // sample frames; blocks when copying
    std::uint64_t produced_ = 0;     // sample frames (or copied blocks) made
    std::uint64_t sourceTaken_ = 0;  // of the file's sound, skipped ones included
    bool sourceEnded_ = false;
    std::int64_t plannedEnd_ = -1;  // where the video will end, when it was told
    std::uint64_t fadeFrames_ = 0;
    bool fadeDecided_ = false;             // whether the sound reaches the planned end is known
    bool fading_ = false;                  // it does: the fade applies
    std::vector<std::int16_t> lookahead_;  // the sound up to the planned end, read to decide
    std::size_t lookaheadHead_ = 0;        // in samples
    bool cut_ = false;                     // the sound went on past the end
    std::int64_t videoCutAt_ = -1;         // Shortest: the first frame not written
    std::int64_t frames_ = 0;              // the video's frames, known at the finish
    std::vector<std::int16_t> buffer_;

    // MP3: the stream's own frames, copied or coded.
    std::uint16_t samplesPerBlock_ = 0;
    avi::Mp3FrameHeader firstHeader_;
    avi::Bytes pendingBlock_;  // read from the file, not yet written
    bool havePendingBlock_ = false;
    std::deque<avi::Bytes> heldBlocks_;  // coded, not yet written
    std::uint64_t encoderSkip_ = 0;      // sample frames still to keep from the encoder
    std::uint64_t blocksWritten_ = 0;
};
