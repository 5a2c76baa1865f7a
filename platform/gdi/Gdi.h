// The bitmap and device-context layer: GDI-style bitmaps, palettes and memory
// device contexts behind validated opaque handles, with the records that DIB
// code reads and writes. Portable C++; no window system.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/win/WinTypes.h"

struct HGDIOBJ__;
using HGDIOBJ = HGDIOBJ__*;
using HBITMAP = HGDIOBJ;
using HPALETTE = HGDIOBJ;
struct HDC__;
using HDC = HDC__*;

inline constexpr DWORD BI_RGB = 0;
inline constexpr DWORD BI_RLE8 = 1;  // BMP files only: runs of 8-bit indices
inline constexpr DWORD BI_RLE4 = 2;  // BMP files only: runs of 4-bit indices
inline constexpr DWORD BI_BITFIELDS = 3;
inline constexpr UINT DIB_RGB_COLORS = 0;
inline constexpr DWORD SRCCOPY = 0x00CC0020;
inline constexpr DWORD BLACKNESS = 0x00000042;
inline constexpr DWORD WHITENESS = 0x00FF0062;
inline constexpr UINT GDI_ERROR = 0xFFFFFFFF;

#pragma pack(push, 1)
struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;  // positive: bottom row first; negative: top row first
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};

struct RGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};

// A header followed by as many colour-table entries (or three masks) as the
// header's format needs; the array is declared with one entry, callers
// allocate the real size.
struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};

struct PALETTEENTRY {
    BYTE peRed;
    BYTE peGreen;
    BYTE peBlue;
    BYTE peFlags;
};

struct LOGPALETTE {
    WORD palVersion;  // 0x300
    WORD palNumEntries;
    PALETTEENTRY palPalEntry[1];
};
#pragma pack(pop)

// 24 bytes: what GetObject reports for any bitmap.
struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    // A 32-bit field so that the record keeps its 24-byte layout on 64-bit
    // machines: non-zero when the pixels live in caller-visible memory (a DIB
    // section), 0 for a device-dependent bitmap. Not an address; the pixel
    // pointer comes from CreateDIBSection.
    DWORD bmBits;
};

// 84 bytes: what GetObject reports for a DIB section.
struct DIBSECTION {
    BITMAP dsBm;
    BITMAPINFOHEADER dsBmih;
    DWORD dsBitfields[3];  // red, green, blue masks for BI_BITFIELDS
    DWORD dshSection;      // file-mapping handle: always 0 here
    DWORD dsOffset;
};

static_assert(sizeof(BITMAPINFOHEADER) == 40);
static_assert(offsetof(BITMAPINFOHEADER, biBitCount) == 14);
static_assert(offsetof(BITMAPINFOHEADER, biSizeImage) == 20);
static_assert(offsetof(BITMAPINFOHEADER, biClrImportant) == 36);
static_assert(sizeof(RGBQUAD) == 4);
static_assert(sizeof(BITMAPINFO) == 44);
static_assert(sizeof(PALETTEENTRY) == 4);
static_assert(sizeof(BITMAP) == 24);
static_assert(sizeof(DIBSECTION) == 84);
static_assert(offsetof(DIBSECTION, dsBmih) == 24);
static_assert(offsetof(DIBSECTION, dsBitfields) == 64);

namespace gdi {

// The red, green and blue masks of the usual 16- and 32-bit layouts.
inline constexpr std::array<DWORD, 3> kMasks555 = {0x7C00, 0x03E0, 0x001F};
inline constexpr std::array<DWORD, 3> kMasks565 = {0xF800, 0x07E0, 0x001F};
inline constexpr std::array<DWORD, 3> kMasks888 = {0xFF0000, 0x00FF00, 0x0000FF};

}  // namespace gdi

// Bitmaps. A DIB section keeps its pixels in the layout its header describes
// (1, 4, 8, 16, 24 or 32 bits; bottom-up or top-down; colour table for 8 bits
// or fewer; BI_BITFIELDS masks for 16 and 32 bits) and hands out a pointer to
// them. A compatible bitmap is device-dependent: the screen's format, 32 bits
// per pixel, pixels reachable only through GetDIBits and BitBlt.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, void* section,
                         DWORD offset);
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);

// Palettes.
HPALETTE CreatePalette(const LOGPALETTE* palette);

// Deletes a bitmap or a palette. Fails (FALSE) for a handle that is not a live
// object or for an object still selected into a device context.
BOOL DeleteObject(HGDIOBJ object);

// Copies a description of the object into buffer, at most size bytes, and
// returns the byte count: 84 (DIBSECTION) for a DIB section when size allows,
// 24 (BITMAP) for a device-dependent bitmap or a smaller buffer, 0 for a
// handle that is no bitmap.
int GetObject(HGDIOBJ object, int size, void* buffer);

// Memory device contexts. A DC holds at most one bitmap and one palette.
HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);  // returns the previous bitmap
HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL forceBackground);
UINT RealizePalette(HDC dc);  // entries mapped; GDI_ERROR for a bad dc

// Copies lines of the bitmap, converted to the format that info's header
// asks for (1, 4, 8, 24 or 32 bits, BI_RGB), into bits, rows padded to 4
// bytes, bottom row first for a positive height and top row first for a
// negative one. For 8 bits or fewer the colour table is written behind the
// header. bits may be a DIB section's own pixels (as CreateDIBSection gave
// them, advanced to startScan) when the header asks for the section's own
// layout, at 8 bits or more, and row order: the pixels then stay where they
// are and only the padding is cleared, with no copy. Returns the number of
// lines copied, 0 on failure: a bad handle, the bitmap selected into a
// device context, a header it cannot serve, or a buffer that overlaps the
// bitmap's pixels in any other way.
int GetDIBits(HDC dc, HBITMAP bitmap, UINT startScan, UINT lines, void* bits, BITMAPINFO* info,
              UINT usage);

namespace gdi {

// Why the last entry point that failed did ("the bitmap is selected into a
// device context"); entry points that succeed leave it as it was. Empty
// before the first failure.
std::string LastErrorText();

}  // namespace gdi

// Copies a width x height block of the bitmap selected into source, at
// (sourceX, sourceY), to (x, y) of the bitmap selected into destination,
// clipped to both bitmaps and converted between pixel formats; palette
// pictures are converted through their colour table. Only SRCCOPY.
BOOL BitBlt(HDC destination, int x, int y, int width, int height, HDC source, int sourceX,
            int sourceY, DWORD rop);

// Fills a block of the bitmap selected into dc, clipped, with white
// (WHITENESS) or black (BLACKNESS); palette pictures take their nearest
// entry.
BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop);
