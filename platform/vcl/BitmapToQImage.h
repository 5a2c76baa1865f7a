// A toolkit bitmap as a Qt image, for drawing it on screen.
#pragma once

#include <QImage>

class TBitmap;

// The bitmap's pixels at 32 bits per pixel: 24-bit and 8-bit ones read from
// the bitmap's own rows, others through its GDI handle; a null image for an
// empty bitmap.
QImage ImageOfBitmap(TBitmap& bitmap);

// The bitmap's picture reduced to size, each pixel the mean of four samples
// spread over the block of pixels it stands for: a preview of a large
// picture at the cost of its size, not the picture's. For 24-bit bitmaps
// and 8-bit ones with a full colour table; otherwise the whole picture as
// ImageOfBitmap gives it.
QImage ReducedImageOfBitmap(TBitmap& bitmap, QSize size);
