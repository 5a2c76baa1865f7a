#include "PictureDecode.h"

#include <QIODevice>
#include <QImageReader>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "BmpPicture.h"
#include "DecoderWarnings.h"
#include "PictureBytes.h"
#include "PictureFormats.h"
#include "ShownPicture.h"
#include "TiledConversion.h"
#include "platform/gdi/Gdi.h"

namespace {

// Qt refuses to allocate more than this for one picture: what the largest
// picture the tool takes needs at 4 bytes a pixel, the most a reader here
// allocates for itself, instead of Qt's default of 128 MB, which refuses
// large photographs. The readers of the formats walked here decode into
// images made beforehand (deeper ones too, such as 16-bit PNG), which the
// limit does not cover; a format that says its size only while it is
// decoded (MNG, ICNS) allocates what its data claim, up to this limit.
constexpr int kAllocationLimitMegabytes =
    static_cast<int>(std::int64_t{kLargestPictureSide} * kLargestPictureSide * 4 >> 20);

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
    const qsizetype rowBytes = (qsizetype{size.width()} * depth + 31) / 32 * 4;  // as QImage pads
    void* pixels = std::calloc(static_cast<std::size_t>(rowBytes) * size.height(), 1);
    if (pixels == nullptr) {
        throw std::bad_alloc();
    }
    return QImage(static_cast<uchar*>(pixels), size.width(), size.height(), rowBytes, format,
                  std::free, pixels);
}

std::vector<std::uint8_t> DibInfo(const QImage& image, int bitCount,
                                  const std::vector<RGBQUAD>& colours) {
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = image.width();
    header.biHeight = -image.height();  // top row first, as QImage holds it
    header.biPlanes = 1;
    header.biBitCount = static_cast<WORD>(bitCount);
    header.biCompression = BI_RGB;
    header.biSizeImage = static_cast<DWORD>(image.sizeInBytes());
    header.biClrUsed = static_cast<DWORD>(colours.size());
    std::vector<std::uint8_t> info(sizeof header + colours.size() * sizeof(RGBQUAD));
    std::memcpy(info.data(), &header, sizeof header);
    if (!colours.empty()) {
        std::memcpy(info.data() + sizeof header, colours.data(), colours.size() * sizeof(RGBQUAD));
    }
    return info;
}

std::vector<RGBQUAD> ColoursOf(const QImage& image) {
    std::vector<RGBQUAD> colours;
    if (image.format() == QImage::Format_Grayscale8) {
        for (int i = 0; i < 256; ++i) {
            const auto level = static_cast<BYTE>(i);
            colours.push_back(RGBQUAD{level, level, level, 0});
        }
        return colours;
    }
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
DecodedPicture DibOfImage(QImage image) {
    image = FrameImage(std::move(image));
    const bool indexed = image.format() != QImage::Format_BGR888;
    const std::vector<RGBQUAD> colours = indexed ? ColoursOf(image) : std::vector<RGBQUAD>{};
    std::vector<std::uint8_t> info = DibInfo(image, indexed ? 8 : 24, colours);
    return DecodedPicture(std::move(info), std::move(image));
}

namespace {

// Decoded as Qt's reader stores the pixels (never turned by Qt: the
// orientation is the one CheckFormat read, applied here), then shown as
// the options say.
DecodedPicture DecodeWithQt(const PictureBytes& bytes, const QByteArray& format, int orientation,
                            const DecodeOptions& options) {
    static std::once_flag limitSet;
    std::call_once(limitSet, [] { QImageReader::setAllocationLimit(kAllocationLimitMegabytes); });
    const DecoderWarnings warnings;
    const auto device = bytes.Device();
    QImageReader reader(device.get(), format);
    reader.setAutoDetectImageFormat(false);
    reader.setAutoTransform(false);
    QImage image = ZeroImage(reader);
    if (!reader.read(&image)) {
        Damaged("its pixels cannot be decoded (" + reader.errorString().toStdString() + ")");
    }
    const QString damage = warnings.Damage();
    if (!damage.isEmpty()) {
        Damaged(damage.toStdString());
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
        const PictureHeader header = CheckFormat(bytes, format);
        return DecodeWithQt(bytes, format, options.autoRotate ? header.orientation : 1, options);
    });
}
