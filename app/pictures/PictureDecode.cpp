#include "PictureDecode.h"

#include <sys/mman.h>

#include <QIODevice>
#include <QImageReader>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "BmpPicture.h"
#include "DecoderWarnings.h"
#include "DibInfo.h"
#include "PictureBytes.h"
#include "PictureFormats.h"
#include "PngDecode.h"
#include "ShownPicture.h"
#include "TgaPicture.h"
#include "TiledConversion.h"
#include "platform/gdi/Gdi.h"

namespace {

// Qt refuses to allocate more than this for one picture: the most a decode
// may take (the largest picture at 4 bytes a pixel), instead of Qt's default
// of 128 MB, which refuses large photographs. The readers of the formats
// walked here decode into images made beforehand, held to the same bound
// by the check and by ZeroImage; a format that says its size only while it
// is decoded (MNG, ICNS) allocates what its data claim, up to this limit.
constexpr int kAllocationLimitMegabytes = static_cast<int>(kLargestDecodeBytes >> 20);

// The pixels the reader will fill, zero, when it tells their size and
// format beforehand: Qt's readers decode into an image of the size and
// format they want when they are handed one, so rows a reader leaves out
// stay zero instead of holding whatever the memory held. The memory comes
// zero from calloc, untouched until the reader writes it.
QImage ZeroImage(QImageReader& reader) {
    const QSize size = reader.size();
    if (size.isValid()) {
        CheckSize(size.width(), size.height());
    }
    const QImage::Format format = reader.imageFormat();
    if (!size.isValid() || format == QImage::Format_Invalid) {
        return {};
    }
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    CheckDecodeBytes(size.width(), size.height(), depth);  // the file may have changed
    const qsizetype rowBytes = (qsizetype{size.width()} * depth + 31) / 32 * 4;  // as QImage pads
    void* pixels = std::calloc(static_cast<std::size_t>(rowBytes) * size.height(), 1);
    if (pixels == nullptr) {
        throw std::bad_alloc();
    }
    return QImage(static_cast<uchar*>(pixels), size.width(), size.height(), rowBytes, format,
                  std::free, pixels);
}

std::vector<RGBQUAD> ColoursOf(const QImage& image) {
    if (image.format() == QImage::Format_Grayscale8) {
        return GreyLevels();
    }
    std::vector<RGBQUAD> colours;
    for (const QRgb colour : image.colorTable()) {
        colours.push_back(RGBQUAD{static_cast<BYTE>(qBlue(colour)),
                                  static_cast<BYTE>(qGreen(colour)),
                                  static_cast<BYTE>(qRed(colour)), 0});
    }
    return colours;
}

// The image in the formats a frame's picture has: grey stays grey, indexed
// pictures keep their colour table, the others become 24 bits.
QImage FrameImage(QImage image) {
    switch (image.format()) {
        case QImage::Format_Grayscale8:
            break;
        case QImage::Format_Indexed8:
        case QImage::Format_Mono:
        case QImage::Format_MonoLSB:
            image = ConvertInTiles(
                image, image.colorCount() > 0 ? QImage::Format_Indexed8 : QImage::Format_BGR888);
            break;
        default:
            image = ConvertInTiles(image, QImage::Format_BGR888);
            break;
    }
    if (image.isNull()) {
        throw std::bad_alloc();
    }
    return image;
}

}  // namespace

// 8 bits with the colour table for grey and indexed pictures, 24 bits for
// all others. QImage's rows are padded to 4 bytes, as a DIB's are.
DecodedPicture DibOfImage(QImage image);

namespace {

// A decoded picture of top-down rows (8 bits with its colour table, or 24)
// turned as orientation says.
DecodedPicture OrientedPicture(DecodedPicture picture, int orientation) {
    if (orientation == 1) {
        return picture;
    }
    BITMAPINFOHEADER header{};
    std::memcpy(&header, picture.Info().data(), sizeof header);
    const bool indexed = header.biBitCount == 8;
    const QImage rows(picture.Rows().data(), picture.Width(), picture.Height(),
                      static_cast<qsizetype>(DibStride(picture.Width(), header.biBitCount)),
                      indexed ? QImage::Format_Indexed8 : QImage::Format_BGR888);
    QImage stored = header.biHeight < 0 ? rows.copy() : rows.mirrored(false, true);
    if (indexed) {
        QList<QRgb> colours;
        for (std::size_t i = 0; i < header.biClrUsed; ++i) {
            RGBQUAD colour{};
            std::memcpy(&colour, picture.Info().data() + sizeof header + i * sizeof colour,
                        sizeof colour);
            colours.append(qRgb(colour.rgbRed, colour.rgbGreen, colour.rgbBlue));
        }
        stored.setColorTable(colours);
    }
    return DibOfImage(Oriented(stored, orientation));
}

}  // namespace

DecodedPicture DibOfImage(QImage image) {
    image = FrameImage(std::move(image));
    const bool indexed = image.format() != QImage::Format_BGR888;
    const std::vector<RGBQUAD> colours = indexed ? ColoursOf(image) : std::vector<RGBQUAD>{};
    // top row first, as QImage holds them
    std::vector<std::uint8_t> info =
        DibInfo(image.width(), -image.height(), indexed ? 8 : 24, colours);
    return DecodedPicture(std::move(info), std::move(image));
}

namespace {

// Whether the memory a decode of size needs could be had now: Qt's picture
// and a decoder's own canvas, 4 bytes a pixel each. A reader that fails
// without a reason (Qt's WebP reader, when libwebp cannot allocate its
// canvas) may have failed for memory alone.
bool MemoryFor(const QSize& size) {
    if (!size.isValid()) {
        return true;
    }
    const std::size_t bytes = static_cast<std::size_t>(size.width()) * size.height() * 8;
    void* const probe =
        mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (probe == MAP_FAILED) {
        return false;
    }
    munmap(probe, bytes);  // never touched: it cost no page
    return true;
}

// Decoded as Qt's reader stores the pixels (never turned by Qt: the
// orientation is the one CheckFormat read, applied here), then shown as
// the options say. header: what the check found, whose size holds when the
// reader cannot tell it.
DecodedPicture DecodeWithQt(const PictureBytes& bytes, const QByteArray& format,
                            const PictureHeader& header, int orientation,
                            const DecodeOptions& options) {
    static std::once_flag limitSet;
    std::call_once(limitSet, [] { QImageReader::setAllocationLimit(kAllocationLimitMegabytes); });
    const DecoderWarnings warnings;
    const auto device = bytes.Device();
    QImageReader reader(device.get(), format);
    reader.setAutoDetectImageFormat(false);
    reader.setAutoTransform(false);
    QImage image = ZeroImage(reader);
    const bool read = reader.read(&image);
    const QString damage = warnings.Damage();
    if (!damage.isEmpty()) {
        Damaged(damage.toStdString());
    }
    if (!read && !MemoryFor(QSize(header.width, header.height))) {
        throw std::bad_alloc();
    }
    if (!read) {
        Damaged("its pixels cannot be decoded (" + reader.errorString().toStdString() + ")");
    }
    if (image.isNull()) {
        throw std::bad_alloc();  // Qt's WebP reader says so only by a null picture
    }
    CheckSize(image.width(), image.height());
    image = OverBackground(std::move(image), options.background);
    return DibOfImage(Oriented(FrameImage(std::move(image)), orientation));
}

}  // namespace

DecodedPicture DecodePicture(const PictureFile& picture, const DecodeOptions& options) {
    return Named(picture, [&] {
        const PictureBytes bytes(picture);
        const QByteArray format = SniffFormat(bytes, picture);
        if (format == "bmp") {
            return DecodeBmp(bytes);
        }
        if (format == "tga") {
            return DecodeTga(bytes);
        }
        const PictureHeader header = CheckFormat(bytes, format);
        const int orientation = options.autoRotate ? header.orientation : 1;
        if (format == "png") {
            return OrientedPicture(DecodePng(bytes, options.background), orientation);
        }
        return DecodeWithQt(bytes, format, header, orientation, options);
    });
}
