// BMP pictures, read here and never by Qt: plain rows, colour masks and
// run-length encoded runs, with every header version.
#pragma once

#include "DecodedPicture.h"
#include "PictureCheck.h"

class PictureBytes;

// The headers checked against the limit and the file's length, and the runs
// of a run-length encoded file walked to their end mark.
PictureHeader CheckBmp(const PictureBytes& bytes);

// The picture in its own depth, colour table and row order; the runs of a
// run-length encoded file decoded into rows of its depth.
DecodedPicture DecodeBmp(const PictureBytes& bytes);
