/*
 * Fits a decoded picture into a frame of a given size. FittedRect decides where the picture lands.
 * FitToFrame and FitFirstToFrame hand the picture back untouched when it already matches.
 * Otherwise Placed fills a 24-bit frame with the surround colour, turns the picture into a Qt
 * image through ImageOf, resamples it to the rectangle's size, copies the part inside the frame,
 * and makes a DIB of the result again with DibOfImage.
 */
#include "FrameFit.h"

#include <QImage>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

#include "PictureDecode.h"
#include "Resample.h"
#include "TiledConversion.h"

namespace {

// The picture as a Qt image: its DIB behind a BMP file header, for Qt's BMP
// reader, which takes every depth and row order a decoded picture has.
QImage ImageOf(const DecodedPicture& picture) {
    const std::span<const std::uint8_t> info = picture.Info();
    const std::span<const std::uint8_t> rows = picture.Rows();
    // A 14-byte BMP file header goes in front of the DIB: the two magic bytes, the whole file's
    // size at offset 2, four reserved zero bytes at 6 and, at 10, where the rows start, right
    // after the info block.
    const std::size_t headerBytes = 14;
    QByteArray file(static_cast<qsizetype>(headerBytes + info.size() + rows.size()),
                    Qt::Uninitialized);
    // Writes value's low four bytes, least significant first, as BMP stores its numbers.
    const auto putU32 = [&](std::size_t at, std::uint64_t value) {
        for (int i = 0; i < 4; ++i) {
            file[static_cast<qsizetype>(at) + i] = static_cast<char>(value >> (8 * i));
        }
    };
    file[0] = 'B';
    file[1] = 'M';
    putU32(2, static_cast<std::uint64_t>(file.size()));
    putU32(6, 0);
    putU32(10, headerBytes + info.size());
    std::memcpy(file.data() + headerBytes, info.data(), info.size());
    std::memcpy(file.data() + headerBytes + info.size(), rows.data(), rows.size());
    QImage image = QImage::fromData(file, "BMP");
    if (image.isNull()) {
        throw std::bad_alloc();
    }
    return image;
}

}  // namespace

QRect FittedRect(QSize picture, QSize frame, FrameFit fit) {
    switch (fit) {
        case FrameFit::Crop:
            return {QPoint(0, 0), picture};
        case FrameFit::Pad:
            return {QPoint((frame.width() - picture.width()) / 2,
                           (frame.height() - picture.height()) / 2),
                    picture};
        case FrameFit::Scale:
            break;
    }
    // The side that meets the frame's first decides; the other is rounded.
    const bool widthBounds = std::int64_t{frame.width()} * picture.height() <=
                             std::int64_t{frame.height()} * picture.width();
    // Cross-multiplying compares the two aspects without dividing. A 400 x 300 picture in a 200 x
    // 200 frame gives 60000 <= 80000, so the width bounds, the height is round(300 * 200 / 400) =
    // 150, and the rectangle sits at (0, 25). std::max keeps a very thin side at one pixel.
    const QSize scaled =
        widthBounds
            ? QSize(frame.width(),
                    std::max(1, static_cast<int>(std::lround(double(picture.height()) *
                                                             frame.width() / picture.width()))))
            : QSize(std::max(1, static_cast<int>(std::lround(double(picture.width()) *
                                                             frame.height() / picture.height()))),
                    frame.height());
    return {QPoint((frame.width() - scaled.width()) / 2, (frame.height() - scaled.height()) / 2),
            scaled};
}

namespace {

// The picture at place, in frame's coordinates, on surround.
DecodedPicture Placed(const DecodedPicture& picture, QRect place, QSize frame, QRgb surround) {
    QImage fitted(frame, QImage::Format_RGB888);
    if (fitted.isNull()) {
        throw std::bad_alloc();
    }
    fitted.fill(QColor(surround));
    // Rows copied into place, not painted: Qt's painter converts through its
    // thread pool (see TiledConversion.h).
    QImage image = ConvertInTiles(ImageOf(picture), QImage::Format_RGB888);
    if (place.size() != image.size()) {
        image = Resample(image, place.size(), FrameScaleFilter());
    }
    // Only the part inside the frame is copied, since Crop and Pad rectangles may reach past its
    // edges. A place whose left is -50 starts each source row 50 pixels, or 150 bytes, in.
    const QRect shown = place.intersected(fitted.rect());
    for (int y = shown.top(); y <= shown.bottom(); ++y) {
        std::memcpy(
            fitted.scanLine(y) + qsizetype{shown.left()} * 3,
            image.constScanLine(y - place.top()) + qsizetype{shown.left() - place.left()} * 3,
            static_cast<std::size_t>(shown.width()) * 3);
    }
    return DibOfImage(std::move(fitted));
}

}  // namespace

DecodedPicture FitToFrame(DecodedPicture picture, QSize frame, FrameFit fit, QRgb surround) {
    const QSize size(picture.Width(), picture.Height());
    if (fit == FrameFit::Crop || size == frame) {
        return picture;
    }
    return Placed(picture, FittedRect(size, frame, fit), frame, surround);
}

DecodedPicture FitFirstToFrame(DecodedPicture picture, QSize frame, FrameFit fit, QRgb surround) {
    const QSize size(picture.Width(), picture.Height());
    if (size == frame) {
        return picture;
    }
    return Placed(picture, FittedRect(size, frame, fit), frame, surround);
}
