// Entry points for memory device contexts: making and deleting them and
// selecting bitmaps and palettes into them.
#include "Gdi.h"
#include "GdiError.h"
#include "GdiObjects.h"

using namespace gdi;
using gdi::diagnostics::GdiCall;

// A null dc is accepted. Any other handle must name a live device context, or DeviceContextOf
// throws and the catch returns null with the reason recorded. The new context starts out holding
// the stock bitmap and the stock palette.
HDC CreateCompatibleDC(HDC dc) {
    try {
        if (dc != nullptr) {
            DeviceContextOf(dc);
        }
        const HDC created = AddDeviceContext();
        Trace(GdiCall::CreateCompatibleDC, created, nullptr);
        return created;
    } catch (const std::exception& error) {
        return Failed<HDC>(nullptr, error.what());
    }
}

BOOL DeleteDC(HDC dc) {
    DeviceContextObject* context = FindDeviceContext(dc);
    if (context == nullptr) {
        return Failed(FALSE, "DeleteDC: not a device context");
    }
    // What the context held is free again for other contexts and for
    // DeleteObject.
    if (BitmapObject* bitmap = FindBitmap(context->bitmap); bitmap != nullptr && !bitmap->stock) {
        bitmap->selectedInto = nullptr;
    }
    if (PaletteObject* palette = FindPalette(context->palette); palette != nullptr) {
        --palette->selections;
    }
    RemoveDeviceContext(dc);
    Trace(GdiCall::DeleteDC, dc, nullptr);
    return TRUE;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    DeviceContextObject* context = FindDeviceContext(dc);
    BitmapObject* bitmap = FindBitmap(object);
    // FindBitmap matches bitmaps only, so a palette handle fails here too. Palettes go through
    // SelectPalette.
    if (context == nullptr || bitmap == nullptr) {
        return Failed<HGDIOBJ>(nullptr, "SelectObject: not a device context and a bitmap");
    }
    const HBITMAP previous = context->bitmap;
    // Reselecting the bitmap this context already holds has to return early. Its selectedInto is
    // this dc, so the check below would refuse it as held elsewhere.
    if (previous == object) {
        return previous;
    }
    // A bitmap lives in one device context at a time.
    if (!bitmap->stock && bitmap->selectedInto != nullptr) {
        return Failed<HGDIOBJ>(nullptr,
                               "SelectObject: the bitmap is selected into another device context");
    }
    // The old bitmap is released before the new one is marked, so once swapped out it can be read
    // with GetDIBits or deleted. Stock bitmaps never record a context, which is how many contexts
    // share one.
    if (BitmapObject* old = FindBitmap(previous); old != nullptr && !old->stock) {
        old->selectedInto = nullptr;
    }
    if (!bitmap->stock) {
        bitmap->selectedInto = dc;
    }
    context->bitmap = object;
    // The previous bitmap is returned so that the caller can select it again, as BitmapSelection
    // does.
    return previous;
}

HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL) {
    DeviceContextObject* context = FindDeviceContext(dc);
    PaletteObject* selected = FindPalette(palette);
    if (context == nullptr || selected == nullptr) {
        return Failed<HPALETTE>(nullptr, "SelectPalette: not a device context and a palette");
    }
    // The third argument is not used. Selecting the palette already held lowers and then raises
    // its own count, leaving it as it was.
    const HPALETTE previous = context->palette;
    if (PaletteObject* old = FindPalette(previous); old != nullptr) {
        --old->selections;
    }
    ++selected->selections;
    context->palette = palette;
    Trace(GdiCall::SelectPalette, dc, palette);
    return previous;
}

UINT RealizePalette(HDC dc) {
    const DeviceContextObject* context = FindDeviceContext(dc);
    if (context == nullptr) {
        return Failed<UINT>(GDI_ERROR, "RealizePalette: not a device context");
    }
    // A memory device context has no hardware palette to load; the entries
    // count as mapped.
    const PaletteObject* palette = FindPalette(context->palette);
    Trace(GdiCall::RealizePalette, dc, context->palette);
    // The result is the selected palette's entry count, or 0 when the handle the context holds
    // names no live palette.
    return palette == nullptr ? 0 : static_cast<UINT>(palette->colours.size());
}
