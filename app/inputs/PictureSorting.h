// The time orders of PictureOrder: names sorted by their files'
// modification times, or by the capture time the pictures' EXIF data hold.
#pragma once

#include <QByteArray>
#include <cstddef>
#include <vector>

#include "PictureOrder.h"

// What a sort found, for the one line that tells the order.
struct SortCount {
    std::size_t pictures = 0;         // sorted by a time
    std::size_t withCaptureTime = 0;  // of them, by the time their EXIF data hold
};

// Sorts names (file names as the system's bytes, in their order so far:
// natural for a folder, as given for names) by order, oldest first; equal
// times keep the order so far. Name leaves them as they are. Exif takes a
// picture's capture time (read as local time, as cameras keep it) and the
// file's modification time where it has none; a file that cannot be read
// goes last, for its check to name it.
void SortNames(std::vector<QByteArray>& names, PictureOrder order, SortCount& count);
