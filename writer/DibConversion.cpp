#include "DibConversion.h"

#include <cstring>
#include <string>

#include "CheckedArithmetic.h"
#include "platform/vcl/Exceptions.h"
#include "platform/vcl/Graphics.h"

namespace {

constexpr std::uint32_t kHeaderBytes = sizeof(BITMAPINFOHEADER);

// A GetObject result of at least this many bytes carries the DIB header: the
// 24-byte BITMAP and the 40-byte header behind it.
constexpr int kCopiedHeaderThreshold = 64;

WORD BitCountFor(std::uint8_t pixelFormat) {
    switch (static_cast<TPixelFormat>(pixelFormat)) {
        case TPixelFormat::pf1bit:
            return 1;
        case TPixelFormat::pf4bit:
            return 4;
        case TPixelFormat::pf8bit:
            return 8;
        case TPixelFormat::pf24bit:
            return 24;
        default:
            // The misspelling is the text this module has always carried.
            throw Exception("Invalid pixel foramt");
    }
}

// Starts header from what GetObject reports: the bitmap's own DIB header
// when it has one (copied path), else one built from its plain dimensions.
void StartHeader(HBITMAP bitmap, BITMAPINFOHEADER& header) {
    DIBSECTION section{};
    section.dsBmih.biSize = 0;
    const int reported = GetObject(bitmap, sizeof section, &section);
    if (reported == 0) {
        throw Exception("Invalid bitmap");
    }
    if (reported >= kCopiedHeaderThreshold && section.dsBmih.biSize >= kHeaderBytes) {
        header = section.dsBmih;
        return;
    }
    header = BITMAPINFOHEADER{};
    header.biSize = kHeaderBytes;
    header.biWidth = section.dsBm.bmWidth;
    header.biHeight = section.dsBm.bmHeight;
}

// A memory device context for one read. Whatever happens during the read,
// the context gets its previous palette back and is deleted.
class ReadContext {
  public:
    ReadContext() : dc_(CreateCompatibleDC(nullptr)) {}
    ~ReadContext() {
        if (previousPalette_ != nullptr) {
            SelectPalette(dc_, previousPalette_, FALSE);
        }
        DeleteDC(dc_);
    }
    ReadContext(const ReadContext&) = delete;
    ReadContext& operator=(const ReadContext&) = delete;

    // Selects palette as a foreground palette and realises it.
    void UsePalette(HPALETTE palette) {
        previousPalette_ = SelectPalette(dc_, palette, FALSE);
        RealizePalette(dc_);
    }
    HDC Dc() const { return dc_; }

  private:
    HDC dc_;
    HPALETTE previousPalette_ = nullptr;
};

}  // namespace

void CompleteBitmapHeader(BITMAPINFOHEADER& header, std::uint8_t pixelFormat) {
    header.biBitCount = BitCountFor(pixelFormat);
    header.biPlanes = 1;
    header.biCompression = BI_RGB;
    const std::uint32_t width = checked::ToUnsigned(header.biWidth);
    const std::uint32_t rowBytes = AlignedRowBytes(width, header.biBitCount, 32);
    const std::uint32_t lines = checked::ToUnsigned(checked::Abs(header.biHeight));
    header.biSizeImage = checked::Multiply(rowBytes, lines);
}

void FillBitmapHeader(HBITMAP bitmap, BITMAPINFOHEADER& header, std::uint8_t pixelFormat) {
    LastHeaderFailure().clear();
    try {
        StartHeader(bitmap, header);
        CompleteBitmapHeader(header, pixelFormat);
    } catch (const std::exception& error) {
        // By contract nothing leaves: the header keeps what was written
        // before the failure, and callers go on with it. The reason stays
        // for whoever reports the failure that follows.
        LastHeaderFailure() = error.what();
    }
}

std::string& LastHeaderFailure() {
    thread_local std::string reason;
    return reason;
}

std::uint32_t AlignedRowBytes(std::uint32_t pixels, std::uint32_t bits, std::uint32_t alignment) {
    const std::uint32_t mask = checked::Subtract(alignment, 1);
    const std::uint32_t rowBits = checked::Multiply(pixels, bits);
    const std::uint32_t raised = checked::Add(rowBits, mask);
    return (raised & ~mask) >> 3;
}

void GetDibBufferSizes(HBITMAP bitmap, std::int32_t& headerSize, std::int32_t& imageSize,
                       std::uint8_t pixelFormat) {
    // Zeroed so that a handle FillBitmapHeader cannot read gives fixed sizes
    // (44 and 0) rather than whatever was on the stack.
    BITMAPINFOHEADER header{};
    FillBitmapHeader(bitmap, header, pixelFormat);
    std::uint32_t bytes = kHeaderBytes;
    if (header.biBitCount <= 8) {
        // The colour table is sized for every index the depth can hold.
        bytes = checked::Add(
            bytes, checked::Multiply(std::uint32_t{sizeof(RGBQUAD)}, 1u << header.biBitCount));
    } else if ((header.biCompression & 3) != 0) {
        bytes = checked::Add(bytes, std::uint32_t{3 * sizeof(DWORD)});  // colour masks
    }
    headerSize = checked::ToSigned(bytes);
    imageSize = checked::ToSigned(header.biSizeImage);
}

bool ReadDibBits(HBITMAP bitmap, HPALETTE palette, void* header, void* bits,
                 std::uint8_t pixelFormat) {
    auto& dibHeader = *static_cast<BITMAPINFOHEADER*>(header);
    FillBitmapHeader(bitmap, dibHeader, pixelFormat);
    ReadContext context;
    if (palette != nullptr) {
        context.UsePalette(palette);
    }
    const std::uint32_t lines = checked::ToUnsigned(checked::Abs(dibHeader.biHeight));
    return GetDIBits(context.Dc(), bitmap, 0, lines, bits, static_cast<BITMAPINFO*>(header),
                     DIB_RGB_COLORS) != 0;
}
