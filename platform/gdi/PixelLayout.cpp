#include "PixelLayout.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace gdi {
namespace {

void WriteBlueGreenRed(std::uint8_t* pixel, Colour colour) {
    pixel[0] = static_cast<std::uint8_t>(colour);
    pixel[1] = static_cast<std::uint8_t>(colour >> 8);
    pixel[2] = static_cast<std::uint8_t>(colour >> 16);
}

unsigned ReadIndex(const std::uint8_t* row, int x, int bitCount) {
    const auto bitOffset = static_cast<std::size_t>(x) * static_cast<std::size_t>(bitCount);
    const unsigned byte = row[bitOffset / 8];
    // Indices are packed from the most significant end of each byte.
    const unsigned shift = 8u - static_cast<unsigned>(bitCount) - bitOffset % 8;
    return (byte >> shift) & ((1u << bitCount) - 1u);
}

void WriteIndex(std::uint8_t* row, int x, int bitCount, unsigned index) {
    const auto bitOffset = static_cast<std::size_t>(x) * static_cast<std::size_t>(bitCount);
    const unsigned shift = 8u - static_cast<unsigned>(bitCount) - bitOffset % 8;
    const unsigned mask = ((1u << bitCount) - 1u) << shift;
    std::uint8_t& byte = row[bitOffset / 8];
    byte = static_cast<std::uint8_t>((byte & ~mask) | ((index << shift) & mask));
}

// A run of one index: the bytes it covers whole are set at memset's pace
// (a new 1-bit bitmap starts white, and at 40000 x 20000 that is 800
// million pixels); only the pixels at its ends that share a byte with
// pixels outside it are written one by one.
void FillIndexes(std::uint8_t* row, int x, int count, int bitCount, unsigned index) {
    const int perByte = 8 / bitCount;
    int done = 0;
    for (; done < count && (x + done) % perByte != 0; ++done) {
        WriteIndex(row, x + done, bitCount, index);
    }
    const int wholeBytes = (count - done) / perByte;
    if (wholeBytes > 0) {
        unsigned byte = 0;
        for (int i = 0; i < perByte; ++i) {
            byte = (byte << bitCount) | (index & ((1u << bitCount) - 1u));
        }
        std::memset(row + (x + done) / perByte, static_cast<int>(byte),
                    static_cast<std::size_t>(wholeBytes));
        done += wholeBytes * perByte;
    }
    for (; done < count; ++done) {
        WriteIndex(row, x + done, bitCount, index);
    }
}

unsigned ExpandChannel(std::uint32_t pixel, std::uint32_t mask) {
    if (mask == 0) {
        return 0;
    }
    const unsigned maximum = mask >> std::countr_zero(mask);
    const unsigned value = (pixel & mask) >> std::countr_zero(mask);
    return (value * 255u + maximum / 2u) / maximum;
}

std::uint32_t PackChannel(unsigned channel, std::uint32_t mask) {
    if (mask == 0) {
        return 0;
    }
    const std::uint64_t maximum = mask >> std::countr_zero(mask);
    const std::uint64_t value = (channel * maximum + 127u) / 255u;
    return static_cast<std::uint32_t>(value << std::countr_zero(mask)) & mask;
}

Colour DecodeMasked(std::uint32_t pixel, const PixelLayout& layout) {
    return MakeColour(ExpandChannel(pixel, layout.masks[0]), ExpandChannel(pixel, layout.masks[1]),
                      ExpandChannel(pixel, layout.masks[2]));
}

std::uint32_t EncodeMasked(Colour colour, const PixelLayout& layout) {
    return PackChannel((colour >> 16) & 0xFF, layout.masks[0]) |
           PackChannel((colour >> 8) & 0xFF, layout.masks[1]) |
           PackChannel(colour & 0xFF, layout.masks[2]);
}

bool SameTable(std::span<const RGBQUAD> a, std::span<const RGBQUAD> b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](const RGBQUAD& x, const RGBQUAD& y) {
               return ColourOf(x) == ColourOf(y);
           });
}

// Same layout and, for indexed rows, the same colours: pixels copy unchanged.
bool StoredAlike(const RowFormat& from, const RowFormat& to) {
    return from.layout == to.layout &&
           (!from.layout.Indexed() || SameTable(from.colours, to.colours));
}

void WriteColour(const PixelLayout& layout, std::uint8_t* row, int x, Colour colour) {
    const auto column = static_cast<std::size_t>(x);
    switch (layout.bitCount) {
        case 16: {
            const std::uint32_t pixel = EncodeMasked(colour, layout);
            row[column * 2] = static_cast<std::uint8_t>(pixel);
            row[column * 2 + 1] = static_cast<std::uint8_t>(pixel >> 8);
            return;
        }
        case 24:
            WriteBlueGreenRed(row + column * 3, colour);
            return;
        case 32: {
            if (layout.masks == kMasks888) {
                WriteBlueGreenRed(row + column * 4, colour);
                row[column * 4 + 3] = 0;
                return;
            }
            const std::uint32_t pixel = EncodeMasked(colour, layout);
            for (std::size_t i = 0; i < 4; ++i) {
                row[column * 4 + i] = static_cast<std::uint8_t>(pixel >> (8 * i));
            }
            return;
        }
        default:
            return;
    }
}

}  // namespace

PixelLayout PlainLayout(int bitCount) {
    PixelLayout layout{bitCount, {}};
    if (bitCount == 16) {
        layout.masks = kMasks555;
    } else if (bitCount == 32) {
        layout.masks = kMasks888;
    }
    return layout;
}

std::size_t PaddedRowBytes(std::size_t width, int bitCount) {
    return (width * static_cast<std::size_t>(bitCount) + 31) / 32 * 4;
}

Colour ReadColour(const RowFormat& format, const std::uint8_t* row, int x) {
    const auto column = static_cast<std::size_t>(x);
    switch (format.layout.bitCount) {
        case 1:
        case 4:
        case 8: {
            const unsigned index = ReadIndex(row, x, format.layout.bitCount);
            // An index past the table's end reads as black rather than
            // reaching outside the table.
            return index < format.colours.size() ? ColourOf(format.colours[index]) : 0;
        }
        case 16:
            return DecodeMasked(row[column * 2] | (row[column * 2 + 1] << 8), format.layout);
        case 24:
            return MakeColour(row[column * 3 + 2], row[column * 3 + 1], row[column * 3]);
        case 32: {
            if (format.layout.masks == kMasks888) {
                return MakeColour(row[column * 4 + 2], row[column * 4 + 1], row[column * 4]);
            }
            std::uint32_t pixel = 0;
            for (std::size_t i = 0; i < 4; ++i) {
                pixel |= static_cast<std::uint32_t>(row[column * 4 + i]) << (8 * i);
            }
            return DecodeMasked(pixel, format.layout);
        }
        default:
            return 0;
    }
}

unsigned NearestColour::IndexOf(Colour colour) {
    if (hasLast_ && colour == lastColour_) {
        return lastIndex_;
    }
    const int red = static_cast<int>((colour >> 16) & 0xFF);
    const int green = static_cast<int>((colour >> 8) & 0xFF);
    const int blue = static_cast<int>(colour & 0xFF);
    unsigned best = 0;
    int bestDistance = -1;
    for (std::size_t i = 0; i < table_.size(); ++i) {
        const int dr = red - table_[i].rgbRed;
        const int dg = green - table_[i].rgbGreen;
        const int db = blue - table_[i].rgbBlue;
        const int distance = dr * dr + dg * dg + db * db;
        if (bestDistance < 0 || distance < bestDistance) {
            bestDistance = distance;
            best = static_cast<unsigned>(i);
            if (distance == 0) {
                break;
            }
        }
    }
    lastColour_ = colour;
    lastIndex_ = best;
    hasLast_ = true;
    return best;
}

RowConverter::RowConverter(const RowFormat& from, const RowFormat& to)
    : from_(from), to_(to), alike_(StoredAlike(from, to)) {
    // 8-bit palette pictures drawn into 24-bit bitmaps (grey presets into the
    // writer's frames): a table of ready pixels, one look-up per pixel.
    // Indices past the colour table read as black, as in ReadColour.
    paletteToTwentyFour_ = !alike_ && from.layout.bitCount == 8 && to.layout.bitCount == 24;
    if (paletteToTwentyFour_) {
        const std::size_t entries = std::min(from.colours.size(), pixels_.size());
        for (std::size_t i = 0; i < entries; ++i) {
            pixels_[i] = ColourOf(from.colours[i]);
        }
    }
}

// Four pixels at a time as three 32-bit words: a colour is 0x00RRGGBB, so
// its low three bytes in memory order are blue, green, red, and the words
// pack the four colours' bytes end to end.
void RowConverter::ExpandPalette(const std::uint8_t* from, std::uint8_t* to, int count) const {
    static_assert(std::endian::native == std::endian::little, "words hold bytes low first");
    int i = 0;
    for (; i + 4 <= count; i += 4, to += 12) {
        const Colour a = pixels_[from[i]];
        const Colour b = pixels_[from[i + 1]];
        const Colour c = pixels_[from[i + 2]];
        const Colour d = pixels_[from[i + 3]];
        // Three separate stores: one 12-byte copy from a local array would
        // read two of its words back in one load, which the processor
        // cannot forward from the stores and stalls on.
        const std::uint32_t first = a | b << 24;
        const std::uint32_t second = b >> 8 | c << 16;
        const std::uint32_t third = c >> 16 | d << 8;
        std::memcpy(to, &first, 4);
        std::memcpy(to + 4, &second, 4);
        std::memcpy(to + 8, &third, 4);
    }
    for (; i < count; ++i, to += 3) {
        const Colour colour = pixels_[from[i]];
        to[0] = static_cast<std::uint8_t>(colour);
        to[1] = static_cast<std::uint8_t>(colour >> 8);
        to[2] = static_cast<std::uint8_t>(colour >> 16);
    }
}

void RowConverter::Convert(const std::uint8_t* fromRow, int fromX, std::uint8_t* toRow, int toX,
                           int count) const {
    if (count <= 0) {
        return;
    }
    const int bitCount = from_.layout.bitCount;
    if (alike_) {
        if (bitCount >= 8) {
            const auto pixelBytes = static_cast<std::size_t>(bitCount / 8);
            std::memmove(toRow + static_cast<std::size_t>(toX) * pixelBytes,
                         fromRow + static_cast<std::size_t>(fromX) * pixelBytes,
                         static_cast<std::size_t>(count) * pixelBytes);
        } else {
            for (int i = 0; i < count; ++i) {
                WriteIndex(toRow, toX + i, bitCount, ReadIndex(fromRow, fromX + i, bitCount));
            }
        }
        return;
    }
    if (paletteToTwentyFour_) {
        ExpandPalette(fromRow + fromX, toRow + static_cast<std::size_t>(toX) * 3, count);
        return;
    }
    if (to_.layout.Indexed()) {
        NearestColour nearest(to_.colours);
        for (int i = 0; i < count; ++i) {
            const Colour colour = ReadColour(from_, fromRow, fromX + i);
            WriteIndex(toRow, toX + i, to_.layout.bitCount, nearest.IndexOf(colour));
        }
        return;
    }
    for (int i = 0; i < count; ++i) {
        WriteColour(to_.layout, toRow, toX + i, ReadColour(from_, fromRow, fromX + i));
    }
}

void ConvertRow(const RowFormat& from, const std::uint8_t* fromRow, int fromX, const RowFormat& to,
                std::uint8_t* toRow, int toX, int count) {
    RowConverter(from, to).Convert(fromRow, fromX, toRow, toX, count);
}

void FillRow(const RowFormat& format, std::uint8_t* row, int x, int count, Colour colour) {
    if (format.layout.Indexed()) {
        FillIndexes(row, x, count, format.layout.bitCount,
                    NearestColour(format.colours).IndexOf(colour));
        return;
    }
    // A grey is one byte value throughout a 24-bit run: new bitmaps start
    // white, which at 3840 x 2160 is 25 MB filled at memset's pace rather
    // than pixel by pixel.
    const auto level = static_cast<std::uint8_t>(colour);
    if (format.layout.bitCount == 24 && colour == level * 0x010101u && count > 0) {
        std::memset(row + static_cast<std::size_t>(x) * 3, level,
                    static_cast<std::size_t>(count) * 3);
        return;
    }
    for (int i = 0; i < count; ++i) {
        WriteColour(format.layout, row, x + i, colour);
    }
}

}  // namespace gdi
