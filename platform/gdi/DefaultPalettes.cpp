/*
 * Builds the fixed colour tables at compile time and hands them out as read-only spans chosen by
 * bit count. The VGA colours are first turned into entries on their own, and then reused as the
 * first 16 entries of the 256-entry table.
 */
#include "DefaultPalettes.h"

#include <array>

#include "PixelLayout.h"

namespace gdi {
namespace {

constexpr std::array<Colour, 16> kVgaColours = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};

constexpr std::array<RGBQUAD, 2> kMonochrome = {EntryOf(0x000000), EntryOf(0xFFFFFF)};

constexpr std::array<RGBQUAD, 16> MakeVgaTable() {
    std::array<RGBQUAD, 16> table{};
    for (std::size_t i = 0; i < table.size(); ++i) {
        table[i] = EntryOf(kVgaColours[i]);
    }
    return table;
}

constexpr std::array<RGBQUAD, 256> MakeEightBitTable() {
    std::array<RGBQUAD, 256> table{};
    // next counts the filled entries: 16 VGA colours plus 216 cube colours leave it at 232, so the
    // grey loop below runs exactly 24 times.
    std::size_t next = 0;
    for (Colour colour : kVgaColours) {
        table[next++] = EntryOf(colour);
    }
    for (unsigned red = 0; red < 6; ++red) {
        for (unsigned green = 0; green < 6; ++green) {
            for (unsigned blue = 0; blue < 6; ++blue) {
                // Each step of 51 spreads levels 0 to 5 over the full byte range, e.g. 5 * 51 =
                // 255.
                table[next++] = EntryOf(MakeColour(red * 51, green * 51, blue * 51));
            }
        }
    }
    // 24 greys strictly between black and white, away from the cube's steps.
    for (unsigned step = 1; next < table.size(); ++step) {
        // Steps 1 to 24 give greys 10, 20, up to 240.
        const unsigned grey = step * 10;
        table[next++] = EntryOf(MakeColour(grey, grey, grey));
    }
    return table;
}

constexpr std::array<RGBQUAD, 16> kVga = MakeVgaTable();
constexpr std::array<RGBQUAD, 256> kEightBit = MakeEightBitTable();

}  // namespace

std::span<const RGBQUAD> DefaultColourTable(int bitCount) {
    switch (bitCount) {
        case 1:
            return kMonochrome;
        case 4:
            return kVga;
        // Any bit count other than 1 or 4, including 24 or 32, gets the 256-entry table.
        default:
            return kEightBit;
    }
}

}  // namespace gdi
