#include "PictureFiles.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <cstring>
#include <span>

#include "platform/vcl/BmpFile.h"
#include "platform/vcl/Exceptions.h"

namespace {

std::string Text(const QString& text) {
    return text.toLocal8Bit().toStdString();
}

[[noreturn]] void CannotRead(const PictureFile& picture, const QString& reason) {
    throw Exception("cannot read picture '" + Text(picture.name) + "': " + Text(reason));
}

bool StartsLikeBmp(const char* bytes, qint64 size) {
    return size >= 2 && bytes[0] == 'B' && bytes[1] == 'M';
}

// A file of the file system opened for reading, closed when it goes.
class OpenFile {
  public:
    explicit OpenFile(const std::string& path)
        : descriptor_(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~OpenFile() {
        if (descriptor_ >= 0) {
            close(descriptor_);
        }
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    bool IsOpen() const { return descriptor_ >= 0; }
    // Reads up to size bytes; the count read, or -1 with errno set.
    qint64 Read(char* into, qint64 size) const {
        qint64 done = 0;
        while (done < size) {
            const ssize_t got =
                read(descriptor_, into + done, static_cast<std::size_t>(size - done));
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0) {
                return -1;
            }
            if (got == 0) {
                break;
            }
            done += got;
        }
        return done;
    }
    // The size of a regular file, or -1 with errno set.
    qint64 Size() const {
        struct stat status {};
        if (fstat(descriptor_, &status) != 0) {
            return -1;
        }
        if (S_ISDIR(status.st_mode)) {
            errno = EISDIR;
            return -1;
        }
        return status.st_size;
    }

  private:
    int descriptor_;
};

QString SystemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

bool Embedded(const PictureFile& picture) {
    return picture.localPath.empty();
}

// The image's colour table as BMP entries.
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

}  // namespace

PictureFile UserPicture(const QString& argument) {
    // Qt reads names beginning with ':' from its resources.
    const QString path = argument.startsWith(u':') ? QStringLiteral("./") + argument : argument;
    return {path, argument, QFile::encodeName(path).toStdString()};
}

PictureFile EmbeddedPicture(const QString& resource) {
    return {resource, resource, {}};
}

QString PictureProblem(const PictureFile& picture) {
    if (!Embedded(picture)) {
        const OpenFile file(picture.localPath);
        char start[2] = {};
        const qint64 read = file.IsOpen() ? file.Read(start, sizeof start) : -1;
        if (read < 0) {
            return SystemError();
        }
        if (StartsLikeBmp(start, read)) {
            return {};
        }
    }
    QImageReader reader(picture.path);
    if (!reader.canRead()) {
        return QStringLiteral("not a picture in a format this program reads");
    }
    return {};
}

void PictureLoader::Load(const PictureFile& picture, TBitmap& bitmap) {
    if (Embedded(picture)) {
        // The presets are BMP files that the bitmap takes as they are.
        ReadFile(picture);
        bitmap.LoadFromMemory(
            std::as_bytes(std::span(bytes_.constData(), static_cast<std::size_t>(bytes_.size()))));
        return;
    }
    try {
        // Read straight into the bitmap's pixels.
        bitmap.LoadFromFile(picture.localPath);
        return;
    } catch (const Exception&) {
        // Not a BMP file that the bitmap takes as it is (another format, a
        // run-length encoded BMP): decoded and converted like any picture.
    }
    ReadFile(picture);
    LoadConverted(picture, bitmap);
}

// Into the one buffer, which keeps its room from one picture to the next.
void PictureLoader::ReadFile(const PictureFile& picture) {
    if (Embedded(picture)) {
        QFile file(picture.path);
        if (!file.open(QIODevice::ReadOnly)) {
            CannotRead(picture, file.errorString());
        }
        bytes_ = file.readAll();
        return;
    }
    const OpenFile file(picture.localPath);
    const qint64 size = file.IsOpen() ? file.Size() : -1;
    if (size < 0) {
        CannotRead(picture, SystemError());
    }
    bytes_.resize(size);
    const qint64 read = file.Read(bytes_.data(), size);
    if (read < 0) {
        CannotRead(picture, SystemError());
    }
    bytes_.resize(read);  // a file that shrank since
}

void PictureLoader::LoadConverted(const PictureFile& picture, TBitmap& bitmap) {
    QBuffer buffer(&bytes_);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    QImage image;
    if (!reader.read(&image)) {
        CannotRead(picture, reader.errorString());
    }
    LoadImage(image, bitmap);
}

// The picture as a top-down BMP file in memory, which the bitmap takes as
// it takes any BMP file.
void PictureLoader::LoadImage(const QImage& decoded, TBitmap& bitmap) {
    QImage image;
    switch (decoded.format()) {
        case QImage::Format_Grayscale8:
            image = decoded;
            break;
        case QImage::Format_Indexed8:
        case QImage::Format_Mono:
        case QImage::Format_MonoLSB:
            image = decoded.colorCount() > 0 ? decoded.convertToFormat(QImage::Format_Indexed8)
                                             : decoded.convertToFormat(QImage::Format_BGR888);
            break;
        default:
            image = decoded.convertToFormat(QImage::Format_BGR888);
            break;
    }
    const bool indexed = image.format() != QImage::Format_BGR888;
    const std::vector<RGBQUAD> colours = indexed ? ColoursOf(image) : std::vector<RGBQUAD>{};
    bmp_ = EncodeBmp({.width = image.width(),
                      .height = image.height(),
                      .bitCount = indexed ? 8 : 24,
                      .colours = colours,
                      .topRow = image.constBits(),
                      .stride = static_cast<std::size_t>(image.bytesPerLine()),
                      .topRowFirst = true,
                      .pixelsPerMetre = 0});
    bitmap.LoadFromMemory(bmp_);
}
