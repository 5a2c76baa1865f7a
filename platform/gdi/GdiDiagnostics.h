// Test-only views into the bitmap layer: how many objects and device contexts
// are alive, what a device context holds, and a trace of the palette and
// device-context calls, so that a test can prove that code selected, realised
// and restored a palette and deleted its device context; and refused pixel
// transfers, for the tests of what callers make of a refusal.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/gdi/Gdi.h"

namespace gdi::diagnostics {

// Bitmaps and palettes that DeleteObject has not deleted yet (stock objects
// not counted), and device contexts not yet deleted.
std::size_t LiveBitmapCount();
std::size_t LivePaletteCount();
std::size_t LiveDeviceContextCount();

// What dc holds now; nullptr for a handle that is no live device context.
HBITMAP SelectedBitmap(HDC dc);
HPALETTE SelectedPalette(HDC dc);
// The palette every new device context starts with.
HPALETTE DefaultPalette();

enum class GdiCall { CreateCompatibleDC, SelectPalette, RealizePalette, DeleteDC };

struct TracedCall {
    GdiCall call;
    HDC dc;
    HGDIOBJ object;  // the palette selected or realised; nullptr for the other calls

    bool operator==(const TracedCall&) const = default;
};

// Recording runs from StartTrace until StopTrace; StartTrace forgets what an
// earlier recording held. Only successful calls are recorded.
void StartTrace();
std::vector<TracedCall> StopTrace();

// The next count calls of BitBlt and PatBlt fail, with reason as the
// layer's last error, and change no pixel; 0 ends it.
void RefuseNextTransfers(int count, std::string reason);

}  // namespace gdi::diagnostics
