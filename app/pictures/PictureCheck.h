// The check of a picture before anything is written: its format, its size
// against the tool's limit and every structure that says how much data
// follows, against the file's real length. Decodes no pixels, allocates
// nothing that the file's header asks for, and reads no more of a file than
// its format says it holds.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QSize>

struct PictureFile;

// The largest frame side the tool writes, and so the largest picture side it
// takes (the compressors' frame format has the same limit).
inline constexpr int kLargestPictureSide = 16384;

struct PictureHeader {
    QByteArray format;  // Qt's name of the format's reader: "bmp", "png", "jpeg", ...
    int width = 0;      // as stored
    int height = 0;
    // The EXIF orientation, 1 to 8 (1: as stored; 5 to 8 turn it by a
    // quarter, swapping width and height); 1 where there is none.
    int orientation = 1;
};

// The picture's size as it is shown: width and height swapped for
// orientations 5 to 8, unless autoRotate is false.
QSize ShownSize(const PictureHeader& header, bool autoRotate);

// Raises PictureError naming the picture when it cannot be taken: kind
// TooLarge for a size over the limit, Unreadable for everything else (a
// missing file, a format this program does not read, a header that
// contradicts itself, data that end early).
PictureHeader CheckPicture(const PictureFile& picture);

// When the picture was taken, as its EXIF data say (DateTimeOriginal, else
// DateTime): "YYYY:MM:DD HH:MM:SS", which sorts as time does. Empty where
// there is none, or the file cannot be read (its check says why). Reads
// only as far as the EXIF block.
QByteArray PictureCaptureTime(const PictureFile& picture);

// The formats whose structure is checked here and which this build reads,
// asked of Qt's plug-ins at run time ("bmp", "gif", "jpeg", "png", ...,
// sorted): BMP always, the others when Qt has their reader.
QList<QByteArray> CheckedFormats();

// The suffixes of those formats' files, without the dot, in lower case:
// "bmp", "dib", "gif", "jpe", "jpeg", "jpg", ...
QList<QByteArray> PictureSuffixes();

// Whether a file name ends in one of PictureSuffixes(), in any letter case:
// the files a folder given as input contributes.
bool HasPictureSuffix(QByteArrayView name);
