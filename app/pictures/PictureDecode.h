// Decoding a picture once, into plain memory: usable from any thread, since
// it touches neither the GDI layer nor a toolkit bitmap.
#pragma once

#include "DecodedPicture.h"

#include <QColor>

struct PictureFile;

// What a decode does beyond reading the pixels.
struct DecodeOptions {
    // Turned and mirrored as its EXIF orientation says it is shown.
    bool autoRotate = true;
    // Under transparent pixels: each pixel composed over it by its alpha.
    QRgb background = qRgb(255, 255, 255);
};

// The picture checked again (the file may have changed since CheckPicture)
// and decoded. BMP files keep their depth, colour table and row order, and
// are read here, never by Qt; other formats become 8 bits with their colour
// table (indexed and grey pictures) or 24 bits (all others; transparency is
// dropped), top row first. Qt's readers decode into zero-filled pixels, so
// that nothing but the picture can reach a frame. Raises PictureError naming
// the picture when it is cut short or damaged, over the size limit, or too
// large for the memory there is.
DecodedPicture DecodePicture(const PictureFile& picture, const DecodeOptions& options = {});

// A Qt image as a decoded picture, as DecodePicture makes them: 8 bits with
// the colour table for grey and indexed images, 24 bits for all others.
DecodedPicture DibOfImage(QImage image);
