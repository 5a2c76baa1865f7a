#include "AviRecords.h"

#include <algorithm>
#include <string>

#include "ByteBuilder.h"
#include "Error.h"

namespace avi {
namespace {

constexpr std::uint32_t kHasIndex = 0x10;                 // avih flag AVIF_HASINDEX
constexpr std::uint32_t kIsInterleaved = 0x100;           // avih flag AVIF_ISINTERLEAVED
constexpr std::uint32_t kStandardNonKeyFrame = 1u << 31;  // ix00 size bit: not a key frame
constexpr std::uint32_t kLegacyKeyFrame = 0x10;           // idx1 flag AVIIF_KEYFRAME
constexpr std::uint8_t kIndexOfIndexes = 0;               // bIndexType AVI_INDEX_OF_INDEXES
constexpr std::uint8_t kIndexOfChunks = 1;                // bIndexType AVI_INDEX_OF_CHUNKS

std::uint32_t MicrosecondsPerFrame(const StreamDescription& stream) {
    const std::uint64_t scaled = 1000000ull * stream.scale;
    return ToDword((scaled + stream.rate / 2) / stream.rate, "dwMicroSecPerFrame");
}

}  // namespace

std::uint32_t ToDword(std::uint64_t value, const char* field) {
    if (value > 0xFFFFFFFFull) {
        throw Error(ErrorKind::TooLarge, std::string("AVI field ") + field + " out of range");
    }
    return static_cast<std::uint32_t>(value);
}

// The video stream's description and totals, and what the other streams
// add: a file with sound beside the video is interleaved.
Bytes MainHeader(const StreamDescription& stream, const StreamTotals& totals,
                 const OtherStreams& others) {
    const std::uint64_t bytesPerSecond =
        std::uint64_t{totals.bytesPerSecond} + others.bytesPerSecond;
    ByteBuilder b;
    b.U32(MicrosecondsPerFrame(stream))  // dwMicroSecPerFrame
        .U32(static_cast<std::uint32_t>(std::min<std::uint64_t>(bytesPerSecond, 0xFFFFFFFFu)))
        .U32(0)                                                    // dwPaddingGranularity
        .U32(kHasIndex | (others.count > 0 ? kIsInterleaved : 0))  // dwFlags
        .U32(totals.framesInFirstRiff)  // dwTotalFrames: the first RIFF only
        .U32(stream.initialFrames)      // dwInitialFrames
        .U32(1 + others.count)          // dwStreams
        .U32(std::max(totals.largestChunk, others.largestChunk))  // dwSuggestedBufferSize
        .U32(totals.width)                                        // dwWidth
        .U32(totals.height)                                       // dwHeight
        .Zeros(16);                                               // dwReserved[4]
    return b.Data();
}

Bytes StreamHeader(const StreamDescription& stream, const StreamTotals& totals) {
    ByteBuilder b;
    b.U32(stream.type)              // fccType
        .U32(stream.handler)        // fccHandler
        .U32(stream.flags)          // dwFlags
        .U16(stream.priority)       // wPriority
        .U16(stream.language)       // wLanguage
        .U32(stream.initialFrames)  // dwInitialFrames
        .U32(stream.scale)          // dwScale
        .U32(stream.rate)           // dwRate
        .U32(stream.start)          // dwStart
        .U32(totals.frames)         // dwLength: every frame of the file
        .U32(totals.largestChunk)   // dwSuggestedBufferSize
        .U32(stream.quality)        // dwQuality
        .U32(stream.sampleSize);    // dwSampleSize
    for (std::int16_t edge : stream.frame) {
        b.I16(edge);  // rcFrame: four 16-bit values keep the header at 56 bytes
    }
    return b.Data();
}

Bytes SuperIndex(FourCc chunkId, const std::vector<SuperIndexEntry>& entries) {
    if (entries.size() > kSuperIndexEntries) {
        throw Error(ErrorKind::TooLarge, "AVI file too large for its super index");
    }
    ByteBuilder b;
    b.U16(kSuperIndexEntry / 4)                           // wLongsPerEntry
        .U8(0)                                            // bIndexSubType
        .U8(kIndexOfIndexes)                              // bIndexType
        .U32(static_cast<std::uint32_t>(entries.size()))  // nEntriesInUse
        .U32(chunkId)                                     // dwChunkId
        .Zeros(12);                                       // dwReserved[3]
    for (const SuperIndexEntry& entry : entries) {
        b.U64(entry.offset)        // qwOffset
            .U32(entry.size)       // dwSize
            .U32(entry.duration);  // dwDuration
    }
    b.Zeros((kSuperIndexEntries - entries.size()) * kSuperIndexEntry);
    return b.Data();
}

Bytes OdmlList(std::uint32_t totalFrames) {
    ByteBuilder b;
    b.Tag("odml")
        .Tag("dmlh")
        .U32(kExtendedHeaderSize)         // chunk size
        .U32(totalFrames)                 // dwTotalFrames
        .Zeros(kExtendedHeaderSize - 4);  // dwFuture[61]
    return b.Data();
}

Bytes BitmapInfoHeader(const BitmapFormat& format) {
    ByteBuilder b;
    b.U32(kBitmapInfoHeaderSize)  // biSize
        .I32(format.width)        // biWidth
        .I32(format.height)       // biHeight
        .U16(1)                   // biPlanes
        .U16(format.bitCount)     // biBitCount
        .U32(format.compression)  // biCompression
        .U32(format.imageBytes)   // biSizeImage
        .I32(0)                   // biXPelsPerMeter
        .I32(0)                   // biYPelsPerMeter
        .U32(0)                   // biClrUsed
        .U32(0);                  // biClrImportant
    return b.Data();
}

Bytes Chunk(const char* id, const Bytes& payload) {
    ByteBuilder b;
    b.Tag(id).U32(ToDword(payload.size(), "chunk size")).Bytes(payload.data(), payload.size());
    if (payload.size() % 2 != 0) {
        b.U8(0);
    }
    return b.Data();
}

Bytes StandardIndex(FourCc chunkId, std::uint64_t baseOffset, const IndexEntry* entries,
                    std::size_t count) {
    // The stream number is the chunk id's first two characters.
    const char tag[] = {'i', 'x', static_cast<char>(chunkId & 0xFF),
                        static_cast<char>((chunkId >> 8) & 0xFF), '\0'};
    ByteBuilder b;
    b.Tag(tag)
        .U32(ToDword(kStandardIndexHeader - kChunkHeaderSize + kStandardIndexEntry * count,
                     "ix00 size"))
        .U16(kStandardIndexEntry / 4)            // wLongsPerEntry
        .U8(0)                                   // bIndexSubType
        .U8(kIndexOfChunks)                      // bIndexType
        .U32(static_cast<std::uint32_t>(count))  // nEntriesInUse
        .U32(chunkId)                            // dwChunkId
        .U64(baseOffset)                         // qwBaseOffset
        .U32(0);                                 // dwReserved3
    for (std::size_t i = 0; i < count; ++i) {
        const IndexEntry& entry = entries[i];
        // The offset points at the payload, past the chunk's 8-byte header.
        b.U32(ToDword(entry.chunkOffset + kChunkHeaderSize - baseOffset, "ix00 offset"))
            .U32(entry.size | (entry.keyFrame ? 0 : kStandardNonKeyFrame));
    }
    return b.Data();
}

Bytes LegacyIndex(FourCc chunkId, std::uint64_t moviTypeOffset, const IndexEntry* entries,
                  std::size_t count) {
    return LegacyIndex(moviTypeOffset, {{chunkId, entries, count}});
}

// The runs are each in file order; the index takes the next chunk of
// whichever run comes first in the file.
Bytes LegacyIndex(std::uint64_t moviTypeOffset, const std::vector<IndexRun>& runs) {
    std::size_t total = 0;
    for (const IndexRun& run : runs) {
        total += run.count;
    }
    std::vector<std::size_t> next(runs.size(), 0);
    ByteBuilder b;
    b.Tag("idx1").U32(ToDword(kLegacyIndexEntry * total, "idx1 size"));
    for (std::size_t written = 0; written < total; ++written) {
        std::size_t from = runs.size();
        for (std::size_t r = 0; r < runs.size(); ++r) {
            if (next[r] < runs[r].count &&
                (from == runs.size() || runs[r].entries[next[r]].chunkOffset <
                                            runs[from].entries[next[from]].chunkOffset)) {
                from = r;
            }
        }
        const IndexEntry& entry = runs[from].entries[next[from]++];
        b.U32(runs[from].chunkId)                                             // ckid
            .U32(entry.keyFrame ? kLegacyKeyFrame : 0)                        // dwFlags
            .U32(ToDword(entry.chunkOffset - moviTypeOffset, "idx1 offset"))  // from 'movi'
            .U32(entry.size);                                                 // dwChunkLength
    }
    return b.Data();
}

}  // namespace avi
