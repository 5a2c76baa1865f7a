// Picture files for the command line: checked before anything is written,
// then loaded one at a time into the bitmap the writer draws from.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <string>
#include <vector>

#include "platform/vcl/Graphics.h"

class QImage;

// A picture to load: a file named on the command line, or an embedded preset.
struct PictureFile {
    QString path;           // what to open (":/..." for an embedded preset)
    QString name;           // as the user gave it, for messages
    std::string localPath;  // path in the file system's encoding; empty when embedded
};

// A file the user named. Paths are taken literally: one that begins with ':'
// is a file in the working folder, never an embedded resource.
PictureFile UserPicture(const QString& argument);
PictureFile EmbeddedPicture(const QString& resource);

// Why the file cannot be read as a picture, from what its first bytes say
// (opening it and identifying its format, without decoding it); empty when
// it can. Cheap enough to run over thousands of files before a write: a
// BMP costs an open and one short read.
QString PictureProblem(const PictureFile& picture);

// Loads pictures into a bitmap one after another, reusing its buffers.
class PictureLoader {
  public:
    // Replaces what bitmap holds with the picture. A BMP file keeps its
    // depth and colour table, as the window's presets do; other formats
    // become 8 bits with their colour table (indexed and grey pictures) or
    // 24 bits (all others; transparency is dropped). Raises Exception with
    // the reason when the file cannot be read or decoded.
    void Load(const PictureFile& picture, TBitmap& bitmap);

  private:
    void ReadFile(const PictureFile& picture);
    void LoadConverted(const PictureFile& picture, TBitmap& bitmap);
    void LoadImage(const QImage& image, TBitmap& bitmap);

    QByteArray bytes_;            // the file as read
    std::vector<std::byte> bmp_;  // a decoded picture as a BMP file in memory
};
