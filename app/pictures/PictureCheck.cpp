#include "PictureCheck.h"

#include <QFileInfo>
#include <QIODevice>
#include <QImageReader>
#include <QSize>
#include <algorithm>
#include <array>
#include <cstring>

#include "BmpPicture.h"
#include "ByteCursor.h"
#include "DecoderWarnings.h"
#include "ExifFields.h"
#include "FormatWalks.h"
#include "PictureBytes.h"
#include "PictureFormats.h"
#include "TgaPicture.h"
#include "app/names/LocalNames.h"

namespace {

using Walk = PictureHeader (*)(ByteCursor&);

struct WalkedFormat {
    const char* name;
    Walk walk;
    bool deep = false;  // Qt's reader may decode it into more than 4 bytes a pixel
};

// Each format this library walks itself; Qt's readers of them take only
// what passed the walk.
constexpr WalkedFormat kWalked[] = {
    {"png", WalkPng},         {"jpeg", WalkJpeg}, {"gif", WalkGif}, {"webp", WalkWebp},
    {"tiff", WalkTiff, true}, {"pbm", WalkPnm},   {"pgm", WalkPnm}, {"ppm", WalkPnm},
};

// Other names Qt gives to readers of these formats, BMP's and TGA's among
// them: BMP and TGA files are read here, never by Qt.
constexpr const char* kAliases[] = {"bmp", "dib", "tga", "jpg", "tif"};

QByteArray FormatFromMagic(const std::array<std::uint8_t, 16>& start, std::size_t size) {
    const auto is = [&](const char* magic, std::size_t magicSize, std::size_t at = 0) {
        return size >= at + magicSize && std::memcmp(start.data() + at, magic, magicSize) == 0;
    };
    if (is("BM", 2)) {
        return "bmp";
    }
    if (is("\x89PNG\r\n\x1A\n", 8)) {
        return "png";
    }
    if (is("\xFF\xD8\xFF", 3)) {
        return "jpeg";
    }
    if (is("GIF87a", 6) || is("GIF89a", 6)) {
        return "gif";
    }
    if (is("RIFF", 4) && is("WEBP", 4, 8)) {
        return "webp";
    }
    if (is("II*\0", 4) || is("MM\0*", 4) || is("II+\0", 4) || is("MM\0+", 4)) {
        return "tiff";
    }
    if (size >= 3 && start[0] == 'P' && start[1] >= '1' && start[1] <= '6' &&
        std::strchr(" \t\r\n#", start[2]) != nullptr && start[2] != 0) {
        const char* const kinds[] = {"pbm", "pgm", "ppm"};
        return kinds[(start[1] - '1') % 3];
    }
    return {};
}

bool IsWalkedOrBmp(const QByteArray& format) {
    return std::any_of(std::begin(kWalked), std::end(kWalked),
                       [&](const WalkedFormat& walked) { return format == walked.name; }) ||
           std::any_of(std::begin(kAliases), std::end(kAliases),
                       [&](const char* alias) { return format == alias; });
}

// The reader's own header: its size checked against the limit, and the
// pixels it would decode into against the memory a decode may take.
PictureHeader CheckWithQt(const PictureBytes& bytes, const QByteArray& format) {
    const DecoderWarnings logged;  // kept off stderr; the decode reports damage
    const auto device = bytes.Device();
    QImageReader reader(device.get(), format);
    reader.setAutoDetectImageFormat(false);
    const QSize size = reader.size();
    if (!size.isValid()) {
        return {format, size.width(), size.height()};
    }
    CheckSize(size.width(), size.height());
    const QImage::Format decoded = reader.imageFormat();
    if (decoded != QImage::Format_Invalid) {
        CheckDecodeBytes(size.width(), size.height(),
                         QImage::toPixelFormat(decoded).bitsPerPixel());
    }
    return {format, size.width(), size.height()};
}

// The rarer formats have no magic bytes of their own, and some readers take
// almost anything (WBMP's header is a few small numbers): the reader the
// name's suffix asks for comes first, as Qt does for a file name, then any
// reader that takes the bytes.
QByteArray ReaderWithoutMagic(const PictureBytes& bytes, const QByteArray& suffix) {
    if (!suffix.isEmpty() && QImageReader::supportedImageFormats().contains(suffix)) {
        const auto device = bytes.Device();
        QImageReader reader(device.get(), suffix);
        reader.setAutoDetectImageFormat(false);
        if (reader.canRead()) {
            return suffix;
        }
    }
    const auto device = bytes.Device();
    return QImageReader::imageFormat(device.get());
}

}  // namespace

QByteArray SniffFormat(const PictureBytes& bytes, const PictureFile& picture) {
    std::array<std::uint8_t, 16> start{};
    const std::size_t size = bytes.ReadAt(0, start);
    QByteArray format = FormatFromMagic(start, size);
    const QByteArray suffix = QFileInfo(picture.path).suffix().toLower().toLatin1();
    if (format.isEmpty() && (suffix == "tga" || HasTgaFooter(bytes))) {
        format = "tga";  // TGA's only mark is a footer that older files lack
    }
    if (format.isEmpty()) {
        format = ReaderWithoutMagic(bytes, suffix);
        if (IsWalkedOrBmp(format)) {
            format.clear();  // their magic bytes did not match
        }
    }
    if (format.isEmpty()) {
        throw PictureFault{PictureError::Kind::Unreadable,
                           "not a picture in a format this program reads"};
    }
    return format;
}

PictureHeader CheckFormat(const PictureBytes& bytes, const QByteArray& format) {
    if (format == "bmp") {
        return CheckBmp(bytes);
    }
    if (format == "tga") {
        return CheckTga(bytes);
    }
    for (const WalkedFormat& walked : kWalked) {
        if (format == walked.name) {
            ByteCursor in(bytes);
            PictureHeader header = walked.walk(in);
            if (walked.deep) {
                CheckWithQt(bytes, format);  // after the walk: its structure is sound
            }
            header.orientation = ReadExifFields(bytes, format).orientation;
            return header;
        }
    }
    return CheckWithQt(bytes, format);
}

// The name's own bytes: the message becomes text again, escaped where the
// name is not, where it is shown.
PictureError NamedError(const PictureFile& picture, PictureError::Kind kind,
                        const std::string& reason) {
    return PictureError(
        kind, "cannot read picture '" + BytesOfName(picture.name).toStdString() + "': " + reason);
}

QList<QByteArray> CheckedFormats() {
    const QList<QByteArray> present = QImageReader::supportedImageFormats();
    QList<QByteArray> formats{"bmp", "tga"};
    for (const WalkedFormat& walked : kWalked) {
        if (present.contains(walked.name)) {
            formats.append(walked.name);
        }
    }
    std::sort(formats.begin(), formats.end());
    return formats;
}

QList<QByteArray> PictureSuffixes() {
    // The suffixes people give these formats' files, by Qt's format name.
    struct Suffix {
        const char* suffix;
        const char* format;
    };
    constexpr Suffix kSuffixes[] = {
        {"bmp", "bmp"},  {"dib", "bmp"},  {"gif", "gif"},   {"jpe", "jpeg"},  {"jpeg", "jpeg"},
        {"jpg", "jpeg"}, {"pbm", "pbm"},  {"pgm", "pgm"},   {"png", "png"},   {"ppm", "ppm"},
        {"tga", "tga"},  {"tif", "tiff"}, {"tiff", "tiff"}, {"webp", "webp"},
    };
    const QList<QByteArray> formats = CheckedFormats();
    QList<QByteArray> suffixes;
    for (const Suffix& known : kSuffixes) {
        if (formats.contains(known.format)) {
            suffixes.append(known.suffix);
        }
    }
    return suffixes;
}

bool HasPictureSuffix(QByteArrayView name) {
    static const QList<QByteArray> suffixes = PictureSuffixes();
    const qsizetype dot = name.lastIndexOf('.');
    return dot >= 0 && suffixes.contains(name.sliced(dot + 1).toByteArray().toLower());
}

PictureHeader CheckPicture(const PictureFile& picture) {
    return Named(picture, [&] {
        const PictureBytes bytes(picture);
        return CheckFormat(bytes, SniffFormat(bytes, picture));
    });
}

QSize ShownSize(const PictureHeader& header, bool autoRotate) {
    if (autoRotate && header.orientation >= 5 && header.orientation <= 8) {
        return {header.height, header.width};
    }
    return {header.width, header.height};
}

QByteArray PictureCaptureTime(const PictureFile& picture) {
    try {
        const PictureBytes bytes(picture);
        return ReadExifFields(bytes, SniffFormat(bytes, picture)).captureTime;
    } catch (const PictureFault&) {
        return {};  // the check names what is wrong with it
    }
}
