// Row lengths, DIB headers and buffer sizes for the bitmaps the writer reads.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "platform/vcl/Exceptions.h"
#include "tests/gdi/GdiTestSupport.h"
#include "writer/DibConversion.h"

using namespace gdi_test;

namespace {

struct RowCase {
    std::uint32_t pixels;
    std::uint32_t bits;
    std::uint32_t expected;
};

// Each row is pixels times bits, rounded up to a multiple of 32 bits and given in bytes. For
// example, 350 pixels at 24 bits is 8,400 bits, raised to 8,416, so 1,052 bytes; 350 at 1 bit is
// 350 bits, raised to 352, so 44 bytes; zero pixels give zero.
TEST(AlignedRowBytes, RaisesRowsToWholeFourByteWords) {
    const RowCase cases[] = {
        {350, 24, 1052}, {384, 24, 1152}, {384, 8, 384}, {350, 8, 352},
        {350, 1, 44},    {1, 24, 4},      {0, 24, 0},    {350, 4, 176},
    };
    for (const RowCase& c : cases) {
        EXPECT_EQ(AlignedRowBytes(c.pixels, c.bits, 32), c.expected)
            << c.pixels << " pixels at " << c.bits << " bits";
    }
}

// Each step of the rounding is checked against 32-bit wrap-around, and every case must raise
// EIntOverflow with the same message.
TEST(AlignedRowBytes, RaisesIntegerOverflow) {
    struct Case {
        const char* what;
        std::uint32_t pixels, bits, alignment;
    };
    const Case cases[] = {
        {"alignment 0", 1, 24, 0},
        {"pixels times bits reaches 2^32", 0x80000000u, 2, 32},
        {"bits plus alignment - 1 reaches 2^32", 0xFFFFFFF0u, 1, 32},
    };
    for (const Case& c : cases) {
        try {
            AlignedRowBytes(c.pixels, c.bits, c.alignment);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const EIntOverflow& error) {
            EXPECT_EQ(error.Message(), "Integer overflow") << c.what;
        }
    }
    // 0xFFFFFFE0 plus 31 is 0xFFFFFFFF and still fits; that is 0x07FFFFFF words of four bytes, so
    // 0x1FFFFFFC. 0xFFFFFFF0 above passes 2^32 in the same sum.
    EXPECT_EQ(AlignedRowBytes(0xFFFFFFE0u, 1, 32), 0x1FFFFFFCu) << "just below the limit";
}

// One buffer-size case: the bitmap's dimensions, the pixel format ordinal asked for, and the
// header and image sizes GetDibBufferSizes should report for it.
struct SizeCase {
    int width;
    int height;
    std::uint8_t pixelFormat;
    std::int32_t headerSize;
    std::int32_t imageSize;
};

// Lets gtest name a failing parameter by its dimensions and format instead of printing its raw
// bytes.
void PrintTo(const SizeCase& c, std::ostream* out) {
    *out << c.width << " x " << c.height << " at pixel format " << int{c.pixelFormat};
}

class BufferSizes : public testing::TestWithParam<SizeCase> {};

TEST_P(BufferSizes, FollowTheAskedFormat) {
    const SizeCase& c = GetParam();
    // The section is always 24-bit, so every expected size follows the asked format, not the
    // source. Format 3 expects 1,064 header bytes, which is 40 plus 256 four-byte colour entries,
    // and 352-byte rows, the 8-bit row for 350 pixels.
    const Section section = MakeSection(Header(c.width, c.height, 24));
    ASSERT_NE(section.handle, nullptr);
    // Both outputs start at -1, so a size the call never writes shows up as a mismatch.
    std::int32_t headerSize = -1;
    std::int32_t imageSize = -1;
    GetDibBufferSizes(section.handle.get(), headerSize, imageSize, c.pixelFormat);
    EXPECT_EQ(headerSize, c.headerSize);
    EXPECT_EQ(imageSize, c.imageSize);
}

INSTANTIATE_TEST_SUITE_P(
    PresetSizes, BufferSizes,
    testing::Values(SizeCase{350, 262, 1, 48, 44 * 262}, SizeCase{350, 262, 2, 104, 176 * 262},
                    SizeCase{350, 262, 3, 1064, 352 * 262}, SizeCase{350, 262, 6, 40, 275624},
                    SizeCase{384, 288, 1, 48, 48 * 288}, SizeCase{384, 288, 2, 104, 192 * 288},
                    SizeCase{384, 288, 3, 1064, 110592}, SizeCase{384, 288, 6, 40, 331776}));

// With a DIB section the header starts from the section's own, and only the format fields change.
// At 384 by 288 and 24 bits, rows are 1,152 bytes and the image is 331,776 bytes, while resolution
// and colour counts stay as the 8-bit section had them.
TEST(FillBitmapHeader, CopiedPathKeepsTheSectionsOwnFields) {
    BITMAPINFOHEADER own = Header(384, 288, 8);
    own.biXPelsPerMeter = 2835;
    own.biYPelsPerMeter = 2836;
    own.biClrUsed = 256;
    own.biClrImportant = 7;
    const Section section = MakeSection(own, std::vector<RGBQUAD>(256));
    BITMAPINFOHEADER header{};
    FillBitmapHeader(section.handle.get(), header, 6);
    EXPECT_EQ(header.biSize, 40u);
    EXPECT_EQ(header.biWidth, 384);
    EXPECT_EQ(header.biHeight, 288);
    EXPECT_EQ(header.biPlanes, 1);
    EXPECT_EQ(header.biBitCount, 24);
    EXPECT_EQ(header.biCompression, BI_RGB);
    EXPECT_EQ(header.biSizeImage, 331776u);
    EXPECT_EQ(header.biXPelsPerMeter, 2835);
    EXPECT_EQ(header.biYPelsPerMeter, 2836);
    EXPECT_EQ(header.biClrUsed, 256u);
    EXPECT_EQ(header.biClrImportant, 7u);
}

// A bitmap from CreateCompatibleBitmap gets a fresh header where only size, dimensions, planes,
// bit count and image size are set.
TEST(FillBitmapHeader, BuiltPathTakesOnlyTheDimensions) {
    const UniqueGdiObject device(CreateCompatibleBitmap(nullptr, 350, 262));
    BITMAPINFOHEADER header;
    // Filling with 0xCD first and comparing every byte proves each other field is written as zero
    // rather than left over.
    std::memset(&header, 0xCD, sizeof header);
    FillBitmapHeader(device.get(), header, 3);
    BITMAPINFOHEADER expected{};
    expected.biSize = 40;
    expected.biWidth = 350;
    expected.biHeight = 262;
    expected.biPlanes = 1;
    expected.biBitCount = 8;
    expected.biSizeImage = 352 * 262;
    EXPECT_EQ(std::memcmp(&header, &expected, sizeof header), 0);
}

// A negative height is kept as the sign of a top-down bitmap, but the image size uses 262 rows:
// 1,052 times 262 is 275,624.
TEST(FillBitmapHeader, NegativeHeightStaysAndSizesUseItsMagnitude) {
    const Section section = MakeSection(Header(350, -262, 24));
    BITMAPINFOHEADER header{};
    FillBitmapHeader(section.handle.get(), header, 6);
    EXPECT_EQ(header.biHeight, -262);
    EXPECT_EQ(header.biSizeImage, 275624u);
}

TEST(FillBitmapHeader, HandleThatIsNoBitmapLeavesTheHeaderUntouched) {
    const UniqueDeviceContext dc(CreateCompatibleDC(nullptr));
    HBITMAP deleted = CreateCompatibleBitmap(nullptr, 1, 1);
    DeleteObject(deleted);
    // A null handle, a deleted bitmap and a device-context handle must each fail the same way.
    for (HBITMAP handle : {HBITMAP{}, deleted, reinterpret_cast<HBITMAP>(dc.get())}) {
        BITMAPINFOHEADER header;
        std::memset(&header, 0x5A, sizeof header);
        FillBitmapHeader(handle, header, 6);
        EXPECT_EQ(LastHeaderFailure(), "Invalid bitmap") << "the reason is kept";
        const std::vector<std::uint8_t> after(reinterpret_cast<std::uint8_t*>(&header),
                                              reinterpret_cast<std::uint8_t*>(&header + 1));
        // All 40 bytes still hold the 0x5A fill, so a failed read writes nothing into the header.
        EXPECT_EQ(after, std::vector<std::uint8_t>(40, 0x5A));
    }
    std::int32_t headerSize = -1;
    std::int32_t imageSize = -1;
    GetDibBufferSizes(deleted, headerSize, imageSize, 6);
    EXPECT_EQ(headerSize, 44) << "an unread header counts as bit count 0";
    EXPECT_EQ(imageSize, 0);
}

// Pixel formats 0, 4, 5, 7 and 8 are refused inside the fill; the header
// then describes the bitmap's own format.
struct RejectedCase {
    // Describes the bitmap; PrintTo shows it as the parameter's name.
    const char* bitmap;
    std::uint8_t pixelFormat;
    int bitCount;  // 0: a device bitmap
    DWORD compression;
    // The header must end with the bitmap's own bit count and image size, not the asked format's.
    WORD headerBits;
    std::uint32_t headerImage;
    // What GetDibBufferSizes must report for the same format, without throwing.
    std::int32_t headerSize;
    std::int32_t imageSize;
};

void PrintTo(const RejectedCase& c, std::ostream* out) {
    *out << c.bitmap << " at pixel format " << int{c.pixelFormat};
}

class RejectedFormats : public testing::TestWithParam<RejectedCase> {};

TEST_P(RejectedFormats, LeaveTheBitmapsOwnFormat) {
    const RejectedCase& c = GetParam();
    UniqueGdiObject bitmap;
    if (c.bitCount == 0) {
        bitmap.reset(CreateCompatibleBitmap(nullptr, 6, 2));
    } else {
        // Every section is 6 by 2 pixels and gets a 256-entry palette and three 16-bit colour
        // masks, whichever of them its bit count uses.
        bitmap = MakeSection(Header(6, 2, c.bitCount, c.compression), std::vector<RGBQUAD>(256),
                             {0xF800, 0x07E0, 0x001F})
                     .handle;
    }
    ASSERT_NE(bitmap, nullptr);
    // The refusal happens inside FillBitmapHeader, which by its contract lets
    // nothing out: what it leaves in the header is the check.
    BITMAPINFOHEADER header{};
    FillBitmapHeader(bitmap.get(), header, c.pixelFormat);
    EXPECT_EQ(header.biBitCount, c.headerBits);
    EXPECT_EQ(header.biCompression, c.compression);
    EXPECT_EQ(header.biSizeImage, c.headerImage);
    EXPECT_EQ(header.biPlanes, c.bitCount == 0 ? 0 : 1);
    EXPECT_EQ(header.biWidth, 6);
    std::int32_t headerSize = -1;
    std::int32_t imageSize = -1;
    EXPECT_NO_THROW(GetDibBufferSizes(bitmap.get(), headerSize, imageSize, c.pixelFormat));
    EXPECT_EQ(headerSize, c.headerSize);
    EXPECT_EQ(imageSize, c.imageSize);
}

std::vector<RejectedCase> RejectedCases() {
    std::vector<RejectedCase> cases;
    for (std::uint8_t format : {0, 4, 5, 7, 8}) {
        // Image sizes are two padded rows. A 16-bit row is 12 bytes, so 24; a 24-bit row is 18
        // raised to 20, so 40; an 8-bit row is 6 raised to 8, so 16. Header sizes add 12 bytes of
        // masks or 1,024 of palette to 40.
        cases.push_back({"16-bit section with masks", format, 16, BI_BITFIELDS, 16, 24, 52, 24});
        cases.push_back({"24-bit section", format, 24, BI_RGB, 24, 40, 40, 40});
        cases.push_back({"8-bit section", format, 8, BI_RGB, 8, 16, 1064, 16});
        cases.push_back({"device bitmap", format, 0, BI_RGB, 0, 0, 44, 0});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(OtherOrdinals, RejectedFormats, testing::ValuesIn(RejectedCases()));

// CompleteBitmapHeader writes the bit count before it can fail and the image size last, so a throw
// leaves the bit count changed and the image size as it was.
TEST(CompleteBitmapHeader, FailuresLeaveWhatWasSetBefore) {
    struct Case {
        const char* what;
        LONG width;
        LONG height;
        std::uint8_t pixelFormat;
        WORD bitCount;
    };
    // 65,536 pixels at 24 bits is a 196,608-byte row, and 65,536 such rows pass 2^32; INT32_MAX
    // pixels at 24 bits pass it in the row alone. Format 9 fails before any write, so its bit
    // count keeps the 0xAAAA marker.
    const Case cases[] = {
        {"negative width", -1, 2, 6, 24},
        {"most negative height", 2, INT32_MIN, 6, 24},
        {"image beyond 32 bits", 65536, 65536, 6, 24},
        {"row beyond 32 bits", INT32_MAX, 1, 6, 24},
        {"unknown pixel format", 2, 2, 9, 0xAAAA},
    };
    for (const Case& c : cases) {
        BITMAPINFOHEADER header{};
        header.biWidth = c.width;
        header.biHeight = c.height;
        header.biBitCount = 0xAAAA;
        header.biSizeImage = 1234;
        EXPECT_THROW(CompleteBitmapHeader(header, c.pixelFormat), Exception) << c.what;
        EXPECT_EQ(header.biBitCount, c.bitCount) << c.what;
        EXPECT_EQ(header.biSizeImage, 1234u) << c.what << ": the image size is the last write";
    }
    // The exception type follows the cause: a negative width is a range error, and a height of
    // INT32_MIN is an integer overflow, since its magnitude has no 32-bit signed value.
    BITMAPINFOHEADER header{};
    header.biWidth = -1;
    EXPECT_THROW(CompleteBitmapHeader(header, 6), ERangeError);
    header.biWidth = 1;
    header.biHeight = INT32_MIN;
    EXPECT_THROW(CompleteBitmapHeader(header, 6), EIntOverflow);
    try {
        CompleteBitmapHeader(header, 0);
        ADD_FAILURE() << "pixel format 0 accepted";
    } catch (const Exception& error) {
        EXPECT_EQ(error.Message(), "Invalid pixel foramt");
    }
}

// A 1-bit section costs an eighth of a byte per pixel while its 24-bit image
// grows 24 times as fast, so these sizes are reached with little memory.
TEST(GetDibBufferSizes, ImageOfTwoGibibytesRaisesTheRangeErrorAfterStoringTheHeaderSize) {
    const Section section = MakeSection(Header(65536, 10923, 1));
    ASSERT_NE(section.handle, nullptr);
    std::int32_t headerSize = -1;
    std::int32_t imageSize = -1;
    // 196,608 bytes a row times 10,923 rows is 2,147,549,184.
    EXPECT_THROW(GetDibBufferSizes(section.handle.get(), headerSize, imageSize, 6), ERangeError);
    // The header size is stored before the image size is checked, so only the image size keeps its
    // -1.
    EXPECT_EQ(headerSize, 40);
    EXPECT_EQ(imageSize, -1);
}

// At 1 bit a 65,536-pixel row is 8,192 bytes; at 24 bits it would be 196,608, and 21,846 such rows
// make 4,295,098,368 bytes, past 2^32, so the copied 1-bit image size stays.
TEST(FillBitmapHeader, ImageBeyondThirtyTwoBitsKeepsTheCopiedImageSize) {
    const Section section = MakeSection(Header(65536, 21846, 1));
    ASSERT_NE(section.handle, nullptr);
    BITMAPINFOHEADER header{};
    FillBitmapHeader(section.handle.get(), header, 6);
    EXPECT_EQ(header.biBitCount, 24);
    EXPECT_EQ(header.biCompression, BI_RGB);
    EXPECT_EQ(header.biSizeImage, 8192u * 21846u) << "the section's own, at 1 bit";
}

}  // namespace
