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
#include "ExifFields.h"
#include "FormatWalks.h"
#include "PictureBytes.h"
#include "PictureFormats.h"
#include "app/names/LocalNames.h"

namespace {

using Walk = PictureHeader (*)(ByteCursor&);

struct WalkedFormat {
    const char* name;
    Walk walk;
};

// Each format this library walks itself; Qt's readers of them take only
// what passed the walk.
constexpr WalkedFormat kWalked[] = {
    {"png", WalkPng}, {"jpeg", WalkJpeg}, {"gif", WalkGif}, {"webp", WalkWebp}, {"tiff", WalkTiff},
    {"pbm", WalkPnm}, {"pgm", WalkPnm},   {"ppm", WalkPnm}, {"tga", WalkTga},
};

// Other names Qt gives to readers of these formats, BMP's among them: BMP
// files are read here, never by Qt.
constexpr const char* kAliases[] = {"bmp", "dib", "jpg", "tif"};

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

// A format this library does not walk: the reader's own header, checked
// against the limit. Its decode starts from zero-filled pixels.
PictureHeader CheckWithQt(const PictureBytes& bytes, const QByteArray& format) {
    const auto device = bytes.Device();
    QImageReader reader(device.get(), format);
    const QSize size = reader.size();
    if (size.isValid()) {
        CheckSize(size.width(), size.height());
    }
    return {format, size.width(), size.height()};
}

// TGA and the rarer formats have no magic bytes of their own, and some
// readers take almost anything (WBMP's header is a few small numbers): the
// reader the name's suffix asks for comes first, as Qt does for a file
// name, then any reader that takes the bytes.
QByteArray ReaderWithoutMagic(const PictureBytes& bytes, const PictureFile& picture) {
    const QByteArray suffix = QFileInfo(picture.path).suffix().toLower().toLatin1();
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
    if (format.isEmpty()) {
        format = ReaderWithoutMagic(bytes, picture);
        if (format != "tga" && IsWalkedOrBmp(format)) {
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
    for (const WalkedFormat& walked : kWalked) {
        if (format == walked.name) {
            ByteCursor in(bytes);
            PictureHeader header = walked.walk(in);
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
    QList<QByteArray> formats{"bmp"};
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
