/*
 * Makes GDI bitmaps and the BITMAPINFO bytes that describe them, and reads their layout back.
 * InfoForFormat builds a header plus colour table or masks for a pixel format, and FormatOfInfo
 * maps such bytes back to a format. MakeImage writes the real size into that header and creates a
 * DIB section from it, or a screen-compatible bitmap for pfDevice. HasLayout, PixelBytes,
 * RowAddress and ColoursOf read an image's pixels and table through the info it keeps. FillWhite
 * and CopyPixels draw through a memory device context that SelectedBitmap holds for one call.
 */
#include "BitmapImage.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>

#include "Exceptions.h"
#include "ResourceFailure.h"
#include "platform/gdi/DefaultPalettes.h"

namespace {

constexpr std::size_t kHeaderBytes = sizeof(BITMAPINFOHEADER);

BITMAPINFOHEADER HeaderOf(std::span<const std::uint8_t> info) {
    BITMAPINFOHEADER header{};
    // info must hold at least kHeaderBytes bytes; the caller gets a copy it can change without
    // touching info.
    std::memcpy(&header, info.data(), kHeaderBytes);
    return header;
}

void StoreHeader(std::vector<std::uint8_t>& info, const BITMAPINFOHEADER& header) {
    std::memcpy(info.data(), &header, kHeaderBytes);
}

// The header a bitmap of width x height made from info carries.
BITMAPINFOHEADER SizedHeader(std::span<const std::uint8_t> info, int width, int height) {
    // Keeps the sign of the stored height so a top-down info stays top-down: a stored -1 and
    // height 50 give -50. biSizeImage is zeroed so no size from other dimensions is carried over.
    BITMAPINFOHEADER header = HeaderOf(info);
    header.biWidth = width;
    header.biHeight = header.biHeight < 0 ? -height : height;
    header.biSizeImage = 0;
    return header;
}

// A 1 x 1 bottom-up header with the trailing bytes (colour table or three masks) appended;
// MakeImage puts the real size in later. biClrUsed counts trailing RGBQUADs, so 16 entries of 4
// bytes give 16.
std::vector<std::uint8_t> MakeInfo(int bitCount, DWORD compression,
                                   std::span<const std::uint8_t> trailing) {
    BITMAPINFOHEADER header{};
    header.biSize = kHeaderBytes;
    header.biWidth = 1;
    header.biHeight = 1;
    header.biPlanes = 1;
    header.biBitCount = static_cast<WORD>(bitCount);
    header.biCompression = compression;
    header.biClrUsed = static_cast<DWORD>(trailing.size() / sizeof(RGBQUAD));
    // The 12 mask bytes are no colour table, so the count goes back to 0.
    if (compression == BI_BITFIELDS) {
        header.biClrUsed = 0;
    }
    std::vector<std::uint8_t> info(kHeaderBytes + trailing.size());
    StoreHeader(info, header);
    std::copy(trailing.begin(), trailing.end(), info.begin() + kHeaderBytes);
    return info;
}

std::vector<std::uint8_t> PaletteInfo(int bitCount, std::span<const RGBQUAD> colours) {
    return MakeInfo(
        bitCount, BI_RGB,
        std::span(reinterpret_cast<const std::uint8_t*>(colours.data()), colours.size_bytes()));
}

// Entry i is grey level i, so an 8-bit index reads as its own brightness.
std::vector<RGBQUAD> GreyColours() {
    std::vector<RGBQUAD> greys(256);
    for (std::size_t i = 0; i < greys.size(); ++i) {
        const auto level = static_cast<BYTE>(i);
        greys[i] = RGBQUAD{level, level, level, 0};
    }
    return greys;
}

std::array<DWORD, 3> MasksOf(std::span<const std::uint8_t> info) {
    std::array<DWORD, 3> masks{};
    // Info too short for three DWORDs, as plain BI_RGB info with nothing after the header, gives
    // all-zero masks.
    if (info.size() >= kHeaderBytes + sizeof masks) {
        std::memcpy(masks.data(), info.data() + kHeaderBytes, sizeof masks);
    }
    return masks;
}

// Keeps a bitmap in a temporary device context for the length of one call.
class SelectedBitmap {
  public:
    // Raises when either the memory device context or the selection fails. selection_ is declared
    // after dc_, so it is destroyed first, while the device context still exists.
    explicit SelectedBitmap(const BitmapImage& image)
        : dc_(CreateCompatibleDC(nullptr)), selection_(dc_.get(), image.handle.get()) {
        if (!dc_ || !selection_.Selected()) {
            RaiseOutOfResources();
        }
    }
    HDC Dc() const { return dc_.get(); }

  private:
    UniqueDeviceContext dc_;
    BitmapSelection selection_;
};

}  // namespace

std::vector<std::uint8_t> InfoForFormat(TPixelFormat format) {
    switch (format) {
        // Device bitmaps are made with CreateCompatibleBitmap and need no info.
        case TPixelFormat::pfDevice:
            return {};
        case TPixelFormat::pf1bit:
            return PaletteInfo(1, gdi::DefaultColourTable(1));
        case TPixelFormat::pf4bit:
            return PaletteInfo(4, gdi::DefaultColourTable(4));
        case TPixelFormat::pf8bit:
            return PaletteInfo(8, GreyColours());
        // A plain 16-bit BI_RGB header means 5-5-5, so pf15bit carries no masks.
        case TPixelFormat::pf15bit:
            return MakeInfo(16, BI_RGB, {});
        case TPixelFormat::pf16bit: {
            const auto& masks = gdi::kMasks565;
            return MakeInfo(
                16, BI_BITFIELDS,
                std::span(reinterpret_cast<const std::uint8_t*>(masks.data()), sizeof masks));
        }
        case TPixelFormat::pf24bit:
            return MakeInfo(24, BI_RGB, {});
        case TPixelFormat::pf32bit:
            return MakeInfo(32, BI_RGB, {});
        // pfCustom leaves the switch for the throw below, as would any value outside the enum.
        case TPixelFormat::pfCustom:
            break;
    }
    throw Exception("Invalid pixel format");
}

TPixelFormat FormatOfInfo(std::span<const std::uint8_t> info) {
    const BITMAPINFOHEADER header = HeaderOf(info);
    const bool plain = header.biCompression == BI_RGB;
    const std::array<DWORD, 3> masks = MasksOf(info);
    // Depth decides the format; at 16 and 32 bits the masks decide between the fixed format and
    // pfCustom. A 16-bit BI_BITFIELDS info with 5-6-5 masks gives pf16bit; one with 5-5-5 masks
    // gives pf15bit, as plain BI_RGB does.
    switch (header.biBitCount) {
        case 1:
            return TPixelFormat::pf1bit;
        case 4:
            return TPixelFormat::pf4bit;
        case 8:
            return TPixelFormat::pf8bit;
        case 16:
            if (plain || masks == gdi::kMasks555) {
                return TPixelFormat::pf15bit;
            }
            if (masks == gdi::kMasks565) {
                return TPixelFormat::pf16bit;
            }
            return TPixelFormat::pfCustom;
        case 24:
            return TPixelFormat::pf24bit;
        case 32:
            if (plain || masks == gdi::kMasks888) {
                return TPixelFormat::pf32bit;
            }
            return TPixelFormat::pfCustom;
        default:
            return TPixelFormat::pfCustom;
    }
}

BitmapImage MakeImage(TPixelFormat format, std::vector<std::uint8_t> info, int width, int height) {
    if (width < 0 || height < 0) {
        throw Exception("Invalid bitmap size");
    }
    BitmapImage image;
    image.format = format;
    image.width = width;
    image.height = height;
    image.info = std::move(info);
    // A zero-sized image keeps its info but gets no handle and no bits, which HasPixels reports as
    // false.
    if (width == 0 || height == 0) {
        return image;
    }
    HBITMAP handle = nullptr;
    void* bits = nullptr;
    if (format == TPixelFormat::pfDevice) {
        // Compatible with the screen; such a bitmap has no pixel pointer, so bits stays null.
        handle = CreateCompatibleBitmap(nullptr, width, height);
    } else {
        // The sized header is written back into image.info, so HasLayout, PixelBytes and
        // RowAddress later read the section's true size and row order.
        StoreHeader(image.info, SizedHeader(image.info, width, height));
        // DIB_RGB_COLORS makes the table's entries RGBQUADs; bits receives the section's pixel
        // memory, which handle owns.
        handle = CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(image.info.data()),
                                  DIB_RGB_COLORS, &bits, nullptr, 0);
    }
    if (handle == nullptr) {
        RaiseOutOfResources();
    }
    image.handle.reset(handle);
    image.bits = static_cast<std::uint8_t*>(bits);
    return image;
}

bool HasLayout(const BitmapImage& image, TPixelFormat format, std::span<const std::uint8_t> info,
               int width, int height) {
    // A device bitmap has null bits and never matches; info shorter than a header can't be
    // compared.
    if (image.bits == nullptr || image.format != format || image.width != width ||
        image.height != height || image.info.size() != info.size() || info.size() < kHeaderBytes) {
        return false;
    }
    // MakeImage stored the header with width and height put in, so the same is done to info before
    // the byte comparison; the trailing table or masks must then match byte for byte.
    const BITMAPINFOHEADER wanted = SizedHeader(info, width, height);
    return std::memcmp(&wanted, image.info.data(), kHeaderBytes) == 0 &&
           std::equal(info.begin() + kHeaderBytes, info.end(), image.info.begin() + kHeaderBytes);
}

std::size_t PixelBytes(const BitmapImage& image) {
    if (image.info.size() < kHeaderBytes) {
        return 0;
    }
    // Rows are padded to 32 bits: width 10 at 24 bits is 240 bits, rounded up to 256 bits, 32
    // bytes, times height.
    const std::size_t bitsPerRow =
        static_cast<std::size_t>(image.width) * HeaderOf(image.info).biBitCount;
    return (bitsPerRow + 31) / 32 * 4 * static_cast<std::size_t>(image.height);
}

std::uint8_t* RowAddress(const BitmapImage& image, int y) {
    if (image.bits == nullptr) {
        return nullptr;
    }
    // The stride is PixelBytes divided back by the height.
    const std::size_t stride = PixelBytes(image) / static_cast<std::size_t>(image.height);
    const bool topDown = HeaderOf(image.info).biHeight < 0;
    // Bottom-up rows lie last row first: with height 100, y 0 is stored row 99.
    const int stored = topDown ? y : image.height - 1 - y;
    return image.bits + static_cast<std::size_t>(stored) * stride;
}

std::vector<RGBQUAD> ColoursOf(const BitmapImage& image) {
    if (image.info.empty()) {
        return {};
    }
    const BITMAPINFOHEADER header = HeaderOf(image.info);
    if (header.biBitCount > 8) {
        return {};
    }
    // biClrUsed 0 means the depth's full table, so 8 bits give 256 entries; above 8 bits there is
    // no table and the result is empty.
    const DWORD count = header.biClrUsed != 0 ? header.biClrUsed : DWORD{1} << header.biBitCount;
    std::vector<RGBQUAD> colours(count);
    std::memcpy(colours.data(), image.info.data() + kHeaderBytes, count * sizeof(RGBQUAD));
    return colours;
}

void FillWhite(const BitmapImage& image) {
    // An image without a handle is left as it is.
    if (!image.HasPixels()) {
        return;
    }
    const SelectedBitmap selected(image);
    if (!PatBlt(selected.Dc(), 0, 0, image.width, image.height, WHITENESS)) {
        // The pixels would keep what they held before.
        throw Exception("Cannot fill a bitmap: " + gdi::LastErrorText());
    }
}

void CopyPixels(const BitmapImage& from, const BitmapImage& to, int x, int y) {
    if (!from.HasPixels() || !to.HasPixels()) {
        return;
    }
    // Each bitmap goes into its own memory device context for the BitBlt, and GDI converts from's
    // pixels to to's format. Nothing happens when either has no handle.
    const SelectedBitmap source(from);
    const SelectedBitmap target(to);
    if (!BitBlt(target.Dc(), x, y, from.width, from.height, source.Dc(), 0, 0, SRCCOPY)) {
        // The target would keep what it held before: a frame of stale pixels.
        throw Exception("Cannot copy a bitmap: " + gdi::LastErrorText());
    }
}
