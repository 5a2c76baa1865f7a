// Writes one video stream as a RIFF AVI file:
//
//   RIFF 'AVI '
//     LIST 'hdrl'
//       'avih'                  main header (patched when finished)
//       LIST 'strl'
//         'strh'                stream header (patched when finished)
//         'strf'                BITMAPINFOHEADER + codec extra data
//         ['strn']              stream name, when there is one
//         JUNK -> 'indx'        super index room, used once a second RIFF starts
//       JUNK -> LIST 'odml'     'dmlh' total frame count, likewise
//     LIST 'movi'
//       '00dc' / '00db'         one frame each; size 0 = dropped frame
//       ['ix00']                standard index of its frames, only in an OpenDML file
//     'idx1'                    legacy index of the first RIFF
//   [RIFF 'AVIX'                each further RIFF once the first is full
//     LIST 'movi'  frames, ['ix00' ...]]
//
// Every RIFF stays within the size limit (1 GiB by default) so that readers
// with signed 32-bit sizes cope. Every standard index but the last holds as
// many entries as the first RIFF has frames; each is written into the 'movi'
// being filled when its last frame is, so its frames may lie in earlier RIFFs.
#pragma once

#include <cstdint>
#include <vector>

#include "avi/AviRecords.h"
#include "avi/OutputFile.h"

namespace avi {

inline constexpr std::uint64_t kDefaultRiffSizeLimit = 1ull << 30;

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
};

class AviMuxer {
  public:
    AviMuxer(OutputFile& file, StreamDescription stream, MuxerLimits limits = {});

    const StreamDescription& Stream() const { return stream_; }
    void SetHandler(FourCc handler) { stream_.handler = handler; }
    // The stored format: a BITMAPINFOHEADER and any codec extra data behind it.
    // Refused once frames are written unless it is the same.
    void SetFormat(const Bytes& format);
    bool HasFormat() const { return !format_.empty(); }

    std::uint32_t NextPosition() const { return static_cast<std::uint32_t>(index_.size()); }
    // Writes the frame at position; positions already written are refused
    // with ErrorKind::Unsupported, a gap before position is filled with dropped
    // frames.
    void WriteFrame(std::uint32_t position, const void* data, std::uint32_t size, bool keyFrame);

    // Writes the indexes and completes every header. The file is then ready
    // to be put in place.
    void Finish();

  private:
    void WriteHeaders();
    void AppendChunk(const void* data, std::uint32_t size, bool keyFrame);
    bool RiffWouldOverflow(std::uint32_t chunkBytes) const;
    bool SpanWouldOverflow() const;
    void StartNextRiff();
    void CloseMovi();
    void WriteStandardIndex(std::size_t count);
    void PatchHeaders();

    std::uint64_t BeginList(const char* list, const char* type);
    void EndList(std::uint64_t sizeOffset);

    FourCc ChunkId() const;
    StreamTotals Totals() const;

    OutputFile& file_;
    StreamDescription stream_;
    MuxerLimits limits_;
    Bytes format_;

    bool headersWritten_ = false;
    std::uint64_t riffSizeAt_ = 0;  // size field of the RIFF being written
    std::uint64_t riffStart_ = 0;
    std::uint64_t moviSizeAt_ = 0;  // size field of the current 'movi' LIST
    std::uint64_t mainHeaderAt_ = 0;
    std::uint64_t streamHeaderAt_ = 0;
    std::uint64_t superIndexAt_ = 0;  // the reserved JUNK chunk's header
    std::uint64_t odmlAt_ = 0;

    std::vector<IndexEntry> index_;
    std::size_t riffFirstFrame_ = 0;  // first index_ entry of the current RIFF
    std::uint32_t framesInFirstRiff_ = 0;
    bool openDml_ = false;                  // a second RIFF has begun
    std::size_t standardIndexEntries_ = 0;  // entries of each full standard index
    std::size_t indexedFrames_ = 0;         // index_ entries already in a standard index
    std::vector<SuperIndexEntry> superIndex_;
    std::uint64_t payloadBytes_ = 0;
    std::uint32_t largestChunk_ = 0;
};

}  // namespace avi
