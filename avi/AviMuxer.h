// Writes one video stream, and optionally one sound stream beside it, as a
// RIFF AVI file:
//
//   RIFF 'AVI '
//     LIST 'hdrl'
//       'avih'                  main header (patched when finished)
//       LIST 'strl'
//         'strh'                stream header (patched when finished)
//         'strf'                BITMAPINFOHEADER + codec extra data
//         ['strn']              stream name, when there is one
//         JUNK -> 'indx'        super index room, used once a second RIFF starts
//       [LIST 'strl'            the sound stream: 'auds' header, WAVEFORMATEX,
//         ...]                  name and super index room likewise
//       JUNK -> LIST 'odml'     'dmlh' total frame count, likewise
//     LIST 'movi'
//       ['01wb']                the sound that starts during the next frame
//       '00dc' / '00db'         one frame each; size 0 = dropped frame
//       ['ix00'] ['ix01']       standard indexes of each stream, only in an OpenDML file
//     'idx1'                    legacy index of the first RIFF, both streams
//   [RIFF 'AVIX'                each further RIFF once the first is full
//     LIST 'movi'  chunks, ['ix00' ...]]
//
// Every RIFF stays within the size limit (1 GiB by default) so that readers
// with signed 32-bit sizes cope. Every standard index of a stream but its
// last holds as many entries as the first RIFF has chunks of that stream;
// each is written into the 'movi' being filled when its last chunk is, so
// its chunks may lie in earlier RIFFs.
//
// The sound is interleaved by its time alone: before the video frame at
// position p goes every block of sound that starts before that frame ends,
// and nothing later, however far ahead the caller hands sound over. So the
// layout of a file depends only on the frames and the sound it holds, never
// on when they came.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "avi/AviRecords.h"
#include "avi/OutputFile.h"
#include "avi/PendingSound.h"

namespace avi {

inline constexpr std::uint64_t kDefaultRiffSizeLimit = 1ull << 30;

// Bytes per second over a duration of units of the stream's scale / rate
// seconds, rounded up; 0 for no units.
std::uint32_t AverageRate(std::uint64_t bytes, std::uint64_t units,
                          const StreamDescription& stream);

// Where the muxer begins a new RIFF, closes a standard index early and gives
// up. The defaults are what readers and the index formats allow; tests lower
// them to reach each edge with small files. A super-index count or a span
// beyond its default is refused (ErrorKind::BadParameter).
struct MuxerLimits {
    // Bytes of one RIFF, its header included.
    std::uint64_t riffSize = kDefaultRiffSizeLimit;
    // Standard indexes the super index may list; its room in the header is
    // always kSuperIndexEntries.
    std::size_t superIndexEntries = kSuperIndexEntries;
    // The farthest a standard index's 32-bit offsets reach from its base.
    std::uint64_t standardIndexSpan = 0xFFFFFFFFull;
    // Sound held beyond the video before it is written out of its place: a
    // caller that hands all of its sound over first gets a file that is not
    // interleaved instead of one that holds it all in memory.
    std::uint64_t soundHeld = 32ull << 20;
};

class AviMuxer {
  public:
    AviMuxer(OutputFile& file, StreamDescription stream, MuxerLimits limits = {});

    const StreamDescription& Stream() const { return video_.stream; }
    void SetHandler(FourCc handler) { video_.stream.handler = handler; }
    // The stored format: a BITMAPINFOHEADER and any codec extra data behind it.
    // Refused once frames are written unless it is the same.
    void SetFormat(const Bytes& format);
    bool HasFormat() const { return !video_.format.empty(); }

    std::uint32_t NextPosition() const { return static_cast<std::uint32_t>(video_.index.size()); }
    // Writes the frame at position; positions already written are refused
    // with ErrorKind::Unsupported, a gap before position is filled with dropped
    // frames.
    void WriteFrame(std::uint32_t position, const void* data, std::uint32_t size, bool keyFrame);

    // The sound stream, given before the first frame (ErrorKind::Unsupported
    // after it, and for a second one). Its rate over scale counts blocks per
    // second; a sample size of 0 stores every block in a chunk of its own
    // (MP3), otherwise the sample size is the PCM block size.
    void AddSoundStream(StreamDescription sound);
    bool HasSound() const { return sound_.has_value(); }
    const StreamDescription& SoundStream() const;
    // For a sound coded by the library (MP3): its blocks' timing, until the
    // headers are written.
    void SetSoundTiming(std::uint32_t scale, std::uint32_t rate, std::uint32_t sampleSize);
    // A WAVEFORMATEX (WaveFormats.h) that agrees with the sample size:
    // refused with ErrorKind::BadFormat otherwise, and once the headers are
    // written unless it is the same.
    void SetSoundFormat(const Bytes& format);
    bool HasSoundFormat() const { return sound_ && !sound_->format.empty(); }
    std::uint64_t NextSoundPosition() const { return pendingSound_.End(); }
    // Hands over units blocks of sound at position (the next one; a gap in
    // PCM is filled with silence): size is units times the sample size, or
    // one block of its own. Held until the video reaches its time.
    void WriteSound(std::uint64_t position, const void* data, std::uint32_t size,
                    std::uint32_t units);

    // Writes the sound still held, the indexes and completes every header.
    // The file is then ready to be put in place.
    void Finish();

  private:
    // One stream's chunks and indexes.
    struct Track {
        StreamDescription stream;
        Bytes format;
        FourCc chunkId = 0;
        std::uint64_t headerAt = 0;      // its 'strh' payload
        std::uint64_t superIndexAt = 0;  // the reserved JUNK chunk's header
        std::vector<IndexEntry> index;
        std::size_t riffFirst = 0;  // first index entry of the current RIFF
        std::uint32_t inFirstRiff = 0;
        std::size_t standardIndexEntries = 0;  // entries of each full standard index
        std::size_t indexed = 0;               // index entries already in a standard index
        std::vector<SuperIndexEntry> superIndex;
        std::uint64_t payloadBytes = 0;
        std::uint32_t largestChunk = 0;
    };

  private:
    void WriteHeaders();
    void WriteStreamList(Track& track);
    void AppendChunk(Track& track, const void* data, std::uint32_t size, bool keyFrame);
    void PlaceSoundThrough(std::uint64_t position);
    void PlaceHeldSound();
    std::uint64_t SoundBoundary(std::uint64_t position) const;
    bool RiffWouldOverflow(std::uint32_t chunkBytes) const;
    bool SpanWouldOverflow(const Track& track) const;
    void StartNextRiff();
    void CloseMovi();
    void WriteStandardIndex(Track& track, std::size_t count);
    void PatchHeaders();

    std::uint64_t BeginList(const char* list, const char* type);
    void EndList(std::uint64_t sizeOffset);

    FourCc VideoChunkId() const;
    StreamTotals Totals() const;
    StreamTotals SoundTotals() const;
    std::vector<Track*> Tracks();

    OutputFile& file_;
    MuxerLimits limits_;
    Track video_;
    std::optional<Track> sound_;
    PendingSound pendingSound_;
    std::uint64_t soundPlacedThrough_ = 0;  // frame positions whose sound is placed

    bool headersWritten_ = false;
    std::uint64_t riffSizeAt_ = 0;  // size field of the RIFF being written
    std::uint64_t riffStart_ = 0;
    std::uint64_t moviSizeAt_ = 0;  // size field of the current 'movi' LIST
    std::uint64_t mainHeaderAt_ = 0;
    std::uint64_t odmlAt_ = 0;
    bool firstRiff_ = true;
    bool openDml_ = false;  // a second RIFF has begun
};

}  // namespace avi
