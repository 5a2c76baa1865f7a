// Owning wrappers for the bitmap layer's handles, for code that keeps a
// bitmap, palette or device context for a while.
#pragma once

#include <memory>
#include <type_traits>

#include "platform/gdi/Gdi.h"

struct GdiObjectDeleter {
    void operator()(HGDIOBJ object) const noexcept { DeleteObject(object); }
};
struct DeviceContextDeleter {
    void operator()(HDC dc) const noexcept { DeleteDC(dc); }
};

using UniqueGdiObject = std::unique_ptr<std::remove_pointer_t<HGDIOBJ>, GdiObjectDeleter>;
using UniqueDeviceContext = std::unique_ptr<std::remove_pointer_t<HDC>, DeviceContextDeleter>;

// Keeps a bitmap selected into a device context for one scope and selects
// the context's previous bitmap again at its end, so that the bitmap can be
// read or deleted afterwards.
class BitmapSelection {
  public:
    BitmapSelection(HDC dc, HBITMAP bitmap) : dc_(dc), previous_(SelectObject(dc, bitmap)) {}
    ~BitmapSelection() {
        if (previous_ != nullptr) {
            SelectObject(dc_, previous_);
        }
    }
    BitmapSelection(const BitmapSelection&) = delete;
    BitmapSelection& operator=(const BitmapSelection&) = delete;

    // Whether the bitmap went in.
    bool Selected() const { return previous_ != nullptr; }

  private:
    HDC dc_;
    HGDIOBJ previous_;
};
