/*
 * Builds sample picture files in memory for the picture reader tests. BMP files are assembled
 * field by field from a BmpShape by BmpBytes, with pixel data from IndexRows (stored rows) or
 * IndexRuns (runs). Both take an index grid from IndexPattern, and colours come from Palette. The
 * GIF is written with 9-bit literal LZW codes through BitWriter, and the other formats go through
 * Qt's own writers in Encoded. Samples builds one file of each kind, all at the same width and
 * height.
 */
#include "PictureSamples.h"

#include <QBuffer>
#include <algorithm>

namespace picturetest {

namespace {

// Low byte first, and bits above 16 are dropped: 0x1234 appends 0x34, 0x12.
void PutU16(std::string& out, std::uint32_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

// Two little-endian halves, so 0x11223344 appends 44 33 22 11.
void PutU32(std::string& out, std::uint32_t value) {
    PutU16(out, value & 0xFFFF);
    PutU16(out, value >> 16);
}

// Bits per row rounded up to whole 32-bit words, in bytes: width 5 at 4 bits is (20 + 31) / 32 * 4
// = 4 bytes, and at 8 bits is 8.
std::size_t RowBytes(int width, int bits) {
    return (static_cast<std::size_t>(width) * static_cast<std::size_t>(bits) + 31) / 32 * 4;
}

// Bits appended least significant first, as GIF's LZW codes are packed.
class BitWriter {
  public:
    // The code goes above the pending bits, and whole bytes leave low first. Put(256, 9) on an
    // empty writer emits 0x00 and keeps one pending bit set. With 9-bit codes fewer than 8 bits
    // wait between calls, so the accumulator never holds more than 16.
    void Put(unsigned code, int width) {
        accumulator_ |= code << filled_;
        filled_ += width;
        while (filled_ >= 8) {
            bytes_ += static_cast<char>(accumulator_ & 0xFF);
            accumulator_ >>= 8;
            filled_ -= 8;
        }
    }
    // The last partial byte goes out with its upper bits zero.
    std::string Finish() {
        if (filled_ > 0) {
            bytes_ += static_cast<char>(accumulator_ & 0xFF);
        }
        return bytes_;
    }

  private:
    unsigned accumulator_ = 0;
    int filled_ = 0;
    std::string bytes_;
};

}  // namespace

BmpShape Shape(std::int32_t width, std::int32_t height, std::uint16_t bitCount,
               std::uint32_t compression, std::vector<std::uint32_t> colours, std::string data) {
    BmpShape spec;
    spec.width = width;
    spec.height = height;
    spec.bitCount = bitCount;
    spec.compression = compression;
    spec.colours = std::move(colours);
    spec.data = std::move(data);
    return spec;
}

std::string BmpBytes(const BmpShape& spec) {
    // A 12-byte header selects the core form: 16-bit width and height, and 3-byte colour entries.
    const bool core = spec.headerBytes == 12;
    const std::size_t entryBytes = core ? 3 : 4;
    const bool masks = spec.compression == 3;
    const auto tableBytes =
        static_cast<std::uint32_t>(masks ? 12 : spec.colours.size() * entryBytes);
    // For example, 14 + 40 + 256 * 4 = 1078 for an 8-bit picture, or 14 + 12 + 256 * 3 = 794 with
    // the core header.
    const std::uint32_t pixelOffset = 14 + spec.headerBytes + tableBytes;
    const auto dataBytes = static_cast<std::uint32_t>(spec.data.size());
    std::string out = "BM";
    // The file size field covers the headers, table and pixel data.
    PutU32(out, pixelOffset + dataBytes);
    PutU32(out, 0);
    PutU32(out, pixelOffset);
    PutU32(out, spec.headerBytes);
    if (core) {
        PutU16(out, static_cast<std::uint32_t>(spec.width));
        PutU16(out, static_cast<std::uint32_t>(spec.height));
        PutU16(out, 1);
        PutU16(out, spec.bitCount);
    } else {
        PutU32(out, static_cast<std::uint32_t>(spec.width));
        PutU32(out, static_cast<std::uint32_t>(spec.height));
        PutU16(out, 1);
        PutU16(out, spec.bitCount);
        PutU32(out, spec.compression);
        // A set dataBytes or colourCount lets a test write header values that disagree with what
        // follows.
        PutU32(out, spec.dataBytes.value_or(dataBytes));
        PutU32(out, 2835);
        PutU32(out, 2835);
        PutU32(out, spec.colourCount.value_or(static_cast<std::uint32_t>(spec.colours.size())));
        PutU32(out, 0);
        // Zeros fill the header up to headerBytes, so a headerBytes of 56 adds 16 zero bytes.
        out.append(spec.headerBytes - 40, '\0');  // later versions' fields
    }
    if (masks) {
        for (const std::uint32_t mask : spec.masks) {
            PutU32(out, mask);
        }
    }
    // Entries are stored blue, green, red: 0x112233 becomes 33 22 11, plus a zero byte outside the
    // core form.
    for (const std::uint32_t colour : spec.colours) {
        out += static_cast<char>(colour & 0xFF);
        out += static_cast<char>((colour >> 8) & 0xFF);
        out += static_cast<char>((colour >> 16) & 0xFF);
        if (!core) {
            out += '\0';
        }
    }
    return out + spec.data;
}

// Row-major, top row first. With count 16 the top row starts 5, 0, 0, 0, 1, 1, 1, 6 (x = 7 adds
// 5), and each lower row shifts by 3.
std::vector<std::uint8_t> IndexPattern(int width, int height, int count) {
    std::vector<std::uint8_t> indices;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Stretches of one index, for runs, broken up row by row.
            indices.push_back(
                static_cast<std::uint8_t>((x / 4 + y * 3 + (x % 7 == 0 ? 5 : 0)) % count));
        }
    }
    return indices;
}

std::vector<std::uint32_t> Palette(int count) {
    std::vector<std::uint32_t> colours;
    for (int i = 0; i < count; ++i) {
        // max keeps count 1 from dividing by zero. With count 16, i = 1 gives level 17: red 17,
        // green 238, blue 51.
        const auto level = static_cast<std::uint32_t>(i * 255 / std::max(1, count - 1));
        colours.push_back((level << 16) | ((255 - level) << 8) | ((level * 3) & 0xFF));
    }
    return colours;
}

// At 4 bits even x fills the high nibble, so indices must stay below 16. The zero-filled row
// padding stays zero.
std::string IndexRows(const std::vector<std::uint8_t>& indices, int width, int height, int bits) {
    std::string rows;
    for (int y = height - 1; y >= 0; --y) {
        std::string row(RowBytes(width, bits), '\0');
        for (int x = 0; x < width; ++x) {
            const unsigned index = indices[static_cast<std::size_t>(y * width + x)];
            if (bits == 8) {
                row[static_cast<std::size_t>(x)] = static_cast<char>(index);
            } else {
                row[static_cast<std::size_t>(x / 2)] |=
                    static_cast<char>(x % 2 == 0 ? index << 4 : index);
            }
        }
        rows += row;
    }
    return rows;
}

// A literal stretch is written as 0, count, then the bytes padded to an even length. It needs at
// least 3 pixels, since 0 followed by 0, 1 or 2 is an escape. Five 4-bit pixels pack into 3 bytes
// and pad to 4; five 8-bit pixels pad to 6. Narrower rows are all runs.
std::string IndexRuns(const std::vector<std::uint8_t>& indices, int width, int height, int bits) {
    std::string runs;
    for (int y = height - 1; y >= 0; --y) {
        const std::uint8_t* row = indices.data() + static_cast<std::size_t>(y) * width;
        int x = 0;
        const int literal = std::min(width, 5);
        if (literal >= 3) {
            std::string bytes;
            for (int i = 0; i < literal; ++i) {
                if (bits == 8) {
                    bytes += static_cast<char>(row[i]);
                } else if (i % 2 == 0) {
                    bytes += static_cast<char>(row[i] << 4);
                } else {
                    bytes.back() = static_cast<char>(bytes.back() | row[i]);
                }
            }
            if (bytes.size() % 2 != 0) {
                bytes += '\0';
            }
            runs += '\0';
            runs += static_cast<char>(literal);
            runs += bytes;
            x = literal;
        }
        while (x < width) {
            int count = 1;
            // A run stops at 255 so its count fits one byte.
            while (x + count < width && count < 255 && row[x + count] == row[x]) {
                ++count;
            }
            runs += static_cast<char>(count);
            // At 4 bits the index fills both nibbles, so every pixel the run covers gets it.
            runs += static_cast<char>(bits == 8 ? row[x] : (row[x] << 4) | row[x]);
            x += count;
        }
        runs += std::string("\0\0", 2);  // end of the row
    }
    return runs + std::string("\0\1", 2);  // end of the picture
}

QImage ColourSample(int width, int height) {
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Red follows x, green y and blue x ^ y, so swapped channels, flips or turns change
            // the pixels.
            image.setPixel(x, y, qRgb((x * 7) & 0xFF, (y * 11) & 0xFF, ((x ^ y) * 5) & 0xFF));
        }
    }
    return image;
}

std::string Encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, format)) {
        // When Qt cannot write the format, the sample's bytes are empty.
        return {};
    }
    return bytes.toStdString();
}

std::string GifBytes(const std::vector<std::uint8_t>& indices, int width, int height) {
    std::string out = "GIF89a";
    PutU16(out, static_cast<std::uint32_t>(width));
    PutU16(out, static_cast<std::uint32_t>(height));
    out += '\xF7';  // a global table of 256 colours
    out += '\0';
    out += '\0';
    // Unlike BMP's table, GIF stores red, green, blue.
    for (const std::uint32_t colour : Palette(256)) {
        out += static_cast<char>((colour >> 16) & 0xFF);
        out += static_cast<char>((colour >> 8) & 0xFF);
        out += static_cast<char>(colour & 0xFF);
    }
    out += '\x2C';
    PutU32(out, 0);  // left, top
    PutU16(out, static_cast<std::uint32_t>(width));
    PutU16(out, static_cast<std::uint32_t>(height));
    // No local colour table, not interlaced.
    out += '\0';
    out += '\x08';  // 8-bit codes: 9 bits wide with clear (256) and end (257)
    // Every pixel its own literal code; a clear code before the decoder's
    // table would grow past 9-bit codes.
    BitWriter codes;
    for (std::size_t i = 0; i < indices.size(); ++i) {
        // After a clear the decoder's table starts at 258 and grows by one for each later code.
        // After 250 codes it reaches 507, still under 512.
        if (i % 250 == 0) {
            codes.Put(256, 9);
        }
        codes.Put(indices[i], 9);
    }
    codes.Put(257, 9);
    const std::string data = codes.Finish();
    // Data goes out in sub-blocks of at most 255 bytes, each led by its length.
    for (std::size_t at = 0; at < data.size(); at += 255) {
        const std::size_t length = std::min<std::size_t>(255, data.size() - at);
        out += static_cast<char>(length);
        out += data.substr(at, length);
    }
    // A zero-length block ends the image data, then 0x3B ends the file.
    out += '\0';
    out += '\x3B';
    return out;
}

std::vector<Sample> Samples(int width, int height) {
    const std::vector<std::uint8_t> indices8 = IndexPattern(width, height, 256);
    // 16 colours keep every index within a nibble for the 4-bit samples.
    const std::vector<std::uint8_t> indices4 = IndexPattern(width, height, 16);
    std::string rows16;
    for (int y = height - 1; y >= 0; --y) {
        // x counts bytes, two per 16-bit pixel, so row padding is filled with values too.
        for (std::size_t x = 0; x < RowBytes(width, 16); x += 2) {
            PutU16(rows16, static_cast<std::uint32_t>((x * 997 + y * 31) & 0xFFFF));
        }
    }
    BmpShape bitfields = Shape(width, height, 16, 3, {}, rows16);
    // 5-6-5 masks for red, green and blue.
    bitfields.masks = {0xF800, 0x07E0, 0x001F};
    BmpShape core = Shape(width, height, 8, 0, Palette(256), IndexRows(indices8, width, height, 8));
    core.headerBytes = 12;
    const QImage colour = ColourSample(width, height);
    return {
        {"bmp24", ".bmp", Encoded(colour, "bmp")},
        {"bmp8", ".bmp",
         BmpBytes(Shape(width, height, 8, 0, Palette(256), IndexRows(indices8, width, height, 8)))},
        {"rle8", ".bmp",
         BmpBytes(Shape(width, height, 8, 1, Palette(256), IndexRuns(indices8, width, height, 8)))},
        {"rle4", ".bmp",
         BmpBytes(Shape(width, height, 4, 2, Palette(16), IndexRuns(indices4, width, height, 4)))},
        {"bitfields", ".bmp", BmpBytes(bitfields)},
        {"core", ".bmp", BmpBytes(core)},
        {"png", ".png", Encoded(colour, "png")},
        {"jpeg", ".jpg", Encoded(colour, "jpeg")},
        {"gif", ".gif", GifBytes(indices8, width, height)},
        {"webp", ".webp", Encoded(colour, "webp")},
        {"tiff", ".tif", Encoded(colour, "tiff")},
        {"ppm", ".ppm", Encoded(colour, "ppm")},
    };
}

}  // namespace picturetest
