// ReadDibBits: the DIB the writer hands on, and the device context and
// palette handling around the read.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <span>
#include <vector>

#include "platform/gdi/GdiDiagnostics.h"
#include "platform/vcl/BmpFile.h"
#include "platform/vcl/Exceptions.h"
#include "platform/vcl/Graphics.h"
#include "tests/gdi/GdiTestSupport.h"
#include "tests/vcl/BmpBytes.h"
#include "writer/DibConversion.h"

using namespace gdi_test;
using Bytes = std::vector<std::uint8_t>;
namespace diag = gdi::diagnostics;

namespace {

// The sizes GetDibBufferSizes reported, the header and pixel buffers allocated from them, and
// whether ReadDibBits returned true, so a test can check each step of an open on its own.
struct Dib {
    std::int32_t headerSize = 0;
    std::int32_t imageSize = 0;
    Bytes header;
    Bytes bits;
    bool read = false;

    // Reads the first 40 bytes of the header buffer, so it needs a buffer at least that long; a
    // failed size query that left headerSize at 0 would make this read past the empty vector.
    BITMAPINFOHEADER Header() const {
        BITMAPINFOHEADER value{};
        std::memcpy(&value, header.data(), sizeof value);
        return value;
    }
    RGBQUAD Colour(std::size_t index) const {
        RGBQUAD entry{};
        // The colour table starts right after the 40-byte header, four bytes an entry: entry 255
        // is bytes 1060 to 1063, the last of a 1064-byte header.
        std::memcpy(&entry, header.data() + 40 + 4 * index, sizeof entry);
        return entry;
    }
};

// What the writer does at an open: ask for the sizes, allocate, read.
Dib SizeAndRead(HBITMAP bitmap, std::uint8_t pixelFormat) {
    Dib dib;
    GetDibBufferSizes(bitmap, dib.headerSize, dib.imageSize, pixelFormat);
    // Both buffers start as 0xAA so any byte the read does not write, such as row padding, stands
    // out in a comparison.
    dib.header.assign(static_cast<std::size_t>(dib.headerSize), 0xAA);
    dib.bits.assign(static_cast<std::size_t>(dib.imageSize), 0xAA);
    // No palette is passed, so these reads show the calls made without a palette select.
    dib.read = ReadDibBits(bitmap, nullptr, dib.header.data(), dib.bits.data(), pixelFormat);
    return dib;
}

TEST(ReadDibBits, WritersWhiteWorkBitmapGivesTheFrameFormat) {
    TBitmap work;
    work.SetPixelFormat(TPixelFormat::pf24bit);
    work.SetHeight(262);
    work.SetWidth(350);
    const auto pixelFormat = static_cast<std::uint8_t>(work.PixelFormat());
    const Dib dib = SizeAndRead(work.Handle(), pixelFormat);
    ASSERT_TRUE(dib.read);
    EXPECT_EQ(dib.headerSize, 40);
    // 350 pixels at 3 bytes are 1050 bytes, rounded up to a multiple of 4 gives a 1052-byte row;
    // 1052 times 262 rows is 275624.
    EXPECT_EQ(dib.imageSize, 275624);
    const BITMAPINFOHEADER header = dib.Header();
    EXPECT_EQ(header.biSize, 40u);
    EXPECT_EQ(header.biWidth, 350);
    EXPECT_EQ(header.biHeight, 262);
    EXPECT_EQ(header.biPlanes, 1);
    EXPECT_EQ(header.biBitCount, 24);
    EXPECT_EQ(header.biCompression, BI_RGB);
    EXPECT_EQ(header.biSizeImage, 275624u);
    // A freshly sized work bitmap reads back white, so every pixel byte is 0xFF and only the two
    // padding bytes at 1050 and 1051 are zero.
    Bytes row(1052, 0xFF);
    row[1050] = row[1051] = 0;  // padding
    for (int y = 0; y < 262; ++y) {
        const auto start = dib.bits.begin() + y * 1052;
        ASSERT_TRUE(std::equal(row.begin(), row.end(), start)) << "row " << y;
    }
}

TEST(ReadDibBits, RowsComeBottomFirstForAPositiveHeightAndTopFirstForANegativeOne) {
    // Top row 0x010203, bottom row 0x040506 (3 x 2).
    TBitmap picture;
    picture.LoadFromMemory(vcl_test::Bmp24(3, 2,
                                           {0x010203, 0x010203, 0x010203,  //
                                            0x040506, 0x040506, 0x040506}));
    // The expected bytes show that format 6 gives three bytes a pixel in blue, green, red order,
    // each 9-byte row padded to 12.
    const Dib bottomUp = SizeAndRead(picture.Handle(), 6);
    ASSERT_TRUE(bottomUp.read);
    // A positive height stores the bottom row first, so 0x040506 comes first as 6, 5, 4.
    EXPECT_EQ(bottomUp.bits, (Bytes{6, 5, 4, 6, 5, 4, 6, 5, 4, 0, 0, 0,  //
                                    3, 2, 1, 3, 2, 1, 3, 2, 1, 0, 0, 0}));

    // A negative height makes a top-down section; the read keeps that height and hands the rows
    // over in the order they are stored.
    const Section topDown = MakeSection(Header(3, -2, 24));
    const Bytes stored = {3, 2, 1, 3, 2, 1, 3, 2, 1, 0, 0, 0, 6, 5, 4, 6, 5, 4, 6, 5, 4, 0, 0, 0};
    std::memcpy(topDown.bits, stored.data(), stored.size());
    const Dib read = SizeAndRead(topDown.handle.get(), 6);
    ASSERT_TRUE(read.read);
    EXPECT_EQ(read.Header().biHeight, -2);
    EXPECT_EQ(read.Header().biSizeImage, 24u);
    EXPECT_EQ(read.bits, stored);
}

TEST(ReadDibBits, EightBitGreyPictureKeepsIndicesAndWritesItsTable) {
    std::vector<RGBQUAD> greys(256);
    for (int i = 0; i < 256; ++i) {
        greys[static_cast<std::size_t>(i)] =
            Rgb(static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i));
    }
    BITMAPINFOHEADER own = Header(384, 288, 8);
    own.biClrUsed = 256;
    const Section section = MakeSection(own, greys);
    for (std::size_t i = 0; i < 384u * 288u; ++i) {
        // i * 7 wraps modulo 256 when cast to a byte, so every index from 0 to 255 occurs.
        section.bits[i] = static_cast<std::uint8_t>(i * 7);
    }
    const Dib dib = SizeAndRead(section.handle.get(), 3);
    ASSERT_TRUE(dib.read);
    // 40 header bytes plus 256 colours at 4 bytes each is 1064.
    EXPECT_EQ(dib.headerSize, 1064);
    // 384 one-byte indices already make a multiple of 4, so there is no padding: 384 times 288 is
    // 110592, the indices copied as they are.
    EXPECT_EQ(dib.imageSize, 110592);
    EXPECT_EQ(std::memcmp(dib.bits.data(), section.bits, 110592), 0);
    for (std::size_t i : {0u, 1u, 128u, 255u}) {
        EXPECT_EQ(dib.Colour(i), greys[i]) << i;
    }

    const Dib deep = SizeAndRead(section.handle.get(), 6);
    ASSERT_TRUE(deep.read);
    // At three bytes a pixel a row is 1152 bytes, still a multiple of 4: 1152 times 288 is 331776.
    EXPECT_EQ(deep.imageSize, 331776);
    // Pixel 1 of the bottom row holds index 7: grey 7 in three bytes.
    EXPECT_EQ(Bytes(deep.bits.begin(), deep.bits.begin() + 6), (Bytes{0, 0, 0, 7, 7, 7}));
}

TEST(ReadDibBits, ReportsFalseWhenNothingWasRead) {
    // A 16-bit BI_BITFIELDS section with three colour masks, which the read with format 5 does not
    // accept.
    const Section masked =
        MakeSection(Header(4, 2, 16, BI_BITFIELDS), {}, {0xF800, 0x07E0, 0x001F});
    Dib dib = SizeAndRead(masked.handle.get(), 5);
    EXPECT_FALSE(dib.read) << "the header still describes 16 bits with masks";

    const Section section = MakeSection(Header(4, 2, 24));
    const UniqueDeviceContext holder(CreateCompatibleDC(nullptr));
    // While the section is selected into this device context, the same read that succeeds
    // elsewhere returns false.
    const BitmapSelection selected(holder.get(), section.handle.get());
    ASSERT_TRUE(selected.Selected());
    dib = SizeAndRead(section.handle.get(), 6);
    EXPECT_FALSE(dib.read) << "a bitmap selected into a device context";
}

// The writer draws each picture onto its 24-bit work bitmap and reads the
// DIB into that bitmap's own pixels, which it then hands to the compressor.
// That read must give the bytes a read into a buffer of its own gives,
// padding cleared, whatever the depth and row order of the drawn picture.
TEST(ReadDibBits, IntoTheWorkBitmapsOwnPixelsGivesWhatACopyGives) {
    const std::vector<RGBQUAD> greys = GreyColours();
    struct Case {
        const char* what;
        int width;
        int height;
        int bitCount;
        bool topRowFirst;
    };
    const Case cases[] = {
        {"24 bits, no padding", 4, 3, 24, false},        {"24 bits, odd width", 5, 3, 24, false},
        {"24 bits top-down, odd width", 7, 4, 24, true}, {"8-bit grey, odd width", 5, 3, 8, false},
        {"8-bit grey top-down", 3, 5, 8, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The picture's own rows carry no padding, for example 5 pixels at 24 bits are 15 bytes a
        // row.
        const std::size_t stride = static_cast<std::size_t>(c.width * c.bitCount / 8);
        Bytes rows(stride * static_cast<std::size_t>(c.height));
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // Multiplying by 37 and adding 11 spreads the values over all byte values, so a
            // shifted or swapped row shows up.
            rows[i] = static_cast<std::uint8_t>(i * 37 + 11);
        }
        TBitmap picture;
        picture.LoadFromMemory(
            EncodeBmp({.width = c.width,
                       .height = c.height,
                       .bitCount = c.bitCount,
                       .colours = c.bitCount == 8 ? std::span<const RGBQUAD>(greys)
                                                  : std::span<const RGBQUAD>(),
                       .topRow = rows.data(),
                       .stride = stride,
                       .topRowFirst = c.topRowFirst,
                       .pixelsPerMetre = 0}));
        TBitmap work;
        work.SetPixelFormat(TPixelFormat::pf24bit);
        work.SetHeight(c.height);
        work.SetWidth(c.width);
        work.Canvas().Draw(0, 0, picture);
        // Whatever an earlier writer left in the padding must not reach
        // the compressor.
        const std::size_t pixelBytes = static_cast<std::size_t>(c.width) * 3;
        // The work bitmap's rows are padded to 4 bytes: width 5 gives 15 pixel bytes and a 16-byte
        // stride, width 7 gives 21 and 24, width 4 gives 12 and no padding.
        const std::size_t workStride = (pixelBytes + 3) / 4 * 4;
        for (int y = 0; y < c.height; ++y) {
            std::fill_n(work.ScanLine(y) + pixelBytes, workStride - pixelBytes, 0xEE);
        }
        const auto format = static_cast<std::uint8_t>(work.PixelFormat());
        // The reference read into separate buffers, taken after the padding was soiled, so it
        // shows what the read itself writes there.
        const Dib copied = SizeAndRead(work.Handle(), format);
        ASSERT_TRUE(copied.read);

        Bytes header(copied.header.size(), 0xAA);
        // The destination starts at the last scan line's address and runs for the size of the
        // reference bits, so the read fills the bitmap's own pixel memory while reading from that
        // same bitmap.
        std::uint8_t* own = work.ScanLine(c.height - 1);
        ASSERT_TRUE(ReadDibBits(work.Handle(), nullptr, header.data(), own, format));
        EXPECT_EQ(header, copied.header);
        EXPECT_EQ(Bytes(own, own + copied.bits.size()), copied.bits);
    }
}

// Each test reads a 2x2 24-bit section under a trace of GDI calls and compares the calls and the
// live device context count before and after.
class PaletteHandling : public testing::Test {
  protected:
    void SetUp() override {
        // palVersion 0x300 with one entry of red 10, green 20, blue 30.
        LOGPALETTE logical{0x300, 1, {{10, 20, 30, 0}}};
        palette.reset(CreatePalette(&logical));
        ASSERT_NE(palette, nullptr);
        // Taken after the palette exists, so a read that leaks its device context changes this
        // count.
        contexts = diag::LiveDeviceContextCount();
    }

    // The calls one read made, with its device context's handle.
    static std::vector<diag::TracedCall> Expected(const std::vector<diag::TracedCall>& calls,
                                                  HPALETTE selected) {
        // The handle comes from the first traced call, so the comparison checks the order and that
        // every call used that one context; an empty trace yields a null handle and still fails
        // against the five or two expected calls.
        const HDC dc = calls.empty() ? nullptr : calls.front().dc;
        using diag::GdiCall;
        if (selected == nullptr) {
            return {{GdiCall::CreateCompatibleDC, dc, nullptr}, {GdiCall::DeleteDC, dc, nullptr}};
        }
        return {{GdiCall::CreateCompatibleDC, dc, nullptr},
                {GdiCall::SelectPalette, dc, selected},
                {GdiCall::RealizePalette, dc, selected},
                {GdiCall::SelectPalette, dc, diag::DefaultPalette()},
                {GdiCall::DeleteDC, dc, nullptr}};
    }

    UniqueGdiObject palette;
    std::size_t contexts = 0;
    Section section = MakeSection(Header(2, 2, 24));
    // Room for a 40-byte header and a 256-entry colour table.
    Bytes header = Bytes(40 + 1024);
    Bytes bits = Bytes(64);
};

TEST_F(PaletteHandling, PaletteIsSelectedRealisedAndRestored) {
    diag::StartTrace();
    EXPECT_TRUE(ReadDibBits(section.handle.get(), palette.get(), header.data(), bits.data(), 3));
    const auto calls = diag::StopTrace();
    EXPECT_EQ(calls, Expected(calls, palette.get()));
    EXPECT_EQ(diag::LiveDeviceContextCount(), contexts);
    // DeleteObject succeeding shows the read left the palette unselected.
    EXPECT_EQ(DeleteObject(palette.release()), TRUE) << "selected nowhere any more";
}

TEST_F(PaletteHandling, WithoutAPaletteNoPaletteCallIsMade) {
    diag::StartTrace();
    EXPECT_TRUE(ReadDibBits(section.handle.get(), nullptr, header.data(), bits.data(), 6));
    const auto calls = diag::StopTrace();
    EXPECT_EQ(calls, Expected(calls, nullptr));
    EXPECT_EQ(diag::LiveDeviceContextCount(), contexts);
}

TEST_F(PaletteHandling, OldPaletteComesBackWhenTheReadRaises) {
    // A handle that is no bitmap leaves the caller's header as it was, so its
    // most negative height makes the line count overflow after the palette
    // went in.
    BITMAPINFOHEADER poisoned{};
    // INT_MIN cannot be negated or turned into a positive line count without overflow.
    poisoned.biHeight = INT_MIN;
    std::memcpy(header.data(), &poisoned, sizeof poisoned);
    diag::StartTrace();
    // A null bitmap makes the read fall back on the header's height; the throw comes after the
    // palette was selected, and the trace must still show it restored and the context deleted.
    EXPECT_THROW(ReadDibBits(nullptr, palette.get(), header.data(), bits.data(), 6), EIntOverflow);
    const auto calls = diag::StopTrace();
    EXPECT_EQ(calls, Expected(calls, palette.get()));
    EXPECT_EQ(diag::LiveDeviceContextCount(), contexts);
}

}  // namespace
