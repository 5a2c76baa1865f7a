// Handles, object descriptions and selection rules of the bitmap layer.
#include <gtest/gtest.h>

#include <cstring>

#include "GdiTestSupport.h"
#include "platform/gdi/GdiDiagnostics.h"

using namespace gdi_test;
namespace diag = gdi::diagnostics;

namespace {

// The section is 350 x 262 at 24 bits. Its negative height asks for top-down rows. The record is
// compared field by field against sizes worked out from those three numbers.
TEST(GetObject, DibSectionReportsTheWholeRecord) {
    const Section section = MakeSection(Header(350, -262, 24));
    ASSERT_NE(section.handle, nullptr);
    DIBSECTION record{};
    // 84 is the byte count of the whole DIBSECTION as this layer fills it. The later tests show
    // that a device bitmap, or a buffer too small for the whole record, gets only the 24-byte
    // BITMAP part.
    ASSERT_EQ(GetObject(section.handle.get(), sizeof record, &record), 84);
    EXPECT_EQ(record.dsBm.bmWidth, 350);
    EXPECT_EQ(record.dsBm.bmHeight, 262);  // the plain part is always positive
    // 350 pixels at 3 bytes make 1050 bytes; rows are rounded up to a multiple of 4, so 1052.
    EXPECT_EQ(record.dsBm.bmWidthBytes, 1052);
    EXPECT_EQ(record.dsBm.bmBitsPixel, 24);
    EXPECT_NE(record.dsBm.bmBits, 0u);
    EXPECT_EQ(record.dsBmih.biSize, 40u);
    EXPECT_EQ(record.dsBmih.biHeight, -262);  // the header keeps the row order
    // 1052 bytes per row times 262 rows, taken from the height's magnitude, give 275624.
    EXPECT_EQ(record.dsBmih.biSizeImage, 275624u);
    EXPECT_EQ(record.dsBmih.biCompression, BI_RGB);
}

TEST(GetObject, BitfieldSectionReportsItsMasks) {
    // The three masks give 16-bit pixels their 5-6-5 layout. MakeSection copies them where the
    // colour table would go, since the compression is BI_BITFIELDS.
    const Section section =
        MakeSection(Header(4, 2, 16, BI_BITFIELDS), {}, {0xF800, 0x07E0, 0x001F});
    ASSERT_NE(section.handle, nullptr);
    DIBSECTION record{};
    ASSERT_EQ(GetObject(section.handle.get(), sizeof record, &record), 84);
    EXPECT_EQ(record.dsBmih.biCompression, BI_BITFIELDS);
    EXPECT_EQ(record.dsBitfields[0], 0xF800u);
    EXPECT_EQ(record.dsBitfields[1], 0x07E0u);
    EXPECT_EQ(record.dsBitfields[2], 0x001Fu);
}

TEST(GetObject, DeviceBitmapFillsOnlyThePlainPart) {
    const UniqueGdiObject bitmap(CreateCompatibleBitmap(nullptr, 5, 3));
    ASSERT_NE(bitmap, nullptr);
    DIBSECTION record;
    // 0xCD everywhere makes any byte that GetObject writes past the first 24 show as a change.
    std::memset(&record, 0xCD, sizeof record);
    ASSERT_EQ(GetObject(bitmap.get(), sizeof record, &record), 24);
    EXPECT_EQ(record.dsBm.bmWidth, 5);
    EXPECT_EQ(record.dsBm.bmHeight, 3);
    // A bitmap made compatible with no device context reports 32 bits per pixel and no pixel
    // pointer, unlike a DIB section.
    EXPECT_EQ(record.dsBm.bmBitsPixel, 32);
    EXPECT_EQ(record.dsBm.bmBits, 0u);
    EXPECT_EQ(record.dsBmih.biSize, 0xCDCDCDCDu) << "bytes past the BITMAP part must stay";
}

TEST(GetObject, SmallBufferGetsThePlainPartOfASection) {
    const Section section = MakeSection(Header(2, 2, 8));
    BITMAP plain{};
    EXPECT_EQ(GetObject(section.handle.get(), sizeof plain, &plain), 24);
    // 2 pixels at 1 byte make 2 bytes, rounded up to a 4-byte row.
    EXPECT_EQ(plain.bmWidthBytes, 4);
    // 10 bytes cannot hold even the BITMAP part, so the call writes nothing and returns 0.
    EXPECT_EQ(GetObject(section.handle.get(), 10, &plain), 0);
}

TEST(GetObject, RefusesWhatIsNoBitmap) {
    // Version 0x300 with one entry is the form CreatePalette accepts. The CreatePalette test below
    // refuses the others.
    LOGPALETTE logical{0x300, 1, {{1, 2, 3, 0}}};
    const UniqueGdiObject palette(CreatePalette(&logical));
    ASSERT_NE(palette, nullptr);
    const UniqueDeviceContext dc(CreateCompatibleDC(nullptr));
    HBITMAP deleted = CreateCompatibleBitmap(nullptr, 1, 1);
    ASSERT_EQ(DeleteObject(deleted), TRUE);

    DIBSECTION record{};
    // Every kind of handle other than a live bitmap is tried: null, a palette, a device context, a
    // deleted bitmap and a number that was never a handle. All get 0.
    for (HGDIOBJ handle : {HGDIOBJ{}, palette.get(), reinterpret_cast<HGDIOBJ>(dc.get()), deleted,
                           reinterpret_cast<HGDIOBJ>(std::uintptr_t{0x1234567})}) {
        EXPECT_EQ(GetObject(handle, sizeof record, &record), 0);
    }
}

TEST(CreateDIBSection, RefusesHeadersItCannotStore) {
    struct Case {
        const char* what;
        BITMAPINFOHEADER header;
    };
    BITMAPINFOHEADER shortHeader = Header(2, 2, 24);
    shortHeader.biSize = 12;
    BITMAPINFOHEADER twoPlanes = Header(2, 2, 24);
    twoPlanes.biPlanes = 2;
    BITMAPINFOHEADER tooManyColours = Header(2, 2, 4);
    tooManyColours.biClrUsed = 17;
    const Case cases[] = {
        {"zero width", Header(0, 2, 24)},
        {"zero height", Header(2, 0, 24)},
        {"most negative height", Header(2, INT32_MIN, 24)},
        {"2 bits per pixel", Header(2, 2, 2)},
        {"run-length compression", Header(2, 2, 8, 1)},
        {"masks on 24 bits", Header(2, 2, 24, BI_BITFIELDS)},
        {"header shorter than 40", shortHeader},
        {"two planes", twoPlanes},
        {"colour table beyond the depth", tooManyColours},
        {"over 2 GiB of pixels", Header(65536, 65536, 32)},
    };
    for (const Case& c : cases) {
        InfoBuffer info(c.header);
        // A non-null start value shows that a refused call writes nullptr back rather than leaving
        // the pointer as it was.
        void* bits = reinterpret_cast<void*>(1);
        EXPECT_EQ(CreateDIBSection(nullptr, info.Info(), DIB_RGB_COLORS, &bits, nullptr, 0),
                  nullptr)
            << c.what;
        EXPECT_EQ(bits, nullptr) << c.what;
    }
    // InfoBuffer zeroes everything after the header, so these masks are all zero. The call is
    // refused even with no bits pointer to fill.
    InfoBuffer zeroMasks(Header(2, 2, 16, BI_BITFIELDS));
    EXPECT_EQ(CreateDIBSection(nullptr, zeroMasks.Info(), DIB_RGB_COLORS, nullptr, nullptr, 0),
              nullptr);
}

TEST(CreateDIBSection, PixelsStartZeroAndRowsArePadded) {
    // 3 pixels at 24 bits make 9 bytes, padded to 12. Both rows' 24 bytes, padding included, must
    // start at zero.
    const Section section = MakeSection(Header(3, 2, 24));
    ASSERT_NE(section.bits, nullptr);
    for (int i = 0; i < 24; ++i) {
        EXPECT_EQ(section.bits[i], 0) << i;
    }
}

TEST(Selection, ABitmapLivesInOneDeviceContextAtATime) {
    const Section section = MakeSection(Header(2, 2, 24));
    const UniqueDeviceContext first(CreateCompatibleDC(nullptr));
    const UniqueDeviceContext second(CreateCompatibleDC(nullptr));
    // The first selection hands back the default bitmap the context held, which the test keeps in
    // order to put it back.
    const HGDIOBJ stock = SelectObject(first.get(), section.handle.get());
    ASSERT_NE(stock, nullptr) << "a new context holds a default bitmap";
    // While the section sits in the first context, selecting it into another is refused, and so is
    // deleting it.
    EXPECT_EQ(SelectObject(second.get(), section.handle.get()), nullptr);
    EXPECT_EQ(DeleteObject(section.handle.get()), FALSE) << "selected objects stay alive";
    // Putting the default bitmap back releases the section, so the second context may now take it.
    EXPECT_EQ(SelectObject(first.get(), stock), section.handle.get());
    EXPECT_NE(SelectObject(second.get(), section.handle.get()), nullptr);
    EXPECT_EQ(diag::SelectedBitmap(second.get()), section.handle.get());
}

TEST(Selection, DeletingTheContextFreesItsObjects) {
    HBITMAP bitmap = CreateCompatibleBitmap(nullptr, 2, 2);
    LOGPALETTE logical{0x300, 1, {{1, 2, 3, 0}}};
    HPALETTE palette = CreatePalette(&logical);
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(SelectObject(dc, bitmap), nullptr);
    // SelectPalette returns the palette it replaced, which for a new context is the shared
    // default.
    ASSERT_EQ(SelectPalette(dc, palette, FALSE), diag::DefaultPalette());
    // The palette cannot be deleted while a context holds it. Deleting the context releases both
    // objects, and only then do the deletions succeed.
    EXPECT_EQ(DeleteObject(palette), FALSE);
    EXPECT_EQ(DeleteDC(dc), TRUE);
    EXPECT_EQ(DeleteDC(dc), FALSE) << "a deleted context's handle is refused";
    EXPECT_EQ(SelectObject(dc, bitmap), nullptr);
    EXPECT_EQ(DeleteObject(bitmap), TRUE);
    EXPECT_EQ(DeleteObject(palette), TRUE);
    EXPECT_EQ(DeleteObject(bitmap), FALSE) << "a deleted object's handle is refused";
}

TEST(Selection, PalettesAreRefusedBySelectObjectAndBitmapsBySelectPalette) {
    const Section section = MakeSection(Header(1, 1, 24));
    LOGPALETTE logical{0x300, 1, {{1, 2, 3, 0}}};
    const UniqueGdiObject palette(CreatePalette(&logical));
    const UniqueDeviceContext dc(CreateCompatibleDC(nullptr));
    EXPECT_EQ(SelectObject(dc.get(), palette.get()), nullptr);
    EXPECT_EQ(SelectPalette(dc.get(), section.handle.get(), FALSE), nullptr);
    // A null context gets GDI_ERROR rather than a count of mapped entries.
    EXPECT_EQ(RealizePalette(nullptr), GDI_ERROR);
    EXPECT_EQ(DeleteObject(diag::DefaultPalette()), FALSE) << "the default palette is permanent";
}

TEST(CreatePalette, RefusesEmptyAndUnversionedRecords) {
    // Version 0x300 and at least one entry are both required; a null record is refused too.
    LOGPALETTE empty{0x300, 0, {}};
    LOGPALETTE wrongVersion{0x200, 1, {}};
    EXPECT_EQ(CreatePalette(&empty), nullptr);
    EXPECT_EQ(CreatePalette(&wrongVersion), nullptr);
    EXPECT_EQ(CreatePalette(nullptr), nullptr);
}

TEST(Diagnostics, CountsLiveObjectsAndTracesPaletteCalls) {
    // The counts are taken as a baseline, so objects left alive elsewhere in the process do not
    // matter.
    const std::size_t bitmaps = diag::LiveBitmapCount();
    const std::size_t palettes = diag::LivePaletteCount();
    const std::size_t contexts = diag::LiveDeviceContextCount();
    {
        const UniqueGdiObject bitmap(CreateCompatibleBitmap(nullptr, 1, 1));
        LOGPALETTE logical{0x300, 1, {{1, 2, 3, 0}}};
        const UniqueGdiObject palette(CreatePalette(&logical));
        // The trace starts after the bitmap and palette exist, so it records only the context's
        // own calls.
        diag::StartTrace();
        UniqueDeviceContext dc(CreateCompatibleDC(nullptr));
        EXPECT_EQ(diag::LiveBitmapCount(), bitmaps + 1);
        EXPECT_EQ(diag::LivePaletteCount(), palettes + 1);
        EXPECT_EQ(diag::LiveDeviceContextCount(), contexts + 1);
        const HPALETTE old = SelectPalette(dc.get(), palette.get(), FALSE);
        // The palette has one entry, so realizing it maps 1.
        EXPECT_EQ(RealizePalette(dc.get()), 1u);
        EXPECT_EQ(diag::SelectedPalette(dc.get()), palette.get());
        SelectPalette(dc.get(), old, FALSE);
        HDC raw = dc.get();
        // Resetting the owner deletes the context while the trace still runs, so DeleteDC appears
        // as the last call. raw keeps the handle for the comparison.
        dc.reset();
        const auto calls = diag::StopTrace();
        using diag::GdiCall;
        // The first pointer of each entry is the context. The second is the palette the call used:
        // the one selected for RealizePalette, and nothing for creating or deleting.
        const std::vector<diag::TracedCall> expected = {
            {GdiCall::CreateCompatibleDC, raw, nullptr},
            {GdiCall::SelectPalette, raw, palette.get()},
            {GdiCall::RealizePalette, raw, palette.get()},
            {GdiCall::SelectPalette, raw, old},
            {GdiCall::DeleteDC, raw, nullptr},
        };
        EXPECT_EQ(calls, expected);
    }
    // Leaving the scope destroys the bitmap, the palette and the context, so every count is back
    // at its baseline.
    EXPECT_EQ(diag::LiveBitmapCount(), bitmaps);
    EXPECT_EQ(diag::LivePaletteCount(), palettes);
    EXPECT_EQ(diag::LiveDeviceContextCount(), contexts);
}

}  // namespace
