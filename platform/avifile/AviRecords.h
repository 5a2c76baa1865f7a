// The AVI header and index records, each built as its exact byte image.
// Sizes and field orders follow the AVI RIFF and OpenDML layouts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gdi/WinTypes.h"

namespace avifile {

using Bytes = std::vector<std::uint8_t>;

// What the caller said about the stream, kept as given.
struct StreamDescription {
    FOURCC type = 0;
    FOURCC handler = 0;
    DWORD flags = 0;
    WORD priority = 0;
    WORD language = 0;
    DWORD initialFrames = 0;
    DWORD scale = 1;
    DWORD rate = 1;
    DWORD start = 0;
    DWORD quality = 0;
    DWORD sampleSize = 0;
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

inline constexpr std::size_t kMainHeaderSize = 56;
inline constexpr std::size_t kStreamHeaderSize = 56;
inline constexpr std::size_t kSuperIndexEntries = 256;
inline constexpr std::size_t kSuperIndexPayload = 24 + 16 * kSuperIndexEntries;
inline constexpr std::size_t kOdmlListPayload = 4 + 8 + 248;  // 'odml' + the dmlh chunk
inline constexpr std::size_t kStandardIndexHeader = 8 + 24;
inline constexpr std::size_t kStandardIndexEntry = 8;
inline constexpr std::size_t kLegacyIndexEntry = 16;

// Chunk payloads (without the 8-byte chunk header).
Bytes MainHeader(const StreamDescription& stream, const StreamTotals& totals);
Bytes StreamHeader(const StreamDescription& stream, const StreamTotals& totals);
Bytes SuperIndex(FOURCC chunkId, const std::vector<SuperIndexEntry>& entries);
Bytes OdmlList(std::uint32_t totalFrames);

// Whole chunks with their headers.
Bytes Chunk(const char* id, const Bytes& payload);  // adds the pad byte when odd
Bytes StandardIndex(FOURCC chunkId, std::uint64_t baseOffset, const IndexEntry* entries,
                    std::size_t count);
Bytes LegacyIndex(FOURCC chunkId, std::uint64_t moviTypeOffset, const IndexEntry* entries,
                  std::size_t count);

// Range-checked narrowing for offsets and sizes that go into 32-bit fields.
std::uint32_t ToDword(std::uint64_t value, const char* field);

}  // namespace avifile
