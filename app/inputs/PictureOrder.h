// The order in which the pictures of a folder, a numbered pattern or a run
// of names given one after another become frames.
#pragma once

enum class PictureOrder {
    Name,  // a folder's in natural order (f2 before f10), a pattern's by number, names as given
    Time,  // the files' modification times, oldest first; equal times by name
    Exif,  // the capture time the pictures' EXIF data hold, the file's time where none
};
