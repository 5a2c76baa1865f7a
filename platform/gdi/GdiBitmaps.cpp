// Entry points that make, describe and delete bitmaps and palettes.
#include <bit>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "Gdi.h"
#include "GdiError.h"
#include "GdiObjects.h"

namespace gdi {
namespace {

// Uses biSize rather than the 40-byte struct size, so the masks or colour table that follow a
// longer header version are still found.
const std::uint8_t* BytesAfterHeader(const BITMAPINFO& info) {
    return reinterpret_cast<const std::uint8_t*>(&info) + info.bmiHeader.biSize;
}

// Shifting off the trailing zeros leaves a run of ones only if the mask is contiguous, and run + 1
// is then a power of two with no bits in common. For example, 0x07E0 becomes 0x3F, and 0x3F & 0x40
// = 0. A zero mask is rejected first, because countr_zero would give 32 and shifting by 32 is
// undefined.
bool ContiguousMask(std::uint32_t mask) {
    if (mask == 0) {
        return false;
    }
    const std::uint32_t shifted = mask >> std::countr_zero(mask);
    return (shifted & (shifted + 1)) == 0;
}

// Depths 1, 4, 8 and 24 accept only BI_RGB. Depths 16 and 32 accept BI_RGB or BI_BITFIELDS, and in
// the second case the three masks are read from behind the header.
PixelLayout SectionLayout(const BITMAPINFO& info) {
    const BITMAPINFOHEADER& header = info.bmiHeader;
    const int bitCount = header.biBitCount;
    switch (bitCount) {
        case 1:
        case 4:
        case 8:
        case 24:
            if (header.biCompression != BI_RGB) {
                throw GdiError("compression not supported for this depth");
            }
            return PlainLayout(bitCount);
        case 16:
        case 32:
            break;
        default:
            throw GdiError("unsupported bit count");
    }
    if (header.biCompression == BI_RGB) {
        return PlainLayout(bitCount);
    }
    if (header.biCompression != BI_BITFIELDS) {
        throw GdiError("unsupported compression");
    }
    PixelLayout layout{bitCount, {}};
    std::memcpy(layout.masks.data(), BytesAfterHeader(info), sizeof(DWORD) * 3);
    for (std::uint32_t mask : layout.masks) {
        // At 16 bits, each mask must lie in the low 16 bits, so 0xFF0000 is rejected there but
        // accepted at 32.
        const bool fits = bitCount == 32 || mask <= 0xFFFF;
        if (!ContiguousMask(mask) || !fits) {
            throw GdiError("bad colour mask");
        }
    }
    return layout;
}

// biClrUsed of 0 means the full 2^bits entries. For example, at 4 bits 0 copies 16 entries, while
// 20 throws. Depths above 8 carry no table.
std::vector<RGBQUAD> SectionColours(const BITMAPINFO& info) {
    const BITMAPINFOHEADER& header = info.bmiHeader;
    if (header.biBitCount > 8) {
        return {};
    }
    const DWORD capacity = DWORD{1} << header.biBitCount;
    const DWORD used = header.biClrUsed == 0 ? capacity : header.biClrUsed;
    if (used > capacity) {
        throw GdiError("colour table larger than the depth allows");
    }
    std::vector<RGBQUAD> colours(used);
    std::memcpy(colours.data(), BytesAfterHeader(info), used * sizeof(RGBQUAD));
    return colours;
}

// LONG's minimum is refused because std::abs cannot negate it. The stored height is positive, and
// the sign survives only as topDown.
BitmapObject MakeSection(const BITMAPINFO& info) {
    const BITMAPINFOHEADER& given = info.bmiHeader;
    if (given.biSize < sizeof(BITMAPINFOHEADER) || given.biPlanes != 1 || given.biWidth <= 0 ||
        given.biHeight == 0 || given.biHeight == std::numeric_limits<LONG>::min()) {
        throw GdiError("bad DIB header");
    }
    const PixelLayout layout = SectionLayout(info);
    std::vector<RGBQUAD> colours = SectionColours(info);
    BitmapObject bitmap =
        MakeBitmapStorage(BitmapKind::DibSection, given.biWidth, std::abs(given.biHeight), layout);
    bitmap.topDown = given.biHeight < 0;
    bitmap.colours = std::move(colours);
    bitmap.header = given;
    // Longer header versions are reported in their 40-byte form.
    bitmap.header.biSize = sizeof(BITMAPINFOHEADER);
    // Recomputed from the storage's own stride, whatever size the caller wrote.
    bitmap.header.biSizeImage = static_cast<DWORD>(bitmap.stride * bitmap.height);
    return bitmap;
}

// bmBits is only a flag, 1 for a DIB section, as the BITMAP record in Gdi.h describes.
BITMAP PlainDescription(const BitmapObject& bitmap) {
    BITMAP plain{};
    plain.bmType = 0;
    plain.bmWidth = bitmap.width;
    plain.bmHeight = bitmap.height;
    plain.bmWidthBytes = static_cast<LONG>(bitmap.stride);
    plain.bmPlanes = 1;
    plain.bmBitsPixel = static_cast<WORD>(bitmap.layout.bitCount);
    plain.bmBits = bitmap.kind == BitmapKind::DibSection ? 1 : 0;
    return plain;
}

DIBSECTION SectionDescription(const BitmapObject& bitmap) {
    DIBSECTION section{};
    section.dsBm = PlainDescription(bitmap);
    section.dsBmih = bitmap.header;
    if (bitmap.layout.bitCount == 16 || bitmap.layout.bitCount == 32) {
        std::memcpy(section.dsBitfields, bitmap.layout.masks.data(), sizeof(section.dsBitfields));
    }
    return section;
}

// A null buffer is a size query, answering 84 for a section and 24 otherwise. A section with a
// buffer of 24 to 83 bytes gets the 24-byte BITMAP. Any buffer under 24 bytes yields 0, which
// GetObject reports as too small.
int DescribeBitmap(const BitmapObject& bitmap, int size, void* buffer) {
    const bool whole = bitmap.kind == BitmapKind::DibSection &&
                       (buffer == nullptr || size >= static_cast<int>(sizeof(DIBSECTION)));
    if (whole) {
        if (buffer != nullptr) {
            const DIBSECTION section = SectionDescription(bitmap);
            std::memcpy(buffer, &section, sizeof section);
        }
        return sizeof(DIBSECTION);
    }
    if (buffer == nullptr) {
        return sizeof(BITMAP);
    }
    if (size < static_cast<int>(sizeof(BITMAP))) {
        return 0;
    }
    const BITMAP plain = PlainDescription(bitmap);
    std::memcpy(buffer, &plain, sizeof plain);
    return sizeof(BITMAP);
}

}  // namespace
}  // namespace gdi

using namespace gdi;

// *bits is cleared before anything can fail, so a failed call leaves the caller's pointer null.
// Every exception becomes a null handle through Failed, with its text kept for LastErrorText.
HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, void* section,
                         DWORD) {
    if (bits != nullptr) {
        *bits = nullptr;
    }
    try {
        if (info == nullptr || usage != DIB_RGB_COLORS || section != nullptr) {
            throw GdiError(
                "CreateDIBSection: only a header with DIB_RGB_COLORS and no section is served");
        }
        BitmapObject bitmap = MakeSection(*info);
        // The pixel address is read before bitmap is moved into the object table.
        void* pixels = bitmap.pixels.get();
        const HBITMAP handle = AddBitmap(std::move(bitmap));
        if (bits != nullptr) {
            *bits = pixels;
        }
        return handle;
    } catch (const std::exception& error) {
        return Failed<HBITMAP>(nullptr, error.what());
    }
}

// A non-null dc is looked up only so that an unknown one makes the call fail; its result is
// unused. The bitmap is always 32 bits per pixel and top-down.
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
    try {
        if (dc != nullptr) {
            DeviceContextOf(dc);
        }
        BitmapObject bitmap =
            MakeBitmapStorage(BitmapKind::DeviceDependent, width, height, PlainLayout(32));
        bitmap.topDown = true;
        return AddBitmap(std::move(bitmap));
    } catch (const std::exception& error) {
        return Failed<HBITMAP>(nullptr, error.what());
    }
}

// Converts each entry from the red-first PALETTEENTRY order to the blue-first RGBQUAD order,
// dropping peFlags.
HPALETTE CreatePalette(const LOGPALETTE* palette) {
    try {
        if (palette == nullptr || palette->palVersion != 0x300 || palette->palNumEntries == 0) {
            throw GdiError("CreatePalette: not a LOGPALETTE of version 0x300 with entries");
        }
        PaletteObject object;
        object.colours.reserve(palette->palNumEntries);
        // The caller's record carries palNumEntries entries behind the one
        // that the declaration shows.
        const PALETTEENTRY* entries = palette->palPalEntry;
        for (WORD i = 0; i < palette->palNumEntries; ++i) {
            const PALETTEENTRY& entry = entries[i];
            object.colours.push_back(RGBQUAD{entry.peBlue, entry.peGreen, entry.peRed, 0});
        }
        return AddPalette(std::move(object));
    } catch (const std::exception& error) {
        return Failed<HPALETTE>(nullptr, error.what());
    }
}

// Both selection checks run before RemoveObject, so a bitmap still in a DC or a palette with
// selections counted is never freed. A handle that is neither kind falls through to RemoveObject
// and fails there.
BOOL DeleteObject(HGDIOBJ object) {
    if (const BitmapObject* bitmap = FindBitmap(object);
        bitmap != nullptr && bitmap->selectedInto != nullptr) {
        return Failed(FALSE, "DeleteObject: the bitmap is selected into a device context");
    }
    if (const PaletteObject* palette = FindPalette(object);
        palette != nullptr && palette->selections > 0) {
        return Failed(FALSE, "DeleteObject: the palette is selected into a device context");
    }
    return RemoveObject(object) ? TRUE : Failed(FALSE, "DeleteObject: not a live object");
}

// Only bitmaps are described; a palette handle yields 0 just like a dead one.
int GetObject(HGDIOBJ object, int size, void* buffer) {
    const BitmapObject* bitmap = FindBitmap(object);
    if (bitmap == nullptr) {
        return Failed(0, "GetObject: not a bitmap");
    }
    const int described = DescribeBitmap(*bitmap, size, buffer);
    return described != 0 ? described : Failed(0, "GetObject: the buffer is too small");
}
