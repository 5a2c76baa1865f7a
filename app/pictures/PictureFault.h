// What the readers inside the library raise: the reason alone. The entry
// points (CheckPicture, DecodePicture) turn it into a PictureError that
// names the picture.
#pragma once

#include <cstdint>
#include <string>

#include "PictureError.h"

struct PictureFault {
    PictureError::Kind kind;
    std::string reason;
};

// The data the headers promise go past the end of the file.
[[noreturn]] void EndsEarly();
// The structure contradicts itself; what says where.
[[noreturn]] void Damaged(const std::string& what);
// A valid file of a kind no reader here takes.
[[noreturn]] void NotRead(const std::string& kind);

// Raises unless width x height is a picture of at least one pixel within the
// tool's limit. Called with a header's size before anything is allocated
// for it.
void CheckSize(std::int64_t width, std::int64_t height);

// Raises unless width x height pixels of bitsPerPixel, as a reader decodes
// them, fit in kLargestDecodeBytes.
void CheckDecodeBytes(std::int64_t width, std::int64_t height, int bitsPerPixel);
