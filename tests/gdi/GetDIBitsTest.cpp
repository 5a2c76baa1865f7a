// GetDIBits against small bitmaps whose bytes are worked out by hand.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "GdiTestSupport.h"

using namespace gdi_test;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Reads the whole of bitmap at bitCount bits in the row order that height's
// sign asks for; returns the line count and the buffer, prefilled with 0xAA
// so that unwritten padding shows.
struct Read {
    // The return value of GetDIBits: scan lines copied, 0 when refused.
    int lines;
    // 64 bytes is more than any bitmap these tests read needs. Whatever stays 0xAA was never
    // written.
    Bytes bits;
    // The header and colour table as GetDIBits left them, which the palette tests inspect.
    InfoBuffer info;
};

Read ReadAll(HBITMAP bitmap, int width, int height, int bitCount, HPALETTE palette = nullptr) {
    Read read{0, Bytes(64, 0xAA), InfoBuffer(Header(width, height, bitCount))};
    const UniqueDeviceContext dc(CreateCompatibleDC(nullptr));
    // A palette is selected only for the read. The old one is put back afterwards, so the context
    // is deleted holding its default.
    HPALETTE old = palette != nullptr ? SelectPalette(dc.get(), palette, FALSE) : nullptr;
    read.lines = GetDIBits(dc.get(), bitmap, 0, static_cast<UINT>(std::abs(height)),
                           read.bits.data(), read.info.Info(), DIB_RGB_COLORS);
    if (old != nullptr) {
        SelectPalette(dc.get(), old, FALSE);
    }
    return read;
}

Bytes Prefix(const Bytes& bytes, std::size_t count) {
    // Only the bytes a case works out by hand are compared. The rest of the 64-byte buffer is
    // ignored.
    return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
}

// 2 x 2: red, green on top; blue, white below.
constexpr std::uint8_t kBottomUp2x2[] = {
    0xFF, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x00,  // bottom: blue, white, padding
    0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0x00,  // top: red, green, padding
};
// The same two rows stored in the other order: top (red, green) first.
constexpr std::uint8_t kTopDown2x2[] = {
    0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0x00,  //
    0xFF, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x00,  //
};

struct OrientationCase {
    int sourceHeight;  // sign: row order of the section
    int readBits;
    int readHeight;  // sign: row order asked of GetDIBits
    Bytes expected;
};

void PrintTo(const OrientationCase& c, std::ostream* out) {
    *out << "section height " << c.sourceHeight << ", read " << c.readBits << " bits at height "
         << c.readHeight;
}

class TwoByTwo : public testing::TestWithParam<OrientationCase> {};

// Every combination of the section's row order and the asked row order yields the same picture.
// Only the sign of the asked height decides the order of the output bytes.
TEST_P(TwoByTwo, ComesOutInTheAskedOrderAndDepth) {
    const OrientationCase& c = GetParam();
    const Section section = MakeSection(Header(2, c.sourceHeight, 24));
    ASSERT_NE(section.bits, nullptr);
    // The bytes are written in the section's own row order, so every section holds the same
    // picture.
    std::memcpy(section.bits, c.sourceHeight > 0 ? kBottomUp2x2 : kTopDown2x2, 16);

    const Read read = ReadAll(section.handle.get(), 2, c.readHeight, c.readBits);
    EXPECT_EQ(read.lines, 2);
    EXPECT_EQ(Prefix(read.bits, c.expected.size()), c.expected);
}

const Bytes kBottomUp24(std::begin(kBottomUp2x2), std::end(kBottomUp2x2));
const Bytes kTopDown24(std::begin(kTopDown2x2), std::end(kTopDown2x2));
// At 32 bits each pixel takes a fourth byte of 0, and a row of 2 pixels fills 8 bytes with no
// padding.
const Bytes kBottomUp32 = {0xFF, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x00,
                           0x00, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0x00, 0x00};
const Bytes kTopDown32 = {0x00, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0x00, 0x00,
                          0xFF, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x00};

INSTANTIATE_TEST_SUITE_P(Orientations, TwoByTwo,
                         testing::Values(OrientationCase{2, 24, 2, kBottomUp24},
                                         OrientationCase{2, 24, -2, kTopDown24},
                                         OrientationCase{-2, 24, 2, kBottomUp24},
                                         OrientationCase{-2, 24, -2, kTopDown24},
                                         OrientationCase{2, 32, 2, kBottomUp32},
                                         OrientationCase{-2, 32, -2, kTopDown32}));

TEST(GetDIBits, PadsRowsWithZeros) {
    const Section section = MakeSection(Header(3, 1, 24));
    // The pixels are stored blue, green, red: 0x10, 0x20, 0x30 and so on.
    const std::uint8_t pixels[] = {0x30, 0x20, 0x10, 0x60, 0x50, 0x40, 0x90, 0x80, 0x70};
    std::memcpy(section.bits, pixels, sizeof pixels);
    const Read read = ReadAll(section.handle.get(), 3, 1, 24);
    EXPECT_EQ(read.lines, 1);
    // The 9 pixel bytes are followed by 3 zero bytes of padding to 12. Byte 12 keeps 0xAA, showing
    // that a one-line read writes exactly one padded row.
    EXPECT_EQ(Prefix(read.bits, 13),
              (Bytes{0x30, 0x20, 0x10, 0x60, 0x50, 0x40, 0x90, 0x80, 0x70, 0, 0, 0, 0xAA}));
}

TEST(GetDIBits, CopiesTheAskedScanLinesCountedInBufferOrder) {
    // 1 x 3, top to bottom: A, B, C.
    const Section section = MakeSection(Header(1, -3, 24));
    const std::uint8_t pixels[] = {0xA1, 0xA2, 0xA3, 0, 0xB1, 0xB2, 0xB3, 0, 0xC1, 0xC2, 0xC3, 0};
    std::memcpy(section.bits, pixels, sizeof pixels);
    InfoBuffer info(Header(1, 3, 24));
    Bytes bits(12, 0xAA);
    const UniqueDeviceContext dc(CreateCompatibleDC(nullptr));
    // Bottom-up scan lines 1 and 2 are B and A; asking for 5 gets the 2 there are.
    EXPECT_EQ(
        GetDIBits(dc.get(), section.handle.get(), 1, 5, bits.data(), info.Info(), DIB_RGB_COLORS),
        2);
    // Two rows of 4 bytes are written; the third row's slot keeps its 0xAA.
    EXPECT_EQ(bits, (Bytes{0xB1, 0xB2, 0xB3, 0, 0xA1, 0xA2, 0xA3, 0, 0xAA, 0xAA, 0xAA, 0xAA}));
}

// A section read into its own pixels: what a caller that hands those pixels
// on (the writer's frame) relies on. Its layout and row order keep the
// pixels and clear the padding; anything else would overwrite rows before
// reading them, and is refused with the pixels left alone.
TEST(GetDIBits, IntoTheSectionsOwnPixels) {
    // 3 x 3, stride 12: each row's pixels, then 3 bytes of junk padding.
    const std::uint8_t kPixels[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  0xEE, 0xEE, 0xEE,
                                    10, 11, 12, 13, 14, 15, 16, 17, 18, 0xEE, 0xEE, 0xEE,
                                    19, 20, 21, 22, 23, 24, 25, 26, 27, 0xEE, 0xEE, 0xEE};
    // Each row has pixels 1 to 27 and 0xEE padding, so a cleared or moved byte shows.
    const Bytes given(std::begin(kPixels), std::end(kPixels));
    // The pixels with the padding of the stored rows from `first` on cleared.
    const auto clearedFrom = [&](std::size_t first) {
        Bytes bytes = given;
        for (std::size_t row = first; row < 3; ++row) {
            std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(row * 12 + 9), 3, 0);
        }
        return bytes;
    };
    // 9 x 3 at 8 bits has the same rows: 9 indices, 3 bytes of padding.
    const std::vector<RGBQUAD> greys = GreyColours();
    struct Case {
        const char* what;
        BITMAPINFOHEADER section;  // biHeight's sign: the section's row order
        BITMAPINFOHEADER asked;
        UINT startScan;
        int lines;  // 0: refused
        Bytes after;
    };
    // startScan 1 writes to section.bits + 12. In bottom-up storage that is the second stored row,
    // the same line the read copies, so rows 1 and 2 stay in place and row 0's padding keeps its
    // 0xEE.
    const Case cases[] = {
        {"bottom-up as bottom-up", Header(3, 3, 24), Header(3, 3, 24), 0, 3, clearedFrom(0)},
        {"top-down as top-down", Header(3, -3, 24), Header(3, -3, 24), 0, 3, clearedFrom(0)},
        {"from the second line", Header(3, 3, 24), Header(3, 3, 24), 1, 2, clearedFrom(1)},
        {"8-bit grey as itself", Header(9, 3, 8), Header(9, 3, 8), 0, 3, clearedFrom(0)},
        {"other row order", Header(3, 3, 24), Header(3, -3, 24), 0, 0, given},
        {"other depth", Header(3, 3, 24), Header(3, 3, 32), 0, 0, given},
        {"8-bit grey as 24 bits", Header(9, 3, 8), Header(9, 3, 24), 0, 0, given},
    };
    for (const Case& c : cases) {
        const Section section =
            MakeSection(c.section, c.section.biBitCount == 8 ? greys : std::vector<RGBQUAD>{});
        std::memcpy(section.bits, given.data(), given.size());
        InfoBuffer info(c.asked);
        const UniqueDeviceContext dc(CreateCompatibleDC(nullptr));
        EXPECT_EQ(GetDIBits(dc.get(), section.handle.get(), c.startScan, 3,
                            section.bits + c.startScan * 12, info.Info(), DIB_RGB_COLORS),
                  c.lines)
            << c.what;
        // The whole 36 bytes are compared. A refused case must leave even the junk padding as
        // given.
        EXPECT_EQ(Bytes(section.bits, section.bits + given.size()), c.after) << c.what;
    }
}

// Rgb stores blue first, so these entries come out as 1E 14 0A, 32 64 C8 and FF 00 00 in 24-bit
// rows.
const std::vector<RGBQUAD> kThreeColours = {Rgb(10, 20, 30), Rgb(200, 100, 50), Rgb(0, 0, 255)};

Section EightBitIndices201() {
    BITMAPINFOHEADER header = Header(3, 1, 8);
    header.biClrUsed = 3;
    Section section = MakeSection(header, kThreeColours);
    // Index 2 is blue, 0 is (10, 20, 30) and 1 is (200, 100, 50).
    const std::uint8_t indices[] = {2, 0, 1};
    std::memcpy(section.bits, indices, sizeof indices);
    return section;
}

TEST(GetDIBits, PaletteBitmapToTwentyFourBitsGoesThroughItsTable) {
    const Section section = EightBitIndices201();
    const Read read = ReadAll(section.handle.get(), 3, 1, 24);
    EXPECT_EQ(read.lines, 1);
    // Each index is looked up in the table and written blue first: FF 00 00, 1E 14 0A, 32 64 C8.
    // The padding of 3 zero bytes makes the row 12.
    EXPECT_EQ(Prefix(read.bits, 12),
              (Bytes{0xFF, 0x00, 0x00, 0x1E, 0x14, 0x0A, 0x32, 0x64, 0xC8, 0, 0, 0}));
}

TEST(GetDIBits, PaletteIndicesPastTheTableReadAsBlack) {
    BITMAPINFOHEADER header = Header(4, 1, 8);
    header.biClrUsed = 3;
    const Section section = MakeSection(header, kThreeColours);
    // biClrUsed is 3, so indices 3 and 255 fall past the table.
    const std::uint8_t indices[] = {1, 3, 255, 2};
    std::memcpy(section.bits, indices, sizeof indices);
    const Read read = ReadAll(section.handle.get(), 4, 1, 24);
    EXPECT_EQ(read.lines, 1);
    // Index 1 comes out as 32 64 C8 and index 2 as FF 00 00. The two out-of-range indices come out
    // as six zero bytes. 4 pixels times 3 make 12, with no padding.
    EXPECT_EQ(Prefix(read.bits, 12), (Bytes{0x32, 0x64, 0xC8, 0, 0, 0, 0, 0, 0, 0xFF, 0x00, 0x00}));
}

TEST(GetDIBits, PaletteBitmapAtItsOwnDepthKeepsIndicesAndTable) {
    const Section section = EightBitIndices201();
    const Read read = ReadAll(section.handle.get(), 3, 1, 8);
    EXPECT_EQ(read.lines, 1);
    // The indices come back unchanged, and the 3-byte row is padded to 4 with a zero.
    EXPECT_EQ(Prefix(read.bits, 4), (Bytes{2, 0, 1, 0}));
    for (std::size_t i = 0; i < kThreeColours.size(); ++i) {
        EXPECT_EQ(read.info.Colour(i), kThreeColours[i]) << i;
    }
    // Only biClrUsed entries are copied; later ones read as zero.
    EXPECT_EQ(read.info.Colour(3), Rgb(0, 0, 0)) << "the rest of the table is cleared";
}

TEST(GetDIBits, PaletteBitmapToFourBitsPacksTheSameIndices) {
    const Section section = EightBitIndices201();
    const Read read = ReadAll(section.handle.get(), 3, 1, 4);
    EXPECT_EQ(read.lines, 1);
    // Two pixels per byte, the first in the high nibble: 2 and 0 make 0x20, and 1 with a zero
    // nibble makes 0x10. The 2-byte row is padded to 4.
    EXPECT_EQ(Prefix(read.bits, 4), (Bytes{0x20, 0x10, 0, 0}));
    EXPECT_EQ(read.info.Colour(1), kThreeColours[1]);
}

TEST(GetDIBits, TwentyFourBitsBackToEightThroughTheSelectedPalette) {
    // The 24-bit picture that the palette bitmap turned into.
    const Section section = MakeSection(Header(3, 1, 24));
    const std::uint8_t pixels[] = {0xFF, 0x00, 0x00, 0x1E, 0x14, 0x0A, 0x32, 0x64, 0xC8};
    std::memcpy(section.bits, pixels, sizeof pixels);
    // LOGPALETTE holds a single entry inline. The two more entries go into the storage right after
    // it, so CreatePalette sees three.
    LOGPALETTE logical{0x300, 3, {{10, 20, 30, 0}}};
    std::vector<std::uint8_t> storage(sizeof(LOGPALETTE) + 2 * sizeof(PALETTEENTRY));
    auto* palette = reinterpret_cast<LOGPALETTE*>(storage.data());
    *palette = logical;
    const PALETTEENTRY more[] = {{200, 100, 50, 0}, {0, 0, 255, 0}};
    std::memcpy(storage.data() + sizeof(LOGPALETTE), more, sizeof more);
    const UniqueGdiObject handle(CreatePalette(palette));
    ASSERT_NE(handle, nullptr);

    const Read read = ReadAll(section.handle.get(), 3, 1, 8, handle.get());
    EXPECT_EQ(read.lines, 1);
    // Each 24-bit pixel matches a palette entry exactly, so it gets that entry's index: 2, 0, 1.
    EXPECT_EQ(Prefix(read.bits, 4), (Bytes{2, 0, 1, 0}));
    for (std::size_t i = 0; i < kThreeColours.size(); ++i) {
        // The colour table that comes back is the selected palette's entries.
        EXPECT_EQ(read.info.Colour(i), kThreeColours[i]) << i;
    }
}

TEST(GetDIBits, DeepPixelsWithoutAPaletteMapOntoTheFixedTable) {
    const Section section = MakeSection(Header(3, 1, 24));
    // Blue, white and the cube colour (51, 102, 153), each in the fixed
    // 8-bit table: after the 16 standard colours the cube runs red-major.
    const std::uint8_t pixels[] = {0xFF, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 153, 102, 51};
    std::memcpy(section.bits, pixels, sizeof pixels);
    const Read read = ReadAll(section.handle.get(), 3, 1, 8);
    // Blue is standard colour 12 and white is 15. 51, 102 and 153 are cube levels 1, 2 and 3 out
    // of 0, 51, ... 255, so the cube colour's index is 16 + 1*36 + 2*6 + 3 = 67.
    EXPECT_EQ(Prefix(read.bits, 4), (Bytes{12, 15, 16 + 36 + 12 + 3, 0}));
    EXPECT_EQ(read.info.Colour(67), Rgb(51, 102, 153));

    const Read mono = ReadAll(section.handle.get(), 3, 1, 1);
    // Blue and the cube colour are nearer black, white is white: 0 1 0.
    EXPECT_EQ(Prefix(mono.bits, 4), (Bytes{0x40, 0, 0, 0}));
    EXPECT_EQ(mono.info.Colour(0), Rgb(0, 0, 0));
    EXPECT_EQ(mono.info.Colour(1), Rgb(255, 255, 255));
}

TEST(GetDIBits, SixteenAndThirtyTwoBitLayoutsDecode) {
    struct Case {
        const char* what;
        Section section;
        Bytes pixels;
        Bytes expected;
    };
    Case cases[] = {
        {"5-5-5",
         MakeSection(Header(2, 1, 16)),
         {0xFF, 0x7F, 0x1F, 0x00},
         {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0, 0}},
        {"5-6-5 masks",
         MakeSection(Header(2, 1, 16, BI_BITFIELDS), {}, {0xF800, 0x07E0, 0x001F}),
         {0x00, 0xF8, 0xE0, 0x07},
         {0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0, 0}},
        {"plain 32",
         MakeSection(Header(2, 1, 32)),
         {0x11, 0x22, 0x33, 0x00, 0x44, 0x55, 0x66, 0x77},
         {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0, 0}},
    };
    for (Case& c : cases) {
        ASSERT_NE(c.section.bits, nullptr) << c.what;
        std::memcpy(c.section.bits, c.pixels.data(), c.pixels.size());
        const Read read = ReadAll(c.section.handle.get(), 2, 1, 24);
        EXPECT_EQ(read.lines, 1) << c.what;
        EXPECT_EQ(Prefix(read.bits, 8), c.expected) << c.what;
    }
}

TEST(GetDIBits, DeviceBitmapReadsBackWhatWasCopiedIn) {
    const Section section = MakeSection(Header(2, 2, 24));
    std::memcpy(section.bits, kBottomUp2x2, sizeof kBottomUp2x2);
    const UniqueGdiObject device(CreateCompatibleBitmap(nullptr, 2, 2));
    {
        const UniqueDeviceContext from(CreateCompatibleDC(nullptr));
        const UniqueDeviceContext to(CreateCompatibleDC(nullptr));
        const BitmapSelection source(from.get(), section.handle.get());
        const BitmapSelection target(to.get(), device.get());
        ASSERT_EQ(BitBlt(to.get(), 0, 0, 2, 2, from.get(), 0, 0, SRCCOPY), TRUE);
    }
    const Read read = ReadAll(device.get(), 2, 2, 24);
    EXPECT_EQ(read.lines, 2);
    EXPECT_EQ(Prefix(read.bits, 16), kBottomUp24);
}

TEST(GetDIBits, RefusesWhatItCannotServe) {
    const Section section = MakeSection(Header(2, 2, 24));
    const UniqueDeviceContext dc(CreateCompatibleDC(nullptr));
    Bytes bits(64);
    const auto read = [&](HDC context, HBITMAP bitmap, BITMAPINFOHEADER header, UINT start,
                          void* out, UINT usage) {
        InfoBuffer info(header);
        return GetDIBits(context, bitmap, start, 2, out, info.Info(), usage);
    };
    const BITMAPINFOHEADER good = Header(2, 2, 24);
    // A first read that succeeds shows that each refusal below comes from its one changed
    // argument.
    ASSERT_EQ(read(dc.get(), section.handle.get(), good, 0, bits.data(), DIB_RGB_COLORS), 2);

    BITMAPINFOHEADER shortHeader = good;
    shortHeader.biSize = 12;
    struct Case {
        const char* what;
        BITMAPINFOHEADER header;
    };
    // Only depths the read serves are accepted, and width and height must match the bitmap's 2 x
    // 2.
    const Case headers[] = {
        {"16 bits", Header(2, 2, 16)},
        {"2 bits", Header(2, 2, 2)},
        {"bit count 0", Header(2, 2, 0)},
        {"masks", Header(2, 2, 32, BI_BITFIELDS)},
        {"other width", Header(3, 2, 24)},
        {"other height", Header(2, 3, 24)},
        {"most negative height", Header(2, INT32_MIN, 24)},
        {"short header", shortHeader},
    };
    for (const Case& c : headers) {
        EXPECT_EQ(read(dc.get(), section.handle.get(), c.header, 0, bits.data(), DIB_RGB_COLORS), 0)
            << c.what;
    }
    // With 2 scan lines, start 2 leaves nothing to copy.
    EXPECT_EQ(read(dc.get(), section.handle.get(), good, 2, bits.data(), DIB_RGB_COLORS), 0)
        << "first line past the end";
    EXPECT_EQ(read(dc.get(), section.handle.get(), good, 0, nullptr, DIB_RGB_COLORS), 0);
    EXPECT_EQ(read(dc.get(), section.handle.get(), good, 0, bits.data(), 1), 0) << "palette usage";
    EXPECT_EQ(read(nullptr, section.handle.get(), good, 0, bits.data(), DIB_RGB_COLORS), 0);
    EXPECT_EQ(
        read(dc.get(), reinterpret_cast<HBITMAP>(dc.get()), good, 0, bits.data(), DIB_RGB_COLORS),
        0)
        << "a device context is no bitmap";

    const UniqueDeviceContext holder(CreateCompatibleDC(nullptr));
    const BitmapSelection selected(holder.get(), section.handle.get());
    ASSERT_TRUE(selected.Selected());
    EXPECT_EQ(read(dc.get(), section.handle.get(), good, 0, bits.data(), DIB_RGB_COLORS), 0)
        << "a bitmap selected into a device context";
}

// Whoever logs a failed read can say why: each refusal leaves its own
// reason, and a later success does not clear it.
TEST(GetDIBits, RefusalNamesItsCause) {
    const Section section = MakeSection(Header(2, 2, 24));
    const UniqueDeviceContext dc(CreateCompatibleDC(nullptr));
    Bytes bits(64);
    const auto read = [&](HDC context, HBITMAP bitmap, BITMAPINFOHEADER header, UINT start,
                          void* out) {
        InfoBuffer info(header);
        return GetDIBits(context, bitmap, start, 2, out, info.Info(), DIB_RGB_COLORS);
    };
    const BITMAPINFOHEADER good = Header(2, 2, 24);
    const UniqueDeviceContext holder(CreateCompatibleDC(nullptr));
    struct Case {
        // Each refusing call is wrapped so that one loop can check its reason and then run a good
        // read.
        std::function<int()> call;
        const char* reason;
    };
    const Case cases[] = {
        {[&] { return read(dc.get(), section.handle.get(), Header(2, 2, 16), 0, bits.data()); },
         "format that is not served"},
        {[&] { return read(dc.get(), section.handle.get(), Header(3, 2, 24), 0, bits.data()); },
         "size differs"},
        {[&] { return read(dc.get(), section.handle.get(), good, 2, bits.data()); },
         "no line to copy"},
        {[&] { return read(dc.get(), section.handle.get(), good, 0, nullptr); }, "no pixel buffer"},
        {[&] { return read(nullptr, section.handle.get(), good, 0, bits.data()); },
         "not a device context"},
        {[&] { return read(dc.get(), reinterpret_cast<HBITMAP>(dc.get()), good, 0, bits.data()); },
         "not a bitmap"},
        {[&] {
             // The selection lives only inside the call, so it is released before the good read
             // that follows.
             const BitmapSelection selected(holder.get(), section.handle.get());
             return read(dc.get(), section.handle.get(), good, 0, bits.data());
         },
         "selected into a device context"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(c.call(), 0) << c.reason;
        EXPECT_THAT(gdi::LastErrorText(), ::testing::HasSubstr(c.reason));
        // A successful read between checks must not replace the reason the last refusal left.
        ASSERT_EQ(read(dc.get(), section.handle.get(), good, 0, bits.data()), 2);
        EXPECT_THAT(gdi::LastErrorText(), ::testing::HasSubstr(c.reason))
            << "a success keeps the last failure's reason";
    }
}

// Every new toolkit bitmap starts white through PatBlt: a block reaching
// past the edges is clipped, and the pixels beside it and the row padding
// keep their bytes.
TEST(PatBlt, FillsTheClippedBlockOnly) {
    struct Case {
        int bitCount;
        DWORD rop;
        std::uint8_t level;  // of every byte of a filled pixel's colour
    };
    for (const Case& c :
         {Case{24, WHITENESS, 0xFF}, Case{24, BLACKNESS, 0x00}, Case{32, WHITENESS, 0xFF}}) {
        SCOPED_TRACE(c.bitCount);
        // 3 x 2, top-down; filled from (1, 1) on, 4 x 4 clipped to 2 x 1.
        const Section section = MakeSection(Header(3, -2, c.bitCount));
        const int pixelBytes = c.bitCount / 8;
        const int stride = (3 * pixelBytes + 3) / 4 * 4;
        // 0x5A marks every byte the fill must leave alone.
        std::memset(section.bits, 0x5A, static_cast<std::size_t>(2 * stride));
        const UniqueDeviceContext dc(CreateCompatibleDC(nullptr));
        const BitmapSelection selected(dc.get(), section.handle.get());
        ASSERT_EQ(PatBlt(dc.get(), 1, 1, 4, 4, c.rop), TRUE);

        Bytes expected(static_cast<std::size_t>(2 * stride), 0x5A);
        for (int x = 1; x < 3; ++x) {
            // Row 1 starts at stride because the section is top-down.
            const auto at = static_cast<std::ptrdiff_t>(stride + x * pixelBytes);
            std::fill_n(expected.begin() + at, 3, c.level);
            if (pixelBytes == 4) {
                // At 32 bits the fourth byte of a filled pixel is 0, not the fill level.
                expected[static_cast<std::size_t>(at) + 3] = 0;
            }
        }
        EXPECT_EQ(Bytes(section.bits, section.bits + expected.size()), expected);
    }
}

// Indexed rows take the index of the nearest colour, packed from the most
// significant end of each byte: the pixels of a block's first and last
// byte that lie outside it keep their bits, and so does the padding.
TEST(PatBlt, FillsIndexedBlocksToTheBit) {
    struct Case {
        int bitCount;
        int x;
        int width;
    };
    for (const Case& c : {Case{1, 0, 21}, Case{1, 3, 2}, Case{1, 3, 14}, Case{1, 8, 8},
                          Case{4, 1, 1}, Case{4, 1, 6}, Case{4, 0, 21}, Case{8, 2, 17}}) {
        SCOPED_TRACE(testing::Message() << c.bitCount << " bits, " << c.width << " from " << c.x);
        // White at an index whose bits differ from those of its neighbours,
        // so that an index in the wrong place or order shows.
        const unsigned white = c.bitCount == 1 ? 1u : c.bitCount == 4 ? 0x9u : 0xA5u;
        std::vector<RGBQUAD> colours(std::size_t{1} << c.bitCount, Rgb(0x10, 0x20, 0x30));
        colours[white] = Rgb(0xFF, 0xFF, 0xFF);
        const Section section = MakeSection(Header(21, -1, c.bitCount), colours);
        // 21 pixels at 1, 4 and 8 bits give strides of 4, 12 and 24: bits rounded up to 32 and
        // then counted in bytes.
        const int stride = (21 * c.bitCount + 31) / 32 * 4;
        std::memset(section.bits, 0x5A, static_cast<std::size_t>(stride));
        const UniqueDeviceContext dc(CreateCompatibleDC(nullptr));
        const BitmapSelection selected(dc.get(), section.handle.get());
        ASSERT_EQ(PatBlt(dc.get(), c.x, 0, c.width, 1, WHITENESS), TRUE);

        Bytes expected(static_cast<std::size_t>(stride), 0x5A);
        const unsigned mask = (1u << c.bitCount) - 1u;
        for (int x = c.x; x < c.x + c.width; ++x) {
            // Pixels fill each byte from the high end. At 4 bits, x = 1 has shift 8 - 4 - 4 = 0,
            // the low nibble; at 1 bit, x = 3 has shift 8 - 1 - 3 = 4.
            const int shift = 8 - c.bitCount - x * c.bitCount % 8;
            std::uint8_t& byte = expected[static_cast<std::size_t>(x * c.bitCount / 8)];
            // Only the pixel's own bits are replaced by the white index. The neighbours in the
            // same byte keep their 0x5A bits.
            byte = static_cast<std::uint8_t>((byte & ~(mask << shift)) | (white << shift));
        }
        EXPECT_EQ(Bytes(section.bits, section.bits + stride), expected);
    }
}

TEST(BitBlt, NeverDrawsIntoTheSharedDefaultBitmap) {
    const Section section = MakeSection(Header(2, 2, 24));
    const UniqueDeviceContext empty(CreateCompatibleDC(nullptr));
    const UniqueDeviceContext source(CreateCompatibleDC(nullptr));
    const BitmapSelection selected(source.get(), section.handle.get());
    // The empty context still holds only the default bitmap, and every drawing into it is refused.
    EXPECT_EQ(BitBlt(empty.get(), 0, 0, 2, 2, source.get(), 0, 0, SRCCOPY), FALSE);
    EXPECT_EQ(PatBlt(empty.get(), 0, 0, 1, 1, WHITENESS), FALSE);
    // A context as its own source still refuses any raster operation other than SRCCOPY.
    EXPECT_EQ(BitBlt(source.get(), 0, 0, 2, 2, source.get(), 0, 0, 0x00EE0086), FALSE)
        << "only SRCCOPY";
}

}  // namespace
