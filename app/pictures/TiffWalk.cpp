/*
 * Walks a TIFF file's header and first directory to check that the picture can be read, without
 * decoding pixels. WalkTiff sets the byte order and offset width, seeks to the directory, and
 * Directory keeps the entries of the wanted tags. Those entries then give the size, compression
 * and samples. CheckChunks confirms that every strip or tile needed lies inside the file, and
 * uncompressed data must be at least as long as the raw pixels.
 */
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>

#include "ByteCursor.h"
#include "FormatWalks.h"
#include "PictureBytes.h"
#include "PictureFault.h"
#include "TiffFields.h"

namespace {

// These are TIFF tag numbers. Directory keeps its entries in an array indexed by tag - kWidth, so
// this range of 70 tags sets the array's size.
enum Tag : std::uint16_t {
    kWidth = 256,
    kHeight = 257,
    kBitsPerSample = 258,
    kCompression = 259,
    kStripOffsets = 273,
    kSamplesPerPixel = 277,
    kRowsPerStrip = 278,
    kStripByteCounts = 279,
    kPlanarConfiguration = 284,
    kTileWidth = 322,
    kTileLength = 323,
    kTileOffsets = 324,
    kTileByteCounts = 325,
};

// Compressions the TIFF reader's library takes: none, CCITT (2 to 4), LZW,
// old and new JPEG, Deflate (two codes), PackBits, LZMA, Zstandard, WebP.
bool KnownCompression(std::uint64_t compression) {
    switch (compression) {
        case 1:
        case 2:
        case 3:
        case 4:
        case 5:
        case 6:
        case 7:
        case 8:
        case 32773:
        case 32946:
        case 34925:
        case 50000:
        case 50001:
            return true;
        default:
            return false;
    }
}

using Layout = TiffLayout;

std::uint64_t Field(ByteCursor& in, const Layout& layout, unsigned bytes) {
    return TiffField(in, layout, bytes);
}

// One directory entry: its values lie in the entry itself when they fit,
// elsewhere in the file when they do not.
struct Entry {
    // Counts values, not bytes.
    std::uint64_t count = 0;
    unsigned valueBytes = 0;     // of one value
    // This is either the entry's own value field or the offset read from that field.
    std::uint64_t valuesAt = 0;  // file offset of the first value
};

// Whether a field type holds the whole numbers that counts and offsets are.
bool IsWhole(std::uint16_t type) {
    // Types 1, 3, 4, 13, 16 and 18 are unsigned integers, as the TiffTypeBytes table names them.
    // Signed and fractional types are refused.
    return type == 1 || type == 3 || type == 4 || type == 13 || type == 16 || type == 18;
}

// The values of an entry, read in order through a cursor of their own.
class Values {
  public:
    // Takes copies of the layout and entry, so a Values object needs nothing else to stay alive.
    // Next does not bound itself by the count, so callers read at most entry.count values.
    Values(const PictureBytes& bytes, const Layout& layout, const Entry& entry)
        : in_(bytes, entry.valuesAt), layout_(layout), entry_(entry) {}
    std::uint64_t Next() { return Field(in_, layout_, entry_.valueBytes); }

  private:
    ByteCursor in_;
    Layout layout_;
    Entry entry_;
};

// b must not be 0. For example, Ceil(100, 16) is 7.
std::uint64_t Ceil(std::uint64_t a, std::uint64_t b) {
    return (a + b - 1) / b;
}

class Directory {
  public:
    Directory(ByteCursor& in, const Layout& layout) : layout_(layout) {
        // The count field is 2 bytes in classic files and 8 in BigTIFF. The entries are 12 or 20
        // bytes: tag, type, count, then a value field of OffsetBytes.
        const std::uint64_t count = Field(in, layout, layout.big ? 8 : 2);
        const std::uint64_t entryBytes = layout.big ? 20 : 12;
        if (count == 0 || count > 4096) {
            Damaged("its directory is not valid");
        }
        // The whole table must fit before any entry is read.
        if (count * entryBytes > in.Left()) {
            EndsEarly();
        }
        for (std::uint64_t i = 0; i < count; ++i) {
            const auto tag = static_cast<std::uint16_t>(Field(in, layout, 2));
            const auto type = static_cast<std::uint16_t>(Field(in, layout, 2));
            Entry entry;
            entry.count = Field(in, layout, layout.OffsetBytes());
            // Every path ends by seeking to fieldAt + OffsetBytes, so the next entry starts in the
            // right place whatever was read.
            const std::uint64_t fieldAt = in.Position();
            entry.valueBytes = TiffTypeBytes(type);
            if (entry.valueBytes == 0) {  // readers pass over such entries
                in.Seek(fieldAt + layout.OffsetBytes());
                continue;
            }
            // Values that do not fit the entry lie elsewhere, inside the file.
            const bool inside = entry.count <= layout.OffsetBytes() / entry.valueBytes;
            entry.valuesAt = inside ? fieldAt : Field(in, layout, layout.OffsetBytes());
            // The first test keeps count * valueBytes from overflowing. The second requires the
            // values to end by End: with End 1000 and ten LONGs, valuesAt may be at most 960.
            if (entry.count > in.End() / entry.valueBytes ||
                entry.valuesAt > in.End() - entry.count * entry.valueBytes) {
                EndsEarly();
            }
            // A repeated tag replaces the earlier entry.
            if (tag >= kWidth && tag <= kTileByteCounts && Wanted(tag)) {
                // A count of 0 is refused, so First always has a value to read.
                if (!IsWhole(type) || entry.count == 0) {
                    Damaged("its directory entry " + std::to_string(tag) + " is not valid");
                }
                entries_[tag - kWidth] = entry;
            }
            in.Seek(fieldAt + layout.OffsetBytes());
        }
        // Consumed but not followed, so only the first directory is walked.
        Field(in, layout, layout.OffsetBytes());  // the next directory's offset
    }

    // tag must lie between kWidth and kTileByteCounts.
    const std::optional<Entry>& Find(std::uint16_t tag) const { return entries_[tag - kWidth]; }

    // The first value of tag, or fallback when the entry is missing.
    std::uint64_t First(const PictureBytes& bytes, std::uint16_t tag,
                        std::optional<std::uint64_t> fallback = {}) const {
        const std::optional<Entry>& entry = Find(tag);
        if (!entry) {
            if (!fallback) {
                Damaged("its directory has no tag " + std::to_string(tag));
            }
            return *fallback;
        }
        return Values(bytes, layout_, *entry).Next();
    }

    const Layout& GetLayout() const { return layout_; }

  private:
    static bool Wanted(std::uint16_t tag) {
        switch (tag) {
            case kWidth:
            case kHeight:
            case kBitsPerSample:
            case kCompression:
            case kStripOffsets:
            case kSamplesPerPixel:
            case kRowsPerStrip:
            case kStripByteCounts:
            case kPlanarConfiguration:
            case kTileWidth:
            case kTileLength:
            case kTileOffsets:
            case kTileByteCounts:
                return true;
            default:
                return false;
        }
    }

    Layout layout_;
    std::optional<Entry> entries_[kTileByteCounts - kWidth + 1];
};

// Every strip or tile inside the file; returns their bytes.
std::uint64_t CheckChunks(const PictureBytes& bytes, const Directory& directory,
                          std::uint16_t offsetsTag, std::uint16_t countsTag, std::uint64_t chunks) {
    const std::optional<Entry>& offsets = directory.Find(offsetsTag);
    const std::optional<Entry>& counts = directory.Find(countsTag);
    // Values beyond chunks are ignored.
    if (!offsets || !counts) {
        Damaged("its strip or tile sizes are missing");
    }
    if (offsets->count < chunks || counts->count < chunks) {
        Damaged("it has fewer strips or tiles than its size needs");
    }
    Values offset(bytes, directory.GetLayout(), *offsets);
    Values count(bytes, directory.GetLayout(), *counts);
    std::uint64_t total = 0;
    for (std::uint64_t i = 0; i < chunks; ++i) {
        const std::uint64_t at = offset.Next();
        const std::uint64_t length = count.Next();
        // This is written as a subtraction so it cannot overflow. With 1000 bytes and at 900, a
        // length of 100 passes and 101 ends early.
        if (at > bytes.Size() || length > bytes.Size() - at) {
            EndsEarly();
        }
        total += length;
    }
    return total;
}

}  // namespace

PictureHeader WalkTiff(ByteCursor& in) {
    Layout layout;
    // 'M' marks big-endian ("MM"), and any other byte little-endian. The second byte is read and
    // not compared.
    layout.bigEndian = in.U8() == 'M';
    in.U8();
    // Version 43 marks BigTIFF, and any other version is read as classic.
    layout.big = Field(in, layout, 2) == 43;
    // BigTIFF's header then holds the offset size, 8, and a 0.
    if (layout.big && (Field(in, layout, 2) != 8 || Field(in, layout, 2) != 0)) {
        Damaged("its header is not valid");
    }
    in.Seek(Field(in, layout, layout.OffsetBytes()));
    const PictureBytes& bytes = in.Bytes();
    const Directory directory(in, layout);

    const std::uint64_t width = directory.First(bytes, kWidth);
    const std::uint64_t height = directory.First(bytes, kHeight);
    // Clamped to INT32_MAX, so no width or height turns negative in the cast to a signed value.
    CheckSize(static_cast<std::int64_t>(std::min<std::uint64_t>(width, INT32_MAX)),
              static_cast<std::int64_t>(std::min<std::uint64_t>(height, INT32_MAX)));
    // Missing tags default to no compression, one sample of one bit, and chunky layout. Only the
    // first BitsPerSample value is read.
    const std::uint64_t compression = directory.First(bytes, kCompression, 1);
    if (!KnownCompression(compression)) {
        NotRead("TIFF (compression " + std::to_string(compression) + ")");
    }
    const std::uint64_t samples = directory.First(bytes, kSamplesPerPixel, 1);
    const std::uint64_t bits = directory.First(bytes, kBitsPerSample, 1);
    const bool planar = directory.First(bytes, kPlanarConfiguration, 1) == 2;
    if (samples == 0 || samples > 16 || bits == 0 || bits > 64) {
        Damaged("its samples are not valid");
    }
    // In planar layout each sample has its own set of chunks, each holding one sample per pixel.
    const std::uint64_t planes = planar ? samples : 1;
    const std::uint64_t samplesInChunk = planar ? 1 : samples;

    std::uint64_t chunks = 0;
    std::uint64_t rawBytes = 0;  // what uncompressed chunks hold
    std::uint64_t dataBytes = 0;
    // Tiles are used when TileOffsets is present, and strips otherwise.
    if (directory.Find(kTileOffsets)) {
        const std::uint64_t tileWidth = directory.First(bytes, kTileWidth);
        const std::uint64_t tileLength = directory.First(bytes, kTileLength);
        if (tileWidth < 16 || tileLength < 16 || tileWidth > 65536 || tileLength > 65536) {
            Damaged("its tile size is not valid");
        }
        // For example, 100 by 50 pixels in 16 by 16 tiles need 7 * 4 = 28 tiles. Three 8-bit
        // samples give 48 bytes per tile row, so each padded tile is 768 bytes and rawBytes is
        // 21504.
        chunks = Ceil(width, tileWidth) * Ceil(height, tileLength) * planes;
        rawBytes = chunks * Ceil(tileWidth * samplesInChunk * bits, 8) * tileLength;
        dataBytes = CheckChunks(bytes, directory, kTileOffsets, kTileByteCounts, chunks);
    } else {
        // A missing RowsPerStrip makes one strip, as does 0 or a value above the height. A height
        // of 50 with 16 rows gives 4 strips per plane.
        std::uint64_t rows = directory.First(bytes, kRowsPerStrip, height);
        rows = rows == 0 || rows > height ? height : rows;
        chunks = Ceil(height, rows) * planes;
        // Each row is rounded up to whole bytes: 100 one-bit pixels take 13.
        rawBytes = Ceil(width * samplesInChunk * bits, 8) * height * planes;
        dataBytes = CheckChunks(bytes, directory, kStripOffsets, kStripByteCounts, chunks);
    }
    // Only uncompressed data has a known least length. Compressed byte counts are checked only
    // against the file.
    if (compression == 1 && dataBytes < rawBytes) {
        EndsEarly();
    }
    return {"tiff", static_cast<int>(width), static_cast<int>(height)};
}
