// The fixed colour tables used where a bitmap brings none of its own: what
// GetDIBits maps deep pixels onto when neither the bitmap nor the device
// context offers a palette.
#pragma once

#include <span>

#include "platform/gdi/Gdi.h"

namespace gdi {

// 2 entries (black, white) for 1 bit, the 16 standard VGA colours for 4 bits,
// and for 8 bits those 16, a 6 x 6 x 6 colour cube and 24 greys.
std::span<const RGBQUAD> DefaultColourTable(int bitCount);

}  // namespace gdi
