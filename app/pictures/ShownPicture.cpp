/*
 * Makes a decoded picture ready to show on the calling thread, in plain per-pixel loops.
 * OverBackground flattens transparency: it composes the colour table of an indexed picture entry
 * by entry, and for any other picture it premultiplies first, then writes 24-bit pixels. Oriented
 * copies each pixel of an 8- or 24-bit picture to its place for an EXIF orientation.
 */
#include "ShownPicture.h"

#include <cstring>
#include <new>

#include "TiledConversion.h"

namespace {

// c over background's b by alpha a, c premultiplied: c + b (1 - a), rounded.
int Composed(int premultiplied, int background, int alpha) {
    // Adds the background's share, scaled by 255 - alpha and rounded to nearest. For example,
    // premultiplied 100, background 200 and alpha 128 give 100 + 25527 / 255 = 200. A
    // premultiplied channel is never above alpha, so the sum stays within 255.
    return premultiplied + (background * (255 - alpha) + 127) / 255;
}

// Gives an opaque colour, so a table entry composed here loses its transparency.
QRgb ComposedColour(QRgb colour, QRgb background) {
    const QRgb premultiplied = qPremultiply(colour);
    const int alpha = qAlpha(colour);
    return qRgb(Composed(qRed(premultiplied), qRed(background), alpha),
                Composed(qGreen(premultiplied), qGreen(background), alpha),
                Composed(qBlue(premultiplied), qBlue(background), alpha));
}

// These pixels are indices into the colour table, so composing the table alone changes every
// pixel.
bool IsIndexed(QImage::Format format) {
    return format == QImage::Format_Indexed8 || format == QImage::Format_Mono ||
           format == QImage::Format_MonoLSB;
}

}  // namespace

QImage OverBackground(QImage image, QRgb background) {
    if (!image.hasAlphaChannel()) {
        return image;
    }
    // The image is taken by value, so replacing its table leaves the caller's picture untouched,
    // and the indices stay as they are.
    if (IsIndexed(image.format())) {
        QList<QRgb> colours = image.colorTable();
        for (QRgb& colour : colours) {
            colour = ComposedColour(colour, background);
        }
        image.setColorTable(colours);
        return image;
    }
    // Premultiplied, a transparent pixel's colour is gone whatever it was.
    const QImage premultiplied = ConvertInTiles(image, QImage::Format_ARGB32_Premultiplied);
    // Format_BGR888 stores blue, green and red in that order, which is why the loop writes bytes
    // 0, 1 and 2 in that order.
    QImage composed(image.size(), QImage::Format_BGR888);
    if (composed.isNull()) {
        throw std::bad_alloc();
    }
    for (int y = 0; y < image.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(premultiplied.constScanLine(y));
        std::uint8_t* out = composed.scanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = in[x];
            const int alpha = qAlpha(pixel);
            out[3 * x + 0] =
                static_cast<std::uint8_t>(Composed(qBlue(pixel), qBlue(background), alpha));
            out[3 * x + 1] =
                static_cast<std::uint8_t>(Composed(qGreen(pixel), qGreen(background), alpha));
            out[3 * x + 2] =
                static_cast<std::uint8_t>(Composed(qRed(pixel), qRed(background), alpha));
        }
    }
    return composed;
}

QImage Oriented(const QImage& image, int orientation) {
    const int bytes = image.depth() / 8;
    // Depth 8 gives 1 byte a pixel and 24 gives 3. Depths 1 and 32 give 0 and 4, so those pictures
    // come back unturned.
    if (orientation < 2 || orientation > 8 || (bytes != 1 && bytes != 3)) {
        return image;
    }
    const int w = image.width();
    const int h = image.height();
    const bool quarter = orientation >= 5;
    QImage shown(quarter ? h : w, quarter ? w : h, image.format());
    if (shown.isNull()) {
        throw std::bad_alloc();
    }
    // Indexed pictures need their table to keep their colours. A 24-bit picture's table is empty.
    shown.setColorTable(image.colorTable());
    // Where shown pixel (x, y) lies in the stored picture.
    const auto source = [&](int x, int y) -> std::pair<int, int> {
        switch (orientation) {
            case 2:
                return {w - 1 - x, y};
            case 3:
                return {w - 1 - x, h - 1 - y};
            case 4:
                return {x, h - 1 - y};
            case 5:
                return {y, x};
            case 6:
                // For example, with w 4 and h 3, shown (0, 0) takes stored (0, 2), the bottom-left
                // pixel, so the picture is turned a quarter clockwise.
                return {y, h - 1 - x};
            case 7:
                return {w - 1 - y, h - 1 - x};
            default:  // 8
                return {w - 1 - y, x};
        }
    };
    for (int y = 0; y < shown.height(); ++y) {
        std::uint8_t* out = shown.scanLine(y);
        for (int x = 0; x < shown.width(); ++x) {
            const auto [sx, sy] = source(x, y);
            // qsizetype keeps the byte offset from overflowing int on wide rows.
            std::memcpy(out + qsizetype{x} * bytes, image.constScanLine(sy) + qsizetype{sx} * bytes,
                        static_cast<std::size_t>(bytes));
        }
    }
    return shown;
}
