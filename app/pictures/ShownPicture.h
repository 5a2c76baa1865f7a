// A decoded image made into what a viewer shows: its transparency composed
// over a background, and turned and mirrored as its EXIF orientation says.
// Both on the calling thread, in plain loops: Qt's painter and its
// conversions of large images wait for Qt's thread pool (TiledConversion.h).
#pragma once

#include <QColor>
#include <QImage>

// image without an alpha channel: each pixel composed over background by
// its alpha, as image editors and browsers show it (on the stored values,
// from premultiplied colours, so that a colour under a transparent pixel
// never shows). Indexed images keep their colour table, composed entry by
// entry; others become Format_BGR888. An image without alpha comes back as
// it is.
QImage OverBackground(QImage image, QRgb background);

// image (8 or 24 bits a pixel) as orientation (1 to 8, EXIF's numbers)
// says it is shown: 2 to 4 mirror or turn it by a half, 5 to 8 turn it by a
// quarter (width and height swapped), 5 and 7 mirrored too. Other depths,
// and orientation 1, come back as they are.
QImage Oriented(const QImage& image, int orientation);
