/*
 * Finds a picture's EXIF block by walking JPEG segments or PNG or WebP chunks, or takes a TIFF
 * file whole, then reads orientation and capture time from its TIFF structure. TiffStructure keeps
 * one ByteCursor bounded to the block. Its directory walk hands each entry to a callback with the
 * cursor on the entry's value field, where Offset and Text read. ReadExifFields swallows any
 * PictureFault raised on the way, so fields keep what was set before the fault and the defaults
 * otherwise.
 */
#include "ExifFields.h"

#include <QRegularExpression>
#include <array>
#include <cstring>
#include <optional>

#include "ByteCursor.h"
#include "PictureBytes.h"
#include "PictureFault.h"
#include "TiffFields.h"

namespace {

enum Tag : std::uint16_t {
    kOrientation = 274,
    kDateTime = 306,
    kExifDirectory = 34665,
    kDateTimeOriginal = 36867,
};
constexpr std::uint16_t kAscii = 2;
// A cap on a directory's entry count, so a garbled count gives up instead of walking a huge number
// of entries.
constexpr std::uint64_t kMostEntries = 4096;
constexpr std::size_t kTimeBytes = 19;  // "YYYY:MM:DD HH:MM:SS"
// Chunks looked at in a PNG or WebP file before giving up on its EXIF block.
constexpr int kMostChunks = 100000;

// One TIFF structure from start to end: offsets in it count from start.
class TiffStructure {
  public:
    TiffStructure(const PictureBytes& bytes, std::uint64_t start, std::uint64_t end)
        : in_(bytes, start, end), start_(start) {}

    void Read(ExifFields& fields) {
        const std::uint8_t order = in_.U8();
        // Both bytes must be the same, II for little-endian or MM for big-endian; anything else is
        // not a TIFF header and leaves the defaults.
        if (order != in_.U8() || (order != 'I' && order != 'M')) {
            return;
        }
        layout_.bigEndian = order == 'M';
        const std::uint64_t version = TiffField(in_, layout_, 2);
        // 42 is classic TIFF and 43 BigTIFF, which has four more header bytes before the first
        // directory's offset.
        layout_.big = version == 43;
        if (layout_.big) {
            in_.Skip(4);  // offset size and padding
        } else if (version != 42) {
            return;
        }
        const std::uint64_t first = TiffField(in_, layout_, layout_.OffsetBytes());
        std::optional<std::uint64_t> exifDirectory;
        QByteArray dateTime;
        ReadDirectory(first, [&](std::uint16_t tag, std::uint16_t type, std::uint64_t count) {
            if (tag == kOrientation) {
                const std::uint64_t value = TiffField(in_, layout_, TiffTypeBytes(type));
                // An orientation outside 1 to 8 falls back to 1, as stored.
                fields.orientation = value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
            } else if (tag == kDateTime) {
                dateTime = Text(type, count);
            } else if (tag == kExifDirectory) {
                exifDirectory = Offset(type);
            }
        });
        QByteArray original;
        if (exifDirectory) {
            ReadDirectory(*exifDirectory,
                          [&](std::uint16_t tag, std::uint16_t type, std::uint64_t count) {
                              if (tag == kDateTimeOriginal) {
                                  original = Text(type, count);
                              }
                          });
        }
        // DateTimeOriginal wins when it gave a valid time; otherwise DateTime, which may be empty
        // as well.
        fields.captureTime = !original.isEmpty() ? original : dateTime;
    }

  private:
    // Calls take(tag, type, count) for each entry, the cursor on its value
    // field; stops quietly at the first entry that is out of its place.
    template <typename Take>
    void ReadDirectory(std::uint64_t offset, const Take& take) {
        in_.Seek(start_ + offset);
        // BigTIFF counts entries in 8 bytes, classic TIFF in 2.
        const std::uint64_t count = TiffField(in_, layout_, layout_.big ? 8 : 2);
        if (count > kMostEntries) {
            return;
        }
        for (std::uint64_t i = 0; i < count; ++i) {
            const auto tag = static_cast<std::uint16_t>(TiffField(in_, layout_, 2));
            const auto type = static_cast<std::uint16_t>(TiffField(in_, layout_, 2));
            const std::uint64_t values = TiffField(in_, layout_, layout_.OffsetBytes());
            const std::uint64_t field = in_.Position();
            // Entries of a type for which TiffTypeBytes gives 0 are passed over unread.
            if (TiffTypeBytes(type) != 0) {
                take(tag, type, values);
            }
            // Seeking from the saved value-field position lands on the next entry however far take
            // read or seeked; a classic entry is 2 + 2 + 4 + 4 = 12 bytes.
            in_.Seek(field + layout_.OffsetBytes());
        }
    }

    std::uint64_t Offset(std::uint16_t type) {
        const unsigned bytes = TiffTypeBytes(type);
        // Only 4- or 8-byte types are read as an offset; any other gives 0.
        return bytes == 4 || bytes == 8 ? TiffField(in_, layout_, bytes) : 0;
    }

    // A time as "YYYY:MM:DD HH:MM:SS", or nothing.
    QByteArray Text(std::uint16_t type, std::uint64_t count) {
        // Fewer than 19 characters cannot hold the time and more than 64 are not taken; only the
        // first 19 are read, so a trailing NUL or extra text is ignored.
        if (type != kAscii || count < kTimeBytes || count > 64) {
            return {};
        }
        // Text that fits the value field is stored there in place; longer text lies at the offset
        // the field holds, counted from start_.
        if (count > layout_.OffsetBytes()) {
            in_.Seek(start_ + TiffField(in_, layout_, layout_.OffsetBytes()));
        }
        std::array<std::uint8_t, kTimeBytes> text{};
        in_.Read(text);
        const QByteArray time(reinterpret_cast<const char*>(text.data()), kTimeBytes);
        static const QRegularExpression shape(
            QStringLiteral("^[0-9]{4}[:-][0-9]{2}[:-][0-9]{2}[ T][0-9]{2}:[0-9]{2}:[0-9]{2}$"));
        // Dashes and a T are accepted as separators too, and a year of 0000 is refused.
        if (!shape.match(QString::fromLatin1(time)).hasMatch() || time.startsWith("0000")) {
            return {};
        }
        QByteArray sortable = time;
        // Separators are rewritten to EXIF's form, so YYYY-MM-DDTHH:MM:SS becomes YYYY:MM:DD
        // HH:MM:SS and all times sort alike.
        sortable[4] = ':';
        sortable[7] = ':';
        sortable[10] = ' ';
        return sortable;
    }

    ByteCursor in_;
    std::uint64_t start_;
    TiffLayout layout_;
};

void ReadBlock(const PictureBytes& bytes, std::uint64_t start, std::uint64_t end,
               ExifFields& fields) {
    // Some writers put JPEG's "Exif\0\0" before the block in PNG and WebP too.
    std::array<std::uint8_t, 6> header{};
    // The prefix is skipped only when the block is long enough and all six bytes read back.
    if (end - start >= header.size() && bytes.ReadAt(start, header) == header.size() &&
        std::memcmp(header.data(), "Exif\0\0", header.size()) == 0) {
        start += header.size();
    }
    TiffStructure(bytes, start, end).Read(fields);
}

void ReadJpeg(const PictureBytes& bytes, ExifFields& fields) {
    ByteCursor in(bytes);
    // Skips the two-byte start-of-image marker; from there each segment must begin with 0xFF.
    in.Skip(2);
    for (;;) {
        if (in.U8() != 0xFF) {
            return;  // no marker where one belongs: the walk says what is wrong
        }
        std::uint8_t marker = in.U8();
        // Repeated 0xFF bytes before a marker are fill and are passed over.
        while (marker == 0xFF) {
            marker = in.U8();
        }
        if (marker == 0xD8 || marker == 0xD9 || marker == 0xDA) {
            return;  // the image data begin: APP segments come before them
        }
        // RST0 to RST7 and TEM stand alone with no length field.
        if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            continue;
        }
        const std::uint16_t length = in.U16Be();
        const std::uint64_t start = in.Position();
        // The length counts its own two bytes, so anything under 2 is malformed; the segment's
        // data end at start + length - 2.
        if (length < 2) {
            return;
        }
        const std::uint64_t end = start + length - 2;
        std::array<std::uint8_t, 6> name{};
        if (marker == 0xE1 && length >= 2 + name.size()) {
            in.Read(name);
            if (std::memcmp(name.data(), "Exif\0\0", name.size()) == 0) {
                // The TIFF structure begins right after the six-byte name, and its offsets count
                // from there.
                TiffStructure(bytes, start + name.size(), end).Read(fields);
                return;
            }
        }
        in.Seek(end);
    }
}

// PNG and WebP: chunks of a four-letter type until the one of the EXIF block.
void ReadChunks(const PictureBytes& bytes, bool png, ExifFields& fields) {
    ByteCursor in(bytes);
    // PNG's signature is 8 bytes; WebP's RIFF header (RIFF, a size, WEBP) is 12.
    in.Skip(png ? 8 : 12);
    // A chunk header is 8 bytes, so fewer left means no more chunks; kMostChunks bounds the walk.
    for (int chunk = 0; chunk < kMostChunks && in.Left() >= 8; ++chunk) {
        std::array<std::uint8_t, 4> type{};
        std::uint32_t length = 0;
        if (png) {
            length = in.U32Be();
            in.Read(type);
        } else {
            in.Read(type);
            length = in.U32Le();
        }
        const std::uint64_t start = in.Position();
        // A chunk longer than what remains ends the search without reading it.
        if (length > in.Left()) {
            return;
        }
        if (std::memcmp(type.data(), png ? "eXIf" : "EXIF", 4) == 0) {
            ReadBlock(bytes, start, start + length, fields);
            return;
        }
        if (png && std::memcmp(type.data(), "IEND", 4) == 0) {
            return;
        }
        // PNG chunks are followed by a 4-byte CRC; RIFF chunks are padded to an even length, so an
        // odd length skips one more byte.
        in.Seek(start + length + (png ? 4 : length & 1));
    }
}

}  // namespace

ExifFields ReadExifFields(const PictureBytes& bytes, const QByteArray& format) {
    ExifFields fields;
    try {
        if (format == "jpeg") {
            ReadJpeg(bytes, fields);
        } else if (format == "png" || format == "webp") {
            ReadChunks(bytes, format == "png", fields);
        } else if (format == "tiff") {
            // A TIFF file is itself the structure, so its offsets count from the file's start.
            TiffStructure(bytes, 0, bytes.Size()).Read(fields);
        }
    } catch (const PictureFault&) {
        // EXIF data that end early or point outside the file: what was read stays.
    }
    return fields;
}
