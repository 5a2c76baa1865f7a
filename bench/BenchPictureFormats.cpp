/*
 * Reads a numbered run of BMP files with Qt and writes each one again under the same number as PNG
 * or JPEG. Any other format is refused before a folder is created. Each picture first passes
 * through Stored, which keeps an 8-bit picture with the grey ramp as one grey channel and turns
 * every other picture into 24-bit RGB, so the writer never gets a palette.
 */
#include "BenchPictureFormats.h"

#include <QImage>
#include <QImageWriter>
#include <QString>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

namespace {

constexpr int kJpegQuality = 90;

// Zero-pads the number to five digits, so folder "out", 7 and "png" give "out/00007.png".
std::string Numbered(const std::string& folder, int i, const char* suffix) {
    char name[32];
    std::snprintf(name, sizeof name, "/%05d.%s", i, suffix);
    return folder + name;
}

bool HasGreyRamp(const QImage& image) {
    const QList<QRgb> table = image.colorTable();
    // A picture without indices has an empty table, so it fails this test, as does a short table.
    if (table.size() != 256) {
        return false;
    }
    for (int i = 0; i < 256; ++i) {
        if (table[i] != qRgb(i, i, i)) {
            return false;
        }
    }
    return true;
}

QImage Stored(const QImage& image) {
    if (image.format() == QImage::Format_Indexed8 && HasGreyRamp(image)) {
        return image.convertToFormat(QImage::Format_Grayscale8);
    }
    return image.convertToFormat(QImage::Format_RGB888);
}

}  // namespace

void ConvertBmpPictures(const std::string& format, const std::string& from, int first, int count,
                        const std::string& to) {
    if (format != "png" && format != "jpg") {
        throw std::runtime_error("no format " + format + ": png or jpg");
    }
    std::filesystem::create_directories(to);
    for (int i = first; i < first + count; ++i) {
        const std::string source = Numbered(from, i, "bmp");
        const QImage image(QString::fromStdString(source));
        if (image.isNull()) {
            throw std::runtime_error("cannot read " + source);
        }
        const std::string target = Numbered(to, i, format.c_str());
        QImageWriter writer(QString::fromStdString(target), format.c_str());
        if (format == "jpg") {
            writer.setQuality(kJpegQuality);
        }
        if (!writer.write(Stored(image))) {
            throw std::runtime_error("cannot write " + target + ": " +
                                     writer.errorString().toStdString());
        }
    }
}
