// A toolkit bitmap as a Qt image, for drawing it on screen.
#pragma once

#include <QImage>

class TBitmap;

// The bitmap's pixels, read through its GDI handle at 32 bits per pixel; a
// null image for an empty bitmap.
QImage ImageOfBitmap(TBitmap& bitmap);
