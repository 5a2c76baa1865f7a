// The EXIF fields the frame path uses: how a picture is meant to be shown
// and when it was taken. Read from the EXIF block of a JPEG (APP1), a PNG
// (eXIf), a WebP (EXIF) or from a TIFF file's own first directory, with the
// TIFF fields the TIFF walk reads. EXIF data are a courtesy: missing or
// damaged ones give the defaults, and no picture is refused for them.
#pragma once

#include <QByteArray>

class PictureBytes;

struct ExifFields {
    int orientation = 1;  // 1 to 8, as EXIF numbers them; 1: as stored
    // DateTimeOriginal, else DateTime: "YYYY:MM:DD HH:MM:SS", which sorts as
    // time does; empty where there is neither.
    QByteArray captureTime;
};

// format: Qt's name of the picture's reader ("jpeg", "png", "webp",
// "tiff"); any other gives the defaults. Reads the structure from the
// file's start only as far as the EXIF block (for JPEG: no further than the
// first scan).
ExifFields ReadExifFields(const PictureBytes& bytes, const QByteArray& format);
