// A toolkit bitmap as a Qt image, for drawing it on screen.
#pragma once

#include <QImage>

class TBitmap;

// The bitmap's pixels at 32 bits per pixel: 24-bit and 8-bit ones read from
// the bitmap's own rows, others through its GDI handle; a null image for an
// empty bitmap.
QImage ImageOfBitmap(TBitmap& bitmap);
