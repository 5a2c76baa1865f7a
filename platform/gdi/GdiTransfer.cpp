// Entry points that move pixels: reading a bitmap out as a DIB, copying
// between bitmaps and filling blocks.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "DefaultPalettes.h"
#include "Gdi.h"
#include "GdiError.h"
#include "GdiObjects.h"

namespace gdi {
namespace {

struct Block {
    std::int64_t x, y, width, height;
};

// The colours that an indexed read maps onto: the bitmap's own table when it
// fits, else the palette selected into the device context, else a fixed one.
std::span<const RGBQUAD> TargetColours(const BitmapObject& bitmap,
                                       const DeviceContextObject& context, int bitCount) {
    const std::size_t capacity = std::size_t{1} << bitCount;
    if (bitmap.layout.Indexed() && bitmap.colours.size() <= capacity) {
        return bitmap.colours;
    }
    if (const PaletteObject* palette = FindPalette(context.palette);
        palette != nullptr && context.palette != StockPalette()) {
        return std::span<const RGBQUAD>(palette->colours)
            .first(std::min(capacity, palette->colours.size()));
    }
    return DefaultColourTable(bitCount);
}

void WriteColourTable(BITMAPINFO& info, std::span<const RGBQUAD> colours, int bitCount) {
    auto* table = reinterpret_cast<std::uint8_t*>(&info) + info.bmiHeader.biSize;
    const std::size_t capacity = std::size_t{1} << bitCount;
    std::copy(colours.begin(), colours.end(), reinterpret_cast<RGBQUAD*>(table));
    std::memset(table + colours.size() * sizeof(RGBQUAD), 0,
                (capacity - colours.size()) * sizeof(RGBQUAD));
}

void CheckReadableHeader(const BITMAPINFOHEADER& header, const BitmapObject& bitmap) {
    const int bitCount = header.biBitCount;
    const bool depthServed =
        bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 24 || bitCount == 32;
    if (header.biSize < sizeof(BITMAPINFOHEADER) || header.biCompression != BI_RGB ||
        !depthServed) {
        throw GdiError("GetDIBits: the header asks for a format that is not served");
    }
    // Reads are 1:1: the header describes this bitmap, in either row order.
    if (header.biWidth != bitmap.width || header.biHeight == std::numeric_limits<LONG>::min() ||
        std::abs(header.biHeight) != bitmap.height) {
        throw GdiError("GetDIBits: the header's size differs from the bitmap's");
    }
}

// Whether bytes bytes from bits share any with the bitmap's pixels.
bool Overlaps(const BitmapObject& bitmap, const std::uint8_t* bits, std::size_t bytes) {
    const auto start = reinterpret_cast<std::uintptr_t>(bits);
    const auto pixels = reinterpret_cast<std::uintptr_t>(bitmap.pixels.get());
    return start < pixels + bitmap.StorageBytes() && pixels < start + bytes;
}

int ReadRows(const DeviceContextObject& context, const BitmapObject& bitmap, UINT startScan,
             UINT lines, std::uint8_t* bits, BITMAPINFO& info) {
    const BITMAPINFOHEADER& header = info.bmiHeader;
    CheckReadableHeader(header, bitmap);
    const auto height = static_cast<UINT>(bitmap.height);
    if (startScan >= height || lines == 0) {
        throw GdiError("GetDIBits: no line to copy from the first one asked for");
    }
    const UINT count = std::min(lines, height - startScan);
    const int bitCount = header.biBitCount;
    RowFormat target{PlainLayout(bitCount), {}};
    if (target.layout.Indexed()) {
        target.colours = TargetColours(bitmap, context, bitCount);
        WriteColourTable(info, target.colours, bitCount);
    }
    const auto width = static_cast<std::size_t>(bitmap.width);
    const std::size_t stride = PaddedRowBytes(width, bitCount);
    // Padding and unused low bits come out zero, so equal pictures give
    // equal buffers. Whole-byte pixels are written in full by the
    // conversion: only the padding behind them needs clearing.
    const std::size_t cleared = bitCount >= 8 ? width * static_cast<std::size_t>(bitCount / 8) : 0;
    const RowConverter converter(bitmap.Format(), target);
    // Scan lines count in the order the rows are stored in the buffer.
    const bool bottomUp = header.biHeight > 0;
    // A DIB section read into its own pixels, in its own layout and row
    // order, already holds what the read would write there: only the
    // padding is cleared. Any other read into them would overwrite rows
    // before they are read.
    const bool inPlace = bits == bitmap.pixels.get() + std::size_t{startScan} * stride &&
                         converter.CopiesUnchanged() && bitCount >= 8 && stride == bitmap.stride &&
                         bottomUp != bitmap.topDown;
    if (!inPlace && Overlaps(bitmap, bits, std::size_t{count} * stride)) {
        throw GdiError("GetDIBits: the buffer overlaps the bitmap's pixels in another layout");
    }
    for (UINT line = 0; line < count; ++line) {
        const UINT scan = startScan + line;
        const int row = static_cast<int>(bottomUp ? height - 1 - scan : scan);
        std::uint8_t* out = bits + static_cast<std::size_t>(line) * stride;
        std::memset(out + cleared, 0, stride - cleared);
        if (!inPlace) {
            converter.Convert(bitmap.RowFromTop(row), 0, out, 0, bitmap.width);
        }
    }
    return static_cast<int>(count);
}

// Every new device context shares the stock bitmap: drawing into it would
// reach all of them.
void RefuseStockTarget(const BitmapObject& bitmap) {
    if (bitmap.stock) {
        throw GdiError("the default bitmap is read-only");
    }
}

// Cuts block so that it lies inside a width x height bitmap; moves other
// along with its left and top edges.
void Clip(Block& block, Block& other, int width, int height) {
    if (block.x < 0) {
        other.x -= block.x;
        block.width += block.x;
        block.x = 0;
    }
    if (block.y < 0) {
        other.y -= block.y;
        block.height += block.y;
        block.y = 0;
    }
    block.width = std::min(block.width, width - block.x);
    block.height = std::min(block.height, height - block.y);
    other.width = block.width;
    other.height = block.height;
}

void CopyBlock(const BitmapObject& from, Block source, BitmapObject& to, Block target) {
    RefuseStockTarget(to);
    Clip(source, target, from.width, from.height);
    Clip(target, source, to.width, to.height);
    if (target.width <= 0 || target.height <= 0) {
        return;
    }
    // Copying within one bitmap reads from a snapshot, so overlapping blocks
    // see the picture as it was before the copy.
    std::vector<std::uint8_t> snapshot;
    const std::uint8_t* fromPixels = from.pixels.get();
    if (&from == &to) {
        snapshot.assign(fromPixels, fromPixels + from.StorageBytes());
        fromPixels = snapshot.data();
    }
    const RowConverter converter(from.Format(), to.Format());
    for (std::int64_t line = 0; line < target.height; ++line) {
        const std::uint8_t* fromRow =
            fromPixels + from.RowOffset(static_cast<int>(source.y + line));
        converter.Convert(fromRow, static_cast<int>(source.x),
                          to.RowFromTop(static_cast<int>(target.y + line)),
                          static_cast<int>(target.x), static_cast<int>(target.width));
    }
}

}  // namespace
}  // namespace gdi

using namespace gdi;

int GetDIBits(HDC dc, HBITMAP bitmap, UINT startScan, UINT lines, void* bits, BITMAPINFO* info,
              UINT usage) {
    try {
        if (bits == nullptr || info == nullptr) {
            throw GdiError("GetDIBits: no pixel buffer or header");
        }
        if (usage != DIB_RGB_COLORS) {
            throw GdiError("GetDIBits: only DIB_RGB_COLORS is served");
        }
        const DeviceContextObject& context = DeviceContextOf(dc);
        const BitmapObject& source = BitmapOf(bitmap);
        if (source.selectedInto != nullptr) {
            throw GdiError("GetDIBits: the bitmap is selected into a device context");
        }
        return ReadRows(context, source, startScan, lines, static_cast<std::uint8_t*>(bits), *info);
    } catch (const std::exception& error) {
        return Failed(0, error.what());
    }
}

BOOL BitBlt(HDC destination, int x, int y, int width, int height, HDC source, int sourceX,
            int sourceY, DWORD rop) {
    try {
        RefuseIfAsked();
        if (rop != SRCCOPY || width < 0 || height < 0) {
            throw GdiError("BitBlt: only SRCCOPY over a block of positive size is served");
        }
        BitmapObject& to = BitmapOf(DeviceContextOf(destination).bitmap);
        const BitmapObject& from = BitmapOf(DeviceContextOf(source).bitmap);
        CopyBlock(from, Block{sourceX, sourceY, width, height}, to, Block{x, y, width, height});
        return TRUE;
    } catch (const std::exception& error) {
        return Failed(FALSE, error.what());
    }
}

BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop) {
    try {
        RefuseIfAsked();
        if ((rop != WHITENESS && rop != BLACKNESS) || width < 0 || height < 0) {
            throw GdiError("PatBlt: only WHITENESS and BLACKNESS over a block of positive size");
        }
        BitmapObject& bitmap = BitmapOf(DeviceContextOf(dc).bitmap);
        RefuseStockTarget(bitmap);
        Block block{x, y, width, height};
        Block unused = block;
        Clip(block, unused, bitmap.width, bitmap.height);
        const Colour colour = rop == WHITENESS ? 0xFFFFFF : 0x000000;
        for (std::int64_t line = 0; line < block.height; ++line) {
            FillRow(bitmap.Format(), bitmap.RowFromTop(static_cast<int>(block.y + line)),
                    static_cast<int>(block.x), static_cast<int>(block.width), colour);
        }
        return TRUE;
    } catch (const std::exception& error) {
        return Failed(FALSE, error.what());
    }
}
