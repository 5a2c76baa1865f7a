// PNG pictures, decoded by libpng here rather than by Qt's reader: libpng
// turns every colour type and depth into 8 bits as it reads, so the only
// memory a picture takes is its 8-bit rows (Qt's reader decodes 16-bit
// pictures into 8 bytes a pixel first), and libpng's errors and warnings
// come here instead of going to standard error.
#pragma once

#include <QColor>

#include "DecodedPicture.h"

class PictureBytes;

// Palette pictures become 8 bits with their colour table, grey ones 8 bits
// with a grey table, all others 24 bits; a picture with alpha or a
// transparent colour becomes 24 bits composed over background, 16-bit
// samples are rounded to 8 bits, interlaced pictures put together. Raises
// PictureFault with libpng's reason when the data are damaged or end early.
DecodedPicture DecodePng(const PictureBytes& bytes, QRgb background);
