// A bitmap that takes picture after picture of one layout (a write's source,
// the preview) keeps its one DIB section and only its pixels change; any
// other layout still gives exactly the new picture.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BmpBytes.h"
#include "platform/gdi/GdiDiagnostics.h"
#include "platform/vcl/Exceptions.h"
#include "platform/vcl/Graphics.h"
#include "tests/gdi/GdiTestSupport.h"

namespace {

using Pixels = std::vector<std::uint32_t>;
namespace diag = gdi::diagnostics;

// An 8-bit bottom-up BMP: a colour table of table.size() entries, indices
// top row first.
std::vector<std::byte> Bmp8(int width, int height, const std::vector<std::uint32_t>& table,
                            const std::vector<std::uint8_t>& indices) {
    // Rows of an 8-bit BMP are padded to a multiple of 4 bytes, so widths 1, 2 and 3 all give
    // 4-byte rows.
    const auto rowBytes = static_cast<std::uint32_t>((width + 3) / 4 * 4);
    // 54 is the 14-byte file header plus the 40-byte info header, and each table entry takes 4
    // bytes. A two-entry table puts the pixels at 62, so a 2 x 2 file is 62 + 8 = 70 bytes long.
    const auto offset = static_cast<std::uint32_t>(54 + 4 * table.size());
    std::vector<std::byte> out;
    vcl_test::PutU16(out, 0x4D42);
    vcl_test::PutU32(out, offset + rowBytes * static_cast<std::uint32_t>(height));
    vcl_test::PutU32(out, 0);
    vcl_test::PutU32(out, offset);
    vcl_test::PutU32(out, 40);
    vcl_test::PutU32(out, static_cast<std::uint32_t>(width));
    vcl_test::PutU32(out, static_cast<std::uint32_t>(height));
    vcl_test::PutU16(out, 1);
    vcl_test::PutU16(out, 8);
    // The six remaining info-header fields are compression, image size, two resolutions, colours
    // used and colours important. Only the fifth (i == 4), colours used, is set, to the table
    // length.
    for (int i = 0; i < 6; ++i) {
        vcl_test::PutU32(out, i == 4 ? static_cast<std::uint32_t>(table.size()) : 0);
    }
    for (const std::uint32_t colour : table) {
        vcl_test::PutU32(out, colour);  // blue, green, red, 0 in memory
    }
    // A positive height means bottom-up, so rows go out last row first while indices are read top
    // row first. Padding bytes past the width are written as 0.
    for (int y = height - 1; y >= 0; --y) {
        for (std::uint32_t x = 0; x < rowBytes; ++x) {
            const bool inside = x < static_cast<std::uint32_t>(width);
            out.push_back(static_cast<std::byte>(inside ? indices[y * width + x] : 0));
        }
    }
    return out;
}

TEST(BitmapReuse, PicturesOfOneLayoutGoThroughOneSection) {
    TBitmap bitmap;
    bitmap.LoadFromMemory(vcl_test::Bmp24(3, 2, {1, 2, 3, 4, 5, 6}));
    const HBITMAP section = bitmap.Handle();
    // Counted after the first load, so only sections made from here on show up in the last check.
    const std::size_t bitmaps = diag::LiveBitmapCount();
    int changes = 0;
    // The handler is set after the first load, so that load is not counted.
    bitmap.OnChange = [&] { ++changes; };

    // Same 3 x 2 24-bit layout as before, so the handle must not change.
    bitmap.LoadFromMemory(vcl_test::Bmp24(3, 2, {0x112233, 0x445566, 0x778899, 7, 8, 9}));
    EXPECT_EQ(bitmap.Handle(), section);
    EXPECT_EQ(ReadTopDownPixels(bitmap), (Pixels{0x112233, 0x445566, 0x778899, 7, 8, 9}));

    TBitmap other;
    other.LoadFromMemory(vcl_test::Bmp24(3, 2, {10, 11, 12, 13, 14, 15}));
    // The source has the same layout, so its pixels are copied into this bitmap's own section
    // rather than taking or sharing the source's section.
    bitmap.Assign(other);
    EXPECT_EQ(bitmap.Handle(), section);
    EXPECT_NE(other.Handle(), section);
    EXPECT_EQ(ReadTopDownPixels(bitmap), (Pixels{10, 11, 12, 13, 14, 15}));
    // The two changes are the load on the new pixels and the Assign.
    EXPECT_EQ(changes, 2) << "every new picture is announced";
    // The one new section is the one other made when it loaded its own file.
    EXPECT_EQ(diag::LiveBitmapCount(), bitmaps + 1) << "only other's section is new";
}

// Files read straight into the bitmap: the same section again, and a file
// cut short refused before anything changes.
TEST(BitmapReuse, FilesOfOneLayoutGoThroughOneSection) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path();
    // Writes bytes.size() - cut bytes, so a nonzero cut leaves the file short by that many bytes.
    const auto write = [&](const char* name, const std::vector<std::byte>& bytes,
                           std::size_t cut = 0) {
        const std::filesystem::path path = folder / name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size() - cut));
        return path.string();
    };
    const std::string first =
        write("bitmap_reuse_first.bmp", vcl_test::Bmp24(3, 2, {1, 2, 3, 4, 5, 6}));
    const std::string second =
        write("bitmap_reuse_second.bmp", vcl_test::Bmp24(3, 2, {7, 8, 9, 10, 11, 12}));
    // A 3 x 2 24-bit file has 12-byte rows and is 54 + 24 = 78 bytes long. Cutting 1 leaves 77,
    // one byte short of the pixels the header promises.
    const std::string cut =
        write("bitmap_reuse_cut.bmp", vcl_test::Bmp24(3, 2, {0, 0, 0, 0, 0, 0}), 1);
    TBitmap bitmap;
    bitmap.LoadFromFile(first);
    const HBITMAP section = bitmap.Handle();
    bitmap.LoadFromFile(second);
    EXPECT_EQ(bitmap.Handle(), section);
    EXPECT_EQ(ReadTopDownPixels(bitmap), (Pixels{7, 8, 9, 10, 11, 12}));
    // The short file is refused, and the next check shows the pixels from the second file are
    // still there.
    EXPECT_THROW(bitmap.LoadFromFile(cut), Exception);
    EXPECT_EQ(ReadTopDownPixels(bitmap), (Pixels{7, 8, 9, 10, 11, 12}));
    for (const std::string& path : {first, second, cut}) {
        std::filesystem::remove(path);
    }
}

TEST(BitmapReuse, ASelectedCanvasIsReleasedBeforeThePixelsChange) {
    TBitmap bitmap;
    bitmap.LoadFromMemory(vcl_test::Bmp24(2, 1, {1, 2}));
    // The section is now selected into the canvas's context. The load that follows must still
    // change the pixels that Draw reads, which the target's pixels confirm.
    bitmap.Canvas().Handle();  // the section is now selected into a context
    bitmap.LoadFromMemory(vcl_test::Bmp24(2, 1, {3, 4}));
    TBitmap target;
    target.LoadFromMemory(vcl_test::Bmp24(2, 1, {0, 0}));
    target.Canvas().Draw(0, 0, bitmap);
    EXPECT_EQ(ReadTopDownPixels(target), (Pixels{3, 4}));
}

// One parameter case: name labels the case through PrintTo, next is the file loaded over the
// starting picture, and format and pixels are what must result.
struct LayoutChange {
    const char* name;
    std::vector<std::byte> next;
    TPixelFormat format;
    Pixels pixels;
};

class OtherLayoutTest : public testing::TestWithParam<LayoutChange> {};

// From an 8-bit 2 x 2 picture with a two-entry table.
TEST_P(OtherLayoutTest, GivesTheNewPictureExactly) {
    TBitmap bitmap;
    // Starting picture: indices 0, 1, 1, 0 over a two-entry table. Each table value comes back
    // unchanged as the pixel value.
    bitmap.LoadFromMemory(Bmp8(2, 2, {0x0000FF, 0x00FF00}, {0, 1, 1, 0}));
    const LayoutChange& c = GetParam();
    bitmap.LoadFromMemory(c.next);
    EXPECT_EQ(bitmap.PixelFormat(), c.format);
    EXPECT_EQ(ReadTopDownPixels(bitmap), c.pixels);
    TBitmap copy;
    copy.LoadFromMemory(Bmp8(2, 2, {0x0000FF, 0x00FF00}, {0, 1, 1, 0}));
    // The copy starts from the same picture as bitmap did, so Assign meets the same change of
    // layout that the load did. The colour tables must match as well.
    copy.Assign(bitmap);
    EXPECT_EQ(copy.PixelFormat(), c.format);
    EXPECT_EQ(ReadTopDownPixels(copy), c.pixels);
    EXPECT_EQ(copy.ColorTable(), bitmap.ColorTable());
}

void PrintTo(const LayoutChange& c, std::ostream* out) {
    *out << c.name;
}

// LongerColourTable adds a third entry 0xFF and uses index 2 for the first pixel, which reads back
// as 0x0000FF. OtherWidth goes to 1 x 2, and OtherFormat goes to 24 bits.
INSTANTIATE_TEST_SUITE_P(
    Changes, OtherLayoutTest,
    testing::Values(LayoutChange{"SameLayout",
                                 Bmp8(2, 2, {0x0000FF, 0x00FF00}, {1, 1, 0, 0}),
                                 TPixelFormat::pf8bit,
                                 {0x00FF00, 0x00FF00, 0x0000FF, 0x0000FF}},
                    LayoutChange{"OtherColourTable",
                                 Bmp8(2, 2, {0xFF0000, 0x00FF00}, {0, 1, 1, 0}),
                                 TPixelFormat::pf8bit,
                                 {0xFF0000, 0x00FF00, 0x00FF00, 0xFF0000}},
                    LayoutChange{"LongerColourTable",
                                 Bmp8(2, 2, {0x0000FF, 0x00FF00, 0xFF}, {2, 1, 1, 0}),
                                 TPixelFormat::pf8bit,
                                 {0x0000FF, 0x00FF00, 0x00FF00, 0x0000FF}},
                    LayoutChange{"OtherWidth",
                                 Bmp8(1, 2, {0x0000FF, 0x00FF00}, {1, 0}),
                                 TPixelFormat::pf8bit,
                                 {0x00FF00, 0x0000FF}},
                    LayoutChange{"OtherFormat",
                                 vcl_test::Bmp24(2, 2, {1, 2, 3, 4}),
                                 TPixelFormat::pf24bit,
                                 {1, 2, 3, 4}}));

}  // namespace
