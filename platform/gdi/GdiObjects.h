// The objects behind the bitmap layer's handles and the table that hands the
// handles out. A handle is a number from a counter that never repeats, so a
// deleted object's handle is refused rather than reaching a newer object.
// The layer serves the GUI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "GdiDiagnostics.h"
#include "PixelLayout.h"
#include "platform/gdi/Gdi.h"

namespace gdi {

struct FreeMemory {
    void operator()(std::uint8_t* memory) const noexcept { std::free(memory); }
};
// Zeroed pixel memory from calloc: large pictures cost address space, not
// touched pages, until they are drawn into.
using PixelMemory = std::unique_ptr<std::uint8_t, FreeMemory>;

enum class BitmapKind { DibSection, DeviceDependent };

struct BitmapObject {
    BitmapKind kind = BitmapKind::DeviceDependent;
    int width = 0;
    int height = 0;        // always positive; topDown tells the row order
    bool topDown = false;  // first stored row is the top row
    PixelLayout layout;
    std::vector<RGBQUAD> colours;  // indexed layouts
    BITMAPINFOHEADER header{};     // DIB sections: what GetObject reports
    std::size_t stride = 0;
    PixelMemory pixels;
    HDC selectedInto = nullptr;
    bool stock = false;

    RowFormat Format() const { return RowFormat{layout, colours}; }
    // Offset and address of row y counted from the top of the picture.
    std::size_t RowOffset(int y) const {
        return static_cast<std::size_t>(topDown ? y : height - 1 - y) * stride;
    }
    std::uint8_t* RowFromTop(int y) const { return pixels.get() + RowOffset(y); }
    std::size_t StorageBytes() const { return stride * static_cast<std::size_t>(height); }
};

struct PaletteObject {
    std::vector<RGBQUAD> colours;
    int selections = 0;  // device contexts that hold it
    bool stock = false;
};

struct DeviceContextObject {
    HBITMAP bitmap = nullptr;
    HPALETTE palette = nullptr;
};

// Allocates zeroed pixel storage for a width x height picture of bitCount
// bits; refuses pictures whose storage would not fit a signed 32-bit size.
BitmapObject MakeBitmapStorage(BitmapKind kind, int width, int height, PixelLayout layout);

HGDIOBJ AddBitmap(BitmapObject bitmap);
HPALETTE AddPalette(PaletteObject palette);
HDC AddDeviceContext();

// nullptr when the handle names no live object of that kind.
BitmapObject* FindBitmap(HGDIOBJ handle);
PaletteObject* FindPalette(HGDIOBJ handle);
DeviceContextObject* FindDeviceContext(HDC handle);

// Like the Find functions, but raise GdiError.
BitmapObject& BitmapOf(HGDIOBJ handle);
DeviceContextObject& DeviceContextOf(HDC handle);

// Removes a live, non-stock object; false when there is none.
bool RemoveObject(HGDIOBJ handle);
bool RemoveDeviceContext(HDC handle);

// What every new device context starts with: a 1 x 1 monochrome bitmap and
// the default palette. Never deleted; may be selected into any number of
// device contexts.
HBITMAP StockBitmap();
HPALETTE StockPalette();

void Trace(diagnostics::GdiCall call, HDC dc, HGDIOBJ object);

// Raises GdiError when a test asked for this pixel transfer to be refused
// (diagnostics::RefuseNextTransfers).
void RefuseIfAsked();

// Keeps reason as the text LastErrorText() returns.
void RecordFailure(std::string reason);

// An entry point's failure: its reason recorded, failure returned.
template <typename Result>
Result Failed(Result failure, std::string reason) {
    RecordFailure(std::move(reason));
    return failure;
}

}  // namespace gdi
