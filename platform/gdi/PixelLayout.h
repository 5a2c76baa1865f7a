// Pixel rows in every layout the bitmap layer stores or hands out: reading a
// pixel as a colour, writing a colour or a palette index, and converting a run
// of pixels from one layout to another.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/gdi/Gdi.h"

namespace gdi {

// 0x00RRGGBB.
using Colour = std::uint32_t;

inline constexpr Colour MakeColour(unsigned red, unsigned green, unsigned blue) {
    return (red << 16) | (green << 8) | blue;
}
inline constexpr Colour ColourOf(const RGBQUAD& entry) {
    return MakeColour(entry.rgbRed, entry.rgbGreen, entry.rgbBlue);
}
inline constexpr RGBQUAD EntryOf(Colour colour) {
    return RGBQUAD{static_cast<BYTE>(colour), static_cast<BYTE>(colour >> 8),
                   static_cast<BYTE>(colour >> 16), 0};
}

// How one pixel is stored: 1, 4 or 8 bits of palette index, or 16, 24 or 32
// bits of colour. 16- and 32-bit pixels carry their channels where the red,
// green and blue masks say; 24-bit pixels are always blue, green, red bytes.
struct PixelLayout {
    int bitCount = 0;
    std::array<std::uint32_t, 3> masks{};  // red, green, blue; 16 and 32 bits only

    bool Indexed() const { return bitCount <= 8; }
    bool operator==(const PixelLayout&) const = default;
};

// The layout of bitCount bits without explicit masks (5-5-5 for 16 bits,
// 8-8-8 for 32 bits).
PixelLayout PlainLayout(int bitCount);

// Bytes of one row, padded to a multiple of 4.
std::size_t PaddedRowBytes(std::size_t width, int bitCount);

// A row's layout together with the colour table its indices refer to.
struct RowFormat {
    PixelLayout layout;
    std::span<const RGBQUAD> colours;  // indexed layouts only
};

Colour ReadColour(const RowFormat& format, const std::uint8_t* row, int x);

// Finds the table entry nearest to a colour (smallest squared distance in
// RGB; the lowest index wins a tie), remembering the last answer because
// pictures repeat colours along a row.
class NearestColour {
  public:
    explicit NearestColour(std::span<const RGBQUAD> table) : table_(table) {}
    unsigned IndexOf(Colour colour);

  private:
    std::span<const RGBQUAD> table_;
    Colour lastColour_ = 0;
    unsigned lastIndex_ = 0;
    bool hasLast_ = false;
};

// Converts runs of pixels from one row format to another; made once for
// the rows of a block, so that what depends only on the formats (a palette
// turned into ready pixels) is worked out once. Both formats' colour tables
// must outlive it.
class RowConverter {
  public:
    RowConverter(const RowFormat& from, const RowFormat& to);
    // As ConvertRow.
    void Convert(const std::uint8_t* fromRow, int fromX, std::uint8_t* toRow, int toX,
                 int count) const;
    // Whether pixels come out as they were stored: same layout, and for
    // indexed rows the same colours.
    bool CopiesUnchanged() const { return alike_; }

  private:
    void ExpandPalette(const std::uint8_t* from, std::uint8_t* to, int count) const;

    RowFormat from_;
    RowFormat to_;
    bool alike_ = false;
    bool paletteToTwentyFour_ = false;
    std::array<Colour, 256> pixels_{};  // the source palette, past its end black
};

// Converts count pixels starting at fromX of fromRow into toRow starting at
// toX. Indexed targets take the nearest entry of their own colour table,
// except that identical tables carry indices over unchanged.
void ConvertRow(const RowFormat& from, const std::uint8_t* fromRow, int fromX, const RowFormat& to,
                std::uint8_t* toRow, int toX, int count);

// Sets count pixels starting at x to colour (the nearest entry for indexed
// layouts).
void FillRow(const RowFormat& format, std::uint8_t* row, int x, int count, Colour colour);

}  // namespace gdi
