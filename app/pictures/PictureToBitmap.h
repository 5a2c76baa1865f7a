// Handing a decoded picture to the toolkit's bitmap.
#pragma once

#include "DecodedPicture.h"
#include "platform/vcl/Graphics.h"

// Makes bitmap hold the picture, its rows copied once into the bitmap's own
// pixels (reused when the layout is the same as before). On the thread that
// owns bitmap (the GUI thread): the bitmap lives in the GDI layer.
void LoadIntoBitmap(const DecodedPicture& picture, TBitmap& bitmap);
