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

#include "platform/vcl/Exceptions.h"

namespace {

constexpr std::size_t kFileHeaderBytes = 14;
constexpr std::size_t kInfoHeaderBytes = 40;
constexpr std::size_t kColourEntryBytes = 4;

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

void PutU16(std::byte* at, std::uint32_t value) {
    at[0] = static_cast<std::byte>(value);
    at[1] = static_cast<std::byte>(value >> 8);
}

void PutU32(std::byte* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        at[i] = static_cast<std::byte>(value >> (8 * i));
    }
}

// The image's colour table as BMP entries: blue, green, red, 0.
std::vector<QRgb> ColoursOf(const QImage& image) {
    if (image.format() == QImage::Format_Grayscale8) {
        std::vector<QRgb> greys(256);
        for (int i = 0; i < 256; ++i) {
            greys[static_cast<std::size_t>(i)] = qRgb(i, i, i);
        }
        return greys;
    }
    const QList<QRgb> table = image.colorTable();
    return {table.begin(), table.end()};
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

// The picture as a top-down BMP file in memory: QImage rows are padded to
// 4 bytes like a DIB's, so 8-bit and 24-bit rows copy as they are.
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
    const std::vector<QRgb> colours = indexed ? ColoursOf(image) : std::vector<QRgb>{};
    const std::size_t tableBytes = colours.size() * kColourEntryBytes;
    const std::size_t pixelOffset = kFileHeaderBytes + kInfoHeaderBytes + tableBytes;
    const auto pixelBytes = static_cast<std::size_t>(image.sizeInBytes());
    bmp_.assign(pixelOffset + pixelBytes, std::byte{0});

    std::byte* file = bmp_.data();
    file[0] = std::byte{'B'};
    file[1] = std::byte{'M'};
    PutU32(file + 2, static_cast<std::uint32_t>(bmp_.size()));
    PutU32(file + 10, static_cast<std::uint32_t>(pixelOffset));
    std::byte* info = file + kFileHeaderBytes;
    PutU32(info, kInfoHeaderBytes);
    PutU32(info + 4, static_cast<std::uint32_t>(image.width()));
    PutU32(info + 8, static_cast<std::uint32_t>(-image.height()));  // top row first
    PutU16(info + 12, 1);
    PutU16(info + 14, indexed ? 8 : 24);
    PutU32(info + 32, static_cast<std::uint32_t>(colours.size()));
    std::byte* table = info + kInfoHeaderBytes;
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const QRgb colour = colours[i];
        table[i * 4] = static_cast<std::byte>(qBlue(colour));
        table[i * 4 + 1] = static_cast<std::byte>(qGreen(colour));
        table[i * 4 + 2] = static_cast<std::byte>(qRed(colour));
    }
    std::memcpy(file + pixelOffset, image.constBits(), pixelBytes);
    bitmap.LoadFromMemory(bmp_);
}
