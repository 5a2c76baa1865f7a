// TBitmap, TCanvas and TPicture: sizing, formats, value copies and drawing.
#include <gtest/gtest.h>

#include <vector>

#include "BmpBytes.h"
#include "platform/gdi/GdiDiagnostics.h"
#include "platform/vcl/BmpFile.h"
#include "platform/vcl/Exceptions.h"
#include "platform/vcl/Graphics.h"
#include "tests/gdi/GdiTestSupport.h"

using Pixels = std::vector<std::uint32_t>;
namespace diag = gdi::diagnostics;

namespace {

// Expected colour of pixels that nothing has written yet: new sections and newly grown areas start
// white.
constexpr std::uint32_t W = 0xFFFFFF;  // white

// Builds an expected pixel list of one colour, in the top-down order that ReadTopDownPixels
// returns.
Pixels Filled(std::size_t count, std::uint32_t colour) {
    return Pixels(count, colour);
}

// A 24-bit bitmap with the given colours, top row first.
void Load24(TBitmap& bitmap, int width, int height, const Pixels& colours) {
    // Replaces the bitmap's whole content, format included, with a 24-bit BMP made in memory from
    // the colours.
    bitmap.LoadFromMemory(vcl_test::Bmp24(width, height, colours));
}

// A new bitmap has no handle, reports pfDevice and yields no pixels.
TEST(TBitmap, StartsEmpty) {
    TBitmap bitmap;
    EXPECT_TRUE(bitmap.Empty());
    EXPECT_EQ(bitmap.PixelFormat(), TPixelFormat::pfDevice);
    EXPECT_EQ(bitmap.Handle(), nullptr);
    EXPECT_TRUE(ReadTopDownPixels(bitmap).empty());
}

// A height alone, with the width still 0, creates nothing. The section appears only once both
// sides are non-zero, filled white. biHeight is +3, which marks rows stored bottom-up.
TEST(TBitmap, TwentyFourBitsSizedHeightThenWidthIsAWhiteBottomUpSection) {
    TBitmap bitmap;
    bitmap.SetPixelFormat(TPixelFormat::pf24bit);
    bitmap.SetHeight(3);
    EXPECT_TRUE(bitmap.Empty());
    EXPECT_EQ(bitmap.Handle(), nullptr);
    bitmap.SetWidth(5);
    EXPECT_EQ(bitmap.Width(), 5);
    EXPECT_EQ(bitmap.Height(), 3);
    EXPECT_EQ(ReadTopDownPixels(bitmap), Filled(15, W));
    DIBSECTION section{};
    ASSERT_EQ(GetObject(bitmap.Handle(), sizeof section, &section), 84);
    EXPECT_EQ(section.dsBmih.biBitCount, 24);
    EXPECT_EQ(section.dsBmih.biHeight, 3);
}

// Expected layout for one pixel format. objectBytes is the size GetObject should report. Only the
// value 84 also has its header compression and first bitfield mask compared.
struct FormatCase {
    TPixelFormat format;
    int objectBytes;  // what GetObject reports
    int bitCount;
    DWORD compression;
    DWORD redMask;
    std::size_t tableSize;
};

// Lets gtest name a failing parameter by its format number instead of dumping the struct's bytes.
void PrintTo(const FormatCase& c, std::ostream* out) {
    *out << "pixel format " << static_cast<int>(c.format);
}

class PixelFormats : public testing::TestWithParam<FormatCase> {};

TEST_P(PixelFormats, HaveTheirLayoutAndStartWhite) {
    const FormatCase& c = GetParam();
    TBitmap bitmap;
    bitmap.SetPixelFormat(c.format);
    bitmap.SetSize(4, 2);
    EXPECT_EQ(bitmap.PixelFormat(), c.format);
    // 4 x 2 gives 8 pixels, and every format must start all white.
    EXPECT_EQ(ReadTopDownPixels(bitmap), Filled(8, W));
    EXPECT_EQ(bitmap.ColorTable().size(), c.tableSize);
    DIBSECTION section{};
    ASSERT_EQ(GetObject(bitmap.Handle(), sizeof section, &section), c.objectBytes);
    EXPECT_EQ(section.dsBm.bmBitsPixel, c.bitCount);
    if (c.objectBytes == 84) {
        EXPECT_EQ(section.dsBmih.biCompression, c.compression);
        EXPECT_EQ(section.dsBitfields[0], c.redMask);
    }
}

// From the table: pfDevice answers GetObject with 24 bytes at 32 bits and has no header checked.
// pf1bit, pf4bit and pf8bit carry tables of 2, 16 and 256 entries. pf15bit is BI_RGB with a 0x7C00
// red mask. pf16bit is BI_BITFIELDS with 0xF800.
INSTANTIATE_TEST_SUITE_P(
    AllFormats, PixelFormats,
    testing::Values(FormatCase{TPixelFormat::pfDevice, 24, 32, 0, 0, 0},
                    FormatCase{TPixelFormat::pf1bit, 84, 1, BI_RGB, 0, 2},
                    FormatCase{TPixelFormat::pf4bit, 84, 4, BI_RGB, 0, 16},
                    FormatCase{TPixelFormat::pf8bit, 84, 8, BI_RGB, 0, 256},
                    FormatCase{TPixelFormat::pf15bit, 84, 16, BI_RGB, 0x7C00, 0},
                    FormatCase{TPixelFormat::pf16bit, 84, 16, BI_BITFIELDS, 0xF800, 0},
                    FormatCase{TPixelFormat::pf24bit, 84, 24, BI_RGB, 0, 0},
                    FormatCase{TPixelFormat::pf32bit, 84, 32, BI_RGB, 0xFF0000, 0}));

// Choosing pf8bit installs a 256-entry grey table before any size is set, with entry i equal to
// (i, i, i). A refused pfCustom throws and leaves pf8bit in place.
TEST(TBitmap, EightBitTableIsGrey) {
    TBitmap bitmap;
    bitmap.SetPixelFormat(TPixelFormat::pf8bit);
    const std::vector<RGBQUAD> table = bitmap.ColorTable();
    ASSERT_EQ(table.size(), 256u);
    EXPECT_EQ(table[0], gdi_test::Rgb(0, 0, 0));
    EXPECT_EQ(table[100], gdi_test::Rgb(100, 100, 100));
    EXPECT_EQ(table[255], gdi_test::Rgb(255, 255, 255));
    EXPECT_THROW(bitmap.SetPixelFormat(TPixelFormat::pfCustom), Exception);
    EXPECT_EQ(bitmap.PixelFormat(), TPixelFormat::pf8bit);
}

// Worked: widening 2 x 2 to 3 keeps both rows and adds a white column. SetHeight(1) keeps the top
// row even though rows are stored bottom-up. SetSize(1, 2) keeps the top-left pixel and adds a
// white row.
TEST(TBitmap, ResizingKeepsThePixelsThatStillFit) {
    TBitmap bitmap;
    Load24(bitmap, 2, 2, {0x112233, 0x445566, 0x778899, 0xAABBCC});
    bitmap.SetWidth(3);
    EXPECT_EQ(ReadTopDownPixels(bitmap), (Pixels{0x112233, 0x445566, W, 0x778899, 0xAABBCC, W}));
    bitmap.SetHeight(1);
    EXPECT_EQ(ReadTopDownPixels(bitmap), (Pixels{0x112233, 0x445566, W}));
    bitmap.SetSize(1, 2);
    EXPECT_EQ(ReadTopDownPixels(bitmap), (Pixels{0x112233, W}));
}

// 0x000000, 0x808080 and 0xFFFFFF all lie on the grey ramp, so the trip to pf8bit and back to
// pfDevice loses nothing. The device format then has no table.
TEST(TBitmap, ChangingTheFormatKeepsThePicture) {
    TBitmap bitmap;
    Load24(bitmap, 3, 1, {0x000000, 0x808080, 0xFFFFFF});
    bitmap.SetPixelFormat(TPixelFormat::pf8bit);
    EXPECT_EQ(ReadTopDownPixels(bitmap), (Pixels{0x000000, 0x808080, 0xFFFFFF}));
    bitmap.SetPixelFormat(TPixelFormat::pfDevice);
    EXPECT_EQ(ReadTopDownPixels(bitmap), (Pixels{0x000000, 0x808080, 0xFFFFFF}));
    EXPECT_TRUE(bitmap.ColorTable().empty());
}

// A caller that writes through ScanLine finds its pixel where the picture
// has it, in either row order; the writer hands on a bottom-up 24-bit
// bitmap's rows from ScanLine(Height() - 1) as one DIB.
TEST(TBitmap, ScanLinesAddressTheRowsInTheirStoredOrder) {
    // 2 x 2, top row first, stride 8: 0x302010, 0x605040 / 0x908070, 0xC0B0A0.
    const std::uint8_t rows[] = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0, 0,
                                 0x70, 0x80, 0x90, 0xA0, 0xB0, 0xC0, 0, 0};
    // The same pixels are loaded once with bottom-up rows and once with top-down rows.
    for (const bool topRowFirst : {false, true}) {
        SCOPED_TRACE(topRowFirst ? "top-down" : "bottom-up");
        TBitmap bitmap;
        bitmap.LoadFromMemory(EncodeBmp({.width = 2,
                                         .height = 2,
                                         .bitCount = 24,
                                         .colours = {},
                                         .topRow = rows,
                                         .stride = 8,
                                         .topRowFirst = topRowFirst,
                                         .pixelsPerMetre = 0}));
        // ScanLine(y) counts rows from the top in both orders. One row down is +8 bytes in
        // top-down storage and -8 bytes in bottom-up storage (stride 8).
        EXPECT_EQ(bitmap.ScanLine(1) - bitmap.ScanLine(0), topRowFirst ? 8 : -8);
        std::uint8_t* bottom = bitmap.ScanLine(1);
        // Bytes 3..5 of the bottom row are its second pixel, stored blue first, so 0x56, 0x34,
        // 0x12 reads back as 0x123456.
        bottom[3] = 0x56;
        bottom[4] = 0x34;
        bottom[5] = 0x12;
        EXPECT_EQ(ReadTopDownPixels(bitmap), (Pixels{0x302010, 0x605040, 0x908070, 0x123456}));
    }
}

// ScanLine throws on an empty bitmap and on a row outside [0, Height()). It also throws once the
// format is pfDevice, even with a valid row.
TEST(TBitmap, ScanLineOutsideThePictureOrOfADeviceBitmapRaises) {
    TBitmap bitmap;
    EXPECT_THROW(bitmap.ScanLine(0), Exception) << "empty";
    bitmap.SetPixelFormat(TPixelFormat::pf24bit);
    bitmap.SetSize(3, 2);
    EXPECT_NO_THROW(bitmap.ScanLine(1));
    EXPECT_THROW(bitmap.ScanLine(-1), Exception);
    EXPECT_THROW(bitmap.ScanLine(2), Exception);
    bitmap.SetPixelFormat(TPixelFormat::pfDevice);
    EXPECT_THROW(bitmap.ScanLine(0), Exception) << "the device's pixels";
}

// preset ends as a 2 x 1 pf8bit bitmap whose pixels were converted to the nearest greys. Assigning
// it into a picture's bitmap must keep the same object and raise OnChange. It must also copy size,
// format, table and pixels into a handle of its own.
TEST(TBitmap, AssignMakesAValueCopyInTheSameObject) {
    TBitmap preset;
    preset.SetPixelFormat(TPixelFormat::pf8bit);
    preset.SetSize(2, 1);
    Load24(preset, 2, 1, {0x102030, 0x405060});
    preset.SetPixelFormat(TPixelFormat::pf8bit);  // grey table, nearest greys

    TPicture picture;
    TBitmap* preview = picture.Bitmap();
    int changes = 0;
    picture.OnChange = [&] { ++changes; };
    preview->Assign(preset);
    EXPECT_EQ(picture.Bitmap(), preview) << "the object stays the same";
    EXPECT_GE(changes, 1);
    EXPECT_EQ(preview->Width(), 2);
    EXPECT_EQ(preview->Height(), 1);
    EXPECT_EQ(preview->PixelFormat(), TPixelFormat::pf8bit);
    EXPECT_EQ(preview->ColorTable(), preset.ColorTable());
    const Pixels copied = ReadTopDownPixels(*preview);
    EXPECT_EQ(copied, ReadTopDownPixels(preset));
    EXPECT_NE(preview->Handle(), preset.Handle());

    // Later changes stay on their own side.
    TBitmap black;
    // After the copy, drawing black into preset leaves the preview's pixels as they were, and
    // shrinking the preview leaves preset at width 2. The two share no pixel storage.
    Load24(black, 2, 1, {0, 0});
    preset.Canvas().Draw(0, 0, black);
    EXPECT_EQ(ReadTopDownPixels(*preview), copied);
    preview->SetWidth(1);
    EXPECT_EQ(preset.Width(), 2);
}

TEST(TBitmap, AssignFromAnEmptyBitmapEmpties) {
    TBitmap bitmap;
    Load24(bitmap, 1, 1, {0x123456});
    // Assigning an empty bitmap drops the handle instead of keeping the old pixels.
    bitmap.Assign(TBitmap());
    EXPECT_TRUE(bitmap.Empty());
    EXPECT_EQ(bitmap.Handle(), nullptr);
}

// Canvas().Handle() opens one device context. Reading bitmap.Handle() must close it again, so the
// handle passed on is selected into no context. GetDIBits reading both rows then shows the handle
// is usable from another context.
TEST(TBitmap, ReadingTheHandleReleasesTheCanvasContext) {
    const std::size_t contexts = diag::LiveDeviceContextCount();
    TBitmap bitmap;
    Load24(bitmap, 2, 2, Filled(4, 0x445566));
    const HDC dc = bitmap.Canvas().Handle();
    EXPECT_EQ(diag::LiveDeviceContextCount(), contexts + 1);
    const HBITMAP handle = bitmap.Handle();
    EXPECT_EQ(diag::LiveDeviceContextCount(), contexts);
    EXPECT_EQ(diag::SelectedBitmap(dc), nullptr) << "the context is gone";
    gdi_test::InfoBuffer info(gdi_test::Header(2, 2, 24));
    std::vector<std::uint8_t> bits(16);
    const UniqueDeviceContext reader(CreateCompatibleDC(nullptr));
    EXPECT_EQ(GetDIBits(reader.get(), handle, 0, 2, bits.data(), info.Info(), DIB_RGB_COLORS), 2);
}

// Loading, drawing between bitmaps, a canvas left open, a bitmap drawn onto itself and an Assign
// all happen inside the scope. Once it ends, the counts of live bitmaps and device contexts must
// be back where they started.
TEST(TBitmap, ReleasesEveryObjectItMade) {
    const std::size_t bitmaps = diag::LiveBitmapCount();
    const std::size_t contexts = diag::LiveDeviceContextCount();
    {
        TBitmap first;
        Load24(first, 2, 2, Filled(4, 0x445566));
        TBitmap second;
        second.SetPixelFormat(TPixelFormat::pf24bit);
        second.SetSize(3, 3);
        second.Canvas().Draw(1, 1, first);
        second.Canvas().Handle();  // left open on purpose
        second.Canvas().Draw(1, 0, second);
        first.Assign(second);
    }
    EXPECT_EQ(diag::LiveBitmapCount(), bitmaps);
    EXPECT_EQ(diag::LiveDeviceContextCount(), contexts);
}

// The frame is sized height first, then width: a white 3 x 2 pf24bit target for the drawing tests.
class CanvasDraw : public testing::Test {
  protected:
    void SetUp() override {
        frame.SetPixelFormat(TPixelFormat::pf24bit);
        frame.SetHeight(2);
        frame.SetWidth(3);
    }
    TBitmap frame;  // 3 x 2, white
};

// Worked: the 4 x 3 source at (0, 0) keeps its top-left 3 x 2, which is rows 1 2 3 and 5 6 7. The
// target keeps its width of 3.
TEST_F(CanvasDraw, LargerSourceIsCutAtRightAndBottom) {
    TBitmap large;
    Load24(large, 4, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    frame.Canvas().Draw(0, 0, large);
    EXPECT_EQ(ReadTopDownPixels(frame), (Pixels{1, 2, 3, 5, 6, 7}));
    EXPECT_EQ(frame.Width(), 3);
}

// The 2 x 1 draw replaces only the first two pixels of the top row. 3, 4, 5 and 6 from the
// previous draw stay.
TEST_F(CanvasDraw, SmallerSourceLeavesThePreviousPixels) {
    TBitmap previous;
    Load24(previous, 3, 2, {1, 2, 3, 4, 5, 6});
    frame.Canvas().Draw(0, 0, previous);
    TBitmap small;
    Load24(small, 2, 1, {0xA, 0xB});
    frame.Canvas().Draw(0, 0, small);
    EXPECT_EQ(ReadTopDownPixels(frame), (Pixels{0xA, 0xB, 3, 4, 5, 6}));
}

// The 8-bit source goes through its grey table into 24-bit values. The target stays pf24bit
// instead of taking the source's format.
TEST_F(CanvasDraw, PaletteSourceIsConvertedThroughItsTable) {
    TBitmap grey;
    Load24(grey, 3, 1, {0x000000, 0x7F7F7F, 0xFFFFFF});
    grey.SetPixelFormat(TPixelFormat::pf8bit);
    ASSERT_EQ(grey.ColorTable().size(), 256u);
    frame.Canvas().Draw(0, 0, grey);
    EXPECT_EQ(ReadTopDownPixels(frame), (Pixels{0x000000, 0x7F7F7F, W, W, W, W}));
    EXPECT_EQ(frame.PixelFormat(), TPixelFormat::pf24bit);
}

// The empty source changes no pixel.
TEST_F(CanvasDraw, EmptySourceDrawsNothingAndOffsetsClip) {
    TBitmap empty;
    int changes = 0;
    frame.OnChange = [&] { ++changes; };
    frame.Canvas().Draw(0, 0, empty);
    EXPECT_EQ(ReadTopDownPixels(frame), Filled(6, W));

    TBitmap block;
    Load24(block, 2, 2, {1, 2, 3, 4});
    // Worked: at (-1, 1) only source column 1 lands, at x = 0. Source row 1 would fall below the
    // frame, so just pixel 2 reaches (0, 1). At (2, -1) only source row 1 lands, at y = 0, and
    // only its first pixel, 3, fits at x = 2.
    frame.Canvas().Draw(-1, 1, block);
    EXPECT_EQ(ReadTopDownPixels(frame), (Pixels{W, W, W, 2, W, W}));
    frame.Canvas().Draw(2, -1, block);
    EXPECT_EQ(ReadTopDownPixels(frame), (Pixels{W, W, 3, 2, W, W}));
    EXPECT_GE(changes, 2) << "drawing tells the image control to repaint";
}

TEST_F(CanvasDraw, BitmapDrawnOntoItselfShifts) {
    TBitmap source;
    Load24(source, 3, 2, {1, 2, 3, 4, 5, 6});
    frame.Canvas().Draw(0, 0, source);
    // Drawing the frame onto itself at (1, 0) gives 1 1 2 / 4 4 5. The source is read as it was
    // before the draw, not smeared into 1 1 1.
    frame.Canvas().Draw(1, 0, frame);
    EXPECT_EQ(ReadTopDownPixels(frame), (Pixels{1, 1, 2, 4, 4, 5}));
}

// Graphic() is null until Bitmap() installs a bitmap and raises OnChange. Later calls return that
// same bitmap. Changes to it raise OnChange again, and the picture's Width follows it.
TEST(TPicture, BitmapAccessorInstallsOneBitmapOnce) {
    TPicture picture;
    EXPECT_EQ(picture.Graphic(), nullptr);
    int changes = 0;
    picture.OnChange = [&] { ++changes; };
    TBitmap* bitmap = picture.Bitmap();
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(picture.Graphic(), bitmap);
    EXPECT_EQ(picture.Bitmap(), bitmap);
    const int afterInstall = changes;
    EXPECT_GE(afterInstall, 1);
    bitmap->SetPixelFormat(TPixelFormat::pf24bit);
    bitmap->SetSize(2, 2);
    EXPECT_GT(changes, afterInstall) << "a change of the held bitmap reaches the picture";
    EXPECT_EQ(picture.Width(), 2);
}

// SetGraphic stores a copy, so Graphic() differs from &source while holding its pixel. A null
// pointer clears the picture.
TEST(TPicture, SetGraphicInstallsACopy) {
    TBitmap source;
    Load24(source, 1, 1, {0x123456});
    TPicture picture;
    picture.SetGraphic(&source);
    ASSERT_NE(picture.Graphic(), nullptr);
    EXPECT_NE(picture.Graphic(), &source);
    EXPECT_EQ(ReadTopDownPixels(*picture.Bitmap()), (Pixels{0x123456}));
    picture.SetGraphic(nullptr);
    EXPECT_EQ(picture.Graphic(), nullptr);
}

}  // namespace
