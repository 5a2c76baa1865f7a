// Loading BMP files into TBitmap: depth, colour table and pixels survive.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <span>
#include <vector>

#include "platform/vcl/BmpFile.h"
#include "platform/vcl/Exceptions.h"
#include "platform/vcl/Graphics.h"
#include "tests/gdi/GdiTestSupport.h"

using gdi_test::Rgb;

namespace {

std::vector<std::byte> Bytes(std::initializer_list<int> values) {
    std::vector<std::byte> bytes;
    for (int value : values) {
        bytes.push_back(static_cast<std::byte>(value));
    }
    return bytes;
}

// 3 x 2 at 8 bits with a 4-entry table (black, white, red, grey 128).
// Top row: black, grey, red; bottom row: white, red, grey.
const std::vector<std::byte> kEightBitBmp = Bytes({
    'B', 'M', 78, 0, 0,   0,   0,   0, 0, 0, 70,  0, 0,   0,  // file header, pixels at 70
    40,  0,   0,  0, 3,   0,   0,   0, 2, 0, 0,   0, 1,   0,
    8,   0,  // size, width, height, planes, bits
    0,   0,   0,  0, 8,   0,   0,   0, 0, 0, 0,   0, 0,   0,
    0,   0,                             // BI_RGB, image size, resolution
    4,   0,   0,  0, 0,   0,   0,   0,  // 4 colours used
    0,   0,   0,  0, 255, 255, 255, 0, 0, 0, 255, 0, 128, 128,
    128, 0,           // blue, green, red, 0
    1,   2,   3,  0,  // bottom row
    0,   3,   2,  0,  // top row
});

// 2 x 2 at 24 bits stored top row first (negative height).
const std::vector<std::byte> kTopDownBmp = Bytes({
    'B',  'M',  70,   0,    0,    0,    0, 0, 0,    0,    54,   0,    0, 0,         //
    40,   0,    0,    0,    2,    0,    0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 1, 0, 24, 0,  //
    0,    0,    0,    0,    16,   0,    0, 0, 0,    0,    0,    0,    0, 0, 0,  0,
    0,    0,    0,    0,    0,    0,    0, 0,  //
    0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0, 0,  // top: red, green
    0xFF, 0x00, 0x00, 0x10, 0x20, 0x30, 0, 0,  // bottom: blue, (0x30, 0x20, 0x10)
});

TEST(BmpLoad, EightBitFileKeepsDepthTableAndIndices) {
    TBitmap bitmap;
    bitmap.LoadFromMemory(kEightBitBmp);
    EXPECT_EQ(bitmap.Width(), 3);
    EXPECT_EQ(bitmap.Height(), 2);
    EXPECT_EQ(bitmap.PixelFormat(), TPixelFormat::pf8bit);
    const std::vector<RGBQUAD> expectedTable = {Rgb(0, 0, 0), Rgb(255, 255, 255), Rgb(255, 0, 0),
                                                Rgb(128, 128, 128)};
    EXPECT_EQ(bitmap.ColorTable(), expectedTable);
    EXPECT_EQ(ReadTopDownPixels(bitmap),
              (std::vector<std::uint32_t>{0x000000, 0x808080, 0xFF0000,  //
                                          0xFFFFFF, 0xFF0000, 0x808080}));

    // Read back as the file stored it: same header fields, indices and table.
    DIBSECTION section{};
    ASSERT_EQ(GetObject(bitmap.Handle(), sizeof section, &section), 84);
    EXPECT_EQ(section.dsBmih.biBitCount, 8);
    EXPECT_EQ(section.dsBmih.biClrUsed, 4u);
    EXPECT_EQ(section.dsBmih.biHeight, 2);
    gdi_test::InfoBuffer info(gdi_test::Header(3, 2, 8));
    std::vector<std::uint8_t> bits(8);
    const UniqueDeviceContext dc(CreateCompatibleDC(nullptr));
    ASSERT_EQ(GetDIBits(dc.get(), bitmap.Handle(), 0, 2, bits.data(), info.Info(), DIB_RGB_COLORS),
              2);
    EXPECT_EQ(bits, (std::vector<std::uint8_t>{1, 2, 3, 0, 0, 3, 2, 0}));
    for (std::size_t i = 0; i < expectedTable.size(); ++i) {
        EXPECT_EQ(info.Colour(i), expectedTable[i]) << i;
    }
}

TEST(BmpLoad, TopDownFileKeepsItsRowOrder) {
    TBitmap bitmap;
    bitmap.LoadFromMemory(kTopDownBmp);
    EXPECT_EQ(bitmap.PixelFormat(), TPixelFormat::pf24bit);
    EXPECT_EQ(ReadTopDownPixels(bitmap),
              (std::vector<std::uint32_t>{0xFF0000, 0x00FF00, 0x0000FF, 0x302010}));
    DIBSECTION section{};
    ASSERT_EQ(GetObject(bitmap.Handle(), sizeof section, &section), 84);
    EXPECT_EQ(section.dsBmih.biHeight, -2);
}

TEST(BmpLoad, LoadsFromAFile) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / "bmp_load_test_eight_bit.bmp";
    {
        std::ofstream file(path, std::ios::binary);
        file.write(reinterpret_cast<const char*>(kEightBitBmp.data()),
                   static_cast<std::streamsize>(kEightBitBmp.size()));
    }
    TBitmap bitmap;
    bitmap.LoadFromFile(path.string());
    std::filesystem::remove(path);
    EXPECT_EQ(bitmap.PixelFormat(), TPixelFormat::pf8bit);
    EXPECT_EQ(bitmap.ColorTable().size(), 4u);
    EXPECT_THROW(bitmap.LoadFromFile(path.string()), Exception);
}

TEST(BmpLoad, RefusesBrokenFilesWithTheReasonAndKeepsThePicture) {
    using Reason = EInvalidBmp::Reason;
    struct Case {
        const char* what;
        std::size_t offset;  // byte to replace
        int value;
        Reason reason;
    };
    const Case cases[] = {
        {"not BM", 0, 'X', Reason::NotValid},
        {"core header fields in a longer header", 14, 12, Reason::NotValid},  // height 0
        {"zero width", 18, 0, Reason::NotValid},
        {"two bits per pixel", 28, 2, Reason::Unsupported},
        {"run-length compressed", 30, 1, Reason::Unsupported},
        {"more colours than 8 bits hold", 47, 1, Reason::NotValid},  // biClrUsed 4 + 256
        {"pixels past the end", 10, 71, Reason::EndsEarly},
        {"colour table past the end", 46, 17, Reason::EndsEarly},  // 17 colours
    };
    for (const Case& c : cases) {
        std::vector<std::byte> broken = kEightBitBmp;
        broken[c.offset] = static_cast<std::byte>(c.value);
        TBitmap bitmap;
        bitmap.LoadFromMemory(kTopDownBmp);
        try {
            bitmap.LoadFromMemory(broken);
            ADD_FAILURE() << c.what << " was accepted";
        } catch (const EInvalidBmp& error) {
            EXPECT_EQ(error.Message(), "Bitmap image is not valid") << c.what;
            EXPECT_EQ(error.GetReason(), c.reason) << c.what << ": " << error.Detail();
        }
        EXPECT_EQ(bitmap.Width(), 2) << c.what;
    }
    std::vector<std::byte> truncated = kEightBitBmp;
    truncated.pop_back();
    TBitmap bitmap;
    EXPECT_THROW(bitmap.LoadFromMemory(truncated), Exception);
}

// OS/2's 12-byte header: 16-bit size fields and a colour table of three
// bytes an entry, as long as the room before the pixels.
TEST(BmpLoad, CoreHeaderFileLoadsWithItsColours) {
    const std::vector<std::byte> core = Bytes({
        'B', 'M', 40,  0, 0,   0, 0, 0, 0, 0, 32, 0, 0, 0,  // file header, pixels at 32
        12,  0,   0,   0, 2,   0, 2, 0, 1, 0, 8,  0,        // size, width, height, planes, bits
        0,   0,   255, 0, 255, 0,                           // red, green (blue, green, red)
        0,   1,   0,   0,                                   // bottom row
        1,   1,   0,   0,                                   // top row
    });
    TBitmap bitmap;
    bitmap.LoadFromMemory(core);
    EXPECT_EQ(bitmap.PixelFormat(), TPixelFormat::pf8bit);
    EXPECT_EQ(bitmap.ColorTable(), (std::vector<RGBQUAD>{Rgb(255, 0, 0), Rgb(0, 255, 0)}));
    EXPECT_EQ(ReadTopDownPixels(bitmap),
              (std::vector<std::uint32_t>{0x00FF00, 0x00FF00, 0xFF0000, 0x00FF00}));
}

// A DIB held in memory: its rows copied as the header lays them out; rows
// shorter than the header says are refused and the picture stays.
TEST(BmpLoad, DibInMemoryIsTakenAsItsHeaderSays) {
    const std::vector<std::byte> file = kEightBitBmp;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(file.data());
    const std::span<const std::uint8_t> info(bytes + 14, 40 + 4 * 4);
    const std::span<const std::uint8_t> rows(bytes + 70, 8);
    TBitmap bitmap;
    bitmap.LoadFromDib(info, rows);
    EXPECT_EQ(bitmap.PixelFormat(), TPixelFormat::pf8bit);
    EXPECT_EQ(ReadTopDownPixels(bitmap),
              (std::vector<std::uint32_t>{0x000000, 0x808080, 0xFF0000,  //
                                          0xFFFFFF, 0xFF0000, 0x808080}));
    EXPECT_THROW(bitmap.LoadFromDib(info, rows.first(7)), Exception);
    EXPECT_EQ(bitmap.Height(), 2);
}

}  // namespace
