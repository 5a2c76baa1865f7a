// EXIF data the tests write themselves, field by field, and put into the
// pictures Qt writes: a TIFF structure with an orientation and capture
// times, inside a JPEG's APP1 segment, a PNG's eXIf chunk or a WebP's EXIF
// chunk.
#pragma once

#include <string>

namespace picturetest {

struct ExifSpec {
    int orientation = 0;      // 0: no orientation field
    std::string original;     // DateTimeOriginal, "YYYY:MM:DD HH:MM:SS"; empty: none
    std::string dateTime;     // DateTime; empty: none
    bool bigEndian = false;   // "MM" rather than "II"
    bool exifHeader = false;  // "Exif\0\0" before the structure (PNG and WebP)
};

// The TIFF structure: IFD0 with the orientation, DateTime and a pointer to
// the EXIF directory, which holds DateTimeOriginal.
std::string ExifBlock(const ExifSpec& spec);

// encoded (a "jpeg", "png" or "webp" file as Qt writes it) with block in
// the format's EXIF place: APP1 after SOI, eXIf after IHDR, EXIF at the end
// of the RIFF (its size corrected).
std::string WithExif(const std::string& encoded, const char* format, const std::string& block);

}  // namespace picturetest
