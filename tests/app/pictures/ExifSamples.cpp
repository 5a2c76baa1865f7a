/*
 * Builds small EXIF TIFF structures byte by byte and splices them into JPEG, PNG or WebP files.
 * ExifBlock drives a Writer that emits integers in the chosen byte order and 12-byte IFD entries.
 * The two fixed-order helpers serve the containers, since PNG lengths are big-endian and RIFF
 * lengths little-endian. WithExif keeps the encoded picture intact around the inserted segment or
 * chunk and corrects the one length or checksum each format needs.
 */
#include "ExifSamples.h"

#include <zlib.h>

#include <cstdint>
#include <stdexcept>

namespace picturetest {
namespace {

// Appends to its public bytes string, so a caller can seed it (as ExifBlock does with the
// byte-order mark) and read the result straight from it.
class Writer {
  public:
    explicit Writer(bool bigEndian) : big_(bigEndian) {}
    void U16(std::uint32_t value) { Put(value, 2); }
    void U32(std::uint32_t value) { Put(value, 4); }
    void Entry(std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t value) {
        U16(tag);
        U16(type);
        U32(count);
        if (type == 3 && count == 1) {  // a SHORT sits in the field's first two bytes
            U16(value);
            U16(0);
        } else {
            U32(value);
        }
    }
    std::string bytes;

  private:
    void Put(std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i) {
            // Big-endian emits the high byte first, so U16(42) gives 00 2A in that order and 2A 00
            // otherwise.
            const int shift = big_ ? 8 * (size - 1 - i) : 8 * i;
            bytes += static_cast<char>((value >> shift) & 0xFF);
        }
    }
    bool big_;
};

std::string BigEndian32(std::uint32_t value) {
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += static_cast<char>((value >> shift) & 0xFF);
    }
    return out;
}

std::string LittleEndian32(std::uint32_t value) {
    std::string out;
    for (int shift = 0; shift < 32; shift += 8) {
        out += static_cast<char>((value >> shift) & 0xFF);
    }
    return out;
}

}  // namespace

std::string ExifBlock(const ExifSpec& spec) {
    Writer out(spec.bigEndian);
    out.bytes = spec.bigEndian ? "MM" : "II";
    out.U16(42);
    out.U32(8);
    // IFD0 always holds the EXIF pointer entry, plus one entry each for orientation and DateTime
    // when present. With all three fields set, entries0 = 3, exifAt = 8 + 2 + 36 + 4 = 50,
    // entries1 = 1 and textAt = 50 + 2 + 12 + 4 = 68. Offsets count from the TIFF header, not from
    // any Exif prefix added at the end.
    const std::uint32_t entries0 = (spec.orientation != 0) + !spec.dateTime.empty() + 1;
    const std::uint32_t exifAt = 8 + 2 + entries0 * 12 + 4;
    const std::uint32_t entries1 = spec.original.empty() ? 0 : 1;
    const std::uint32_t textAt = exifAt + 2 + entries1 * 12 + 4;
    out.U16(entries0);
    // Entries go in ascending tag order, as TIFF requires: Orientation 274, DateTime 306, then the
    // EXIF IFD pointer 34665.
    if (spec.orientation != 0) {
        out.Entry(274, 3, 1, static_cast<std::uint32_t>(spec.orientation));
    }
    if (!spec.dateTime.empty()) {
        // DateTimeOriginal always reserves the first 20 text bytes, even when absent, so DateTime
        // at textAt + 20 is right whether or not original is set.
        out.Entry(306, 2, 20, textAt + 20);
    }
    out.Entry(34665, 4, 1, exifAt);
    // A zero next-IFD offset ends IFD0, and the EXIF IFD follows immediately at exifAt.
    out.U32(0);
    out.U16(entries1);
    if (entries1 != 0) {
        out.Entry(36867, 2, 20, textAt);
    }
    out.U32(0);
    // A 19-character "YYYY:MM:DD HH:MM:SS" plus its NUL fills the count of 20 that both ASCII
    // entries declare.
    const auto text = [](const std::string& time) { return time + std::string(1, '\0'); };
    out.bytes += spec.original.empty() ? std::string(20, '\0') : text(spec.original);
    out.bytes += spec.dateTime.empty() ? std::string(20, '\0') : text(spec.dateTime);
    return (spec.exifHeader ? std::string("Exif\0\0", 6) : std::string()) + out.bytes;
}

std::string WithExif(const std::string& encoded, const char* format, const std::string& block) {
    const std::string name(format);
    if (name == "jpeg") {
        const std::string segment = std::string("Exif\0\0", 6) + block;
        // The APP1 length counts its own two bytes but not the FF E1 marker, and the segment goes
        // straight after the two-byte SOI.
        const std::size_t length = segment.size() + 2;
        return encoded.substr(0, 2) + "\xFF\xE1" + static_cast<char>(length >> 8) +
               static_cast<char>(length & 0xFF) + segment + encoded.substr(2);
    }
    if (name == "png") {
        // The signature (8 bytes), IHDR's length and type (8), its 13 data bytes and its 4-byte
        // CRC place the eXIf chunk at byte 33. The CRC covers type and data, not the length field.
        const std::size_t afterHeader = 8 + 8 + 13 + 4;
        const std::string typed = "eXIf" + block;
        const auto crc =
            crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()));
        return encoded.substr(0, afterHeader) +
               BigEndian32(static_cast<std::uint32_t>(block.size())) + typed +
               BigEndian32(static_cast<std::uint32_t>(crc)) + encoded.substr(afterHeader);
    }
    if (name == "webp") {
        // RIFF chunks are padded to an even length with a byte that their size field does not
        // count.
        std::string chunk = "EXIF" + LittleEndian32(static_cast<std::uint32_t>(block.size())) +
                            block + (block.size() % 2 != 0 ? std::string(1, '\0') : "");
        std::string out = encoded + chunk;
        // The RIFF size at bytes 4 to 7 counts everything after the first eight bytes, so it is
        // rewritten once the chunk has been appended.
        const std::string riffSize = LittleEndian32(static_cast<std::uint32_t>(out.size() - 8));
        return out.replace(4, 4, riffSize);
    }
    throw std::invalid_argument("no EXIF place in " + name);
}

}  // namespace picturetest
