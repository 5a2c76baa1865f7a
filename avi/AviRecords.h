// The AVI header and index records, each built as its exact byte image.
// Sizes and field orders follow the AVI RIFF and OpenDML layouts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "avi/FourCc.h"

namespace avi {

using Bytes = std::vector<std::uint8_t>;

// What the caller said about the stream, kept as given.
struct StreamDescription {
    FourCc type = 0;
    FourCc handler = 0;
    std::uint32_t flags = 0;
    std::uint16_t priority = 0;
    std::uint16_t language = 0;
    std::uint32_t initialFrames = 0;
    std::uint32_t scale = 1;
    std::uint32_t rate = 1;
    std::uint32_t start = 0;
    std::uint32_t quality = 0;
    std::uint32_t sampleSize = 0;
    std::int16_t frame[4] = {0, 0, 0, 0};  // left, top, right, bottom
    std::string name;
};

// Values known only once every frame is written.
struct StreamTotals {
    std::uint32_t framesInFirstRiff = 0;
    std::uint32_t frames = 0;
    std::uint32_t largestChunk = 0;
    std::uint32_t bytesPerSecond = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// What the main header counts of the streams beside the video: none in a
// video-only file.
struct OtherStreams {
    std::uint32_t count = 0;
    std::uint32_t bytesPerSecond = 0;  // their average data rates together
    std::uint32_t largestChunk = 0;    // with its header, as StreamTotals::largestChunk
};

struct IndexEntry {
    std::uint64_t chunkOffset;  // absolute offset of the chunk's 8-byte header
    std::uint32_t size;         // payload size, without header and pad byte
    bool keyFrame;
};

struct SuperIndexEntry {
    std::uint64_t offset;  // absolute offset of the standard index chunk
    std::uint32_t size;    // that chunk's size with its header
    std::uint32_t duration;
};

inline constexpr std::size_t kChunkHeaderSize = 8;  // four-character id + 32-bit size
inline constexpr std::size_t kMainHeaderSize = 56;
inline constexpr std::size_t kStreamHeaderSize = 56;
inline constexpr std::size_t kBitmapInfoHeaderSize = 40;
// The super index: a 24-byte header, then 16-byte entries (offset, size,
// duration), room for kSuperIndexEntries standard indexes.
inline constexpr std::size_t kSuperIndexHeader = 24;
inline constexpr std::size_t kSuperIndexEntry = 16;
inline constexpr std::size_t kSuperIndexEntries = 256;
inline constexpr std::size_t kSuperIndexPayload =
    kSuperIndexHeader + kSuperIndexEntry * kSuperIndexEntries;
// 'dmlh': the total frame count and 61 reserved 32-bit values.
inline constexpr std::size_t kExtendedHeaderSize = 248;
inline constexpr std::size_t kOdmlListPayload = 4 + kChunkHeaderSize + kExtendedHeaderSize;
// A standard index: a chunk header and a 24-byte header, then 8-byte entries
// (offset, size).
inline constexpr std::size_t kStandardIndexHeader = kChunkHeaderSize + 24;
inline constexpr std::size_t kStandardIndexEntry = 8;
inline constexpr std::size_t kLegacyIndexEntry = 16;

// The frames' description in 'strf': a BITMAPINFOHEADER.
struct BitmapFormat {
    std::int32_t width = 0;
    std::int32_t height = 0;  // positive: bottom row first
    std::uint16_t bitCount = 24;
    FourCc compression = 0;  // 0: uncompressed RGB; otherwise the codec's code
    std::uint32_t imageBytes = 0;
};
Bytes BitmapInfoHeader(const BitmapFormat& format);

// Offsets of the BITMAPINFOHEADER fields that readers of a format look at.
namespace bitmap_field {
inline constexpr std::size_t kSize = 0;
inline constexpr std::size_t kWidth = 4;
inline constexpr std::size_t kHeight = 8;
inline constexpr std::size_t kPlanes = 12;
inline constexpr std::size_t kBitCount = 14;
inline constexpr std::size_t kCompression = 16;
inline constexpr std::size_t kSizeImage = 20;
}  // namespace bitmap_field

// Chunk payloads (without the 8-byte chunk header).
Bytes MainHeader(const StreamDescription& stream, const StreamTotals& totals,
                 const OtherStreams& others = {});
Bytes StreamHeader(const StreamDescription& stream, const StreamTotals& totals);
Bytes SuperIndex(FourCc chunkId, const std::vector<SuperIndexEntry>& entries);
Bytes OdmlList(std::uint32_t totalFrames);

// Whole chunks with their headers.
Bytes Chunk(const char* id, const Bytes& payload);  // adds the pad byte when odd
// 'ix00' for the chunks of stream 00 ('00dc'), 'ix01' for stream 01 ('01wb').
Bytes StandardIndex(FourCc chunkId, std::uint64_t baseOffset, const IndexEntry* entries,
                    std::size_t count);
Bytes LegacyIndex(FourCc chunkId, std::uint64_t moviTypeOffset, const IndexEntry* entries,
                  std::size_t count);
// The chunks of one stream for a legacy index of several streams.
struct IndexRun {
    FourCc chunkId;
    const IndexEntry* entries;
    std::size_t count;
};
// One 'idx1' over every run, its entries in file order.
Bytes LegacyIndex(std::uint64_t moviTypeOffset, const std::vector<IndexRun>& runs);

// Range-checked narrowing for offsets and sizes that go into 32-bit fields.
std::uint32_t ToDword(std::uint64_t value, const char* field);

}  // namespace avi
