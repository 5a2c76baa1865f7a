// Walks over the structure of each common format, from the file's start to
// the end its structure gives: every size a header states is checked against
// the tool's limit as soon as it is read, and every length or offset
// against the file's real length, before anything relies on it. Where a
// format's compressed data have a least size for the pixels they must hold,
// less is taken as data that end early. No pixel is decoded.
#pragma once

#include "PictureCheck.h"

class ByteCursor;

// Each starts at the cursor's position, the file's first byte, whose magic
// bytes the caller has matched.
PictureHeader WalkPng(ByteCursor& in);   // chunks to IEND, header checksum
PictureHeader WalkJpeg(ByteCursor& in);  // markers and scans to EOI
PictureHeader WalkGif(ByteCursor& in);   // blocks to the trailer
PictureHeader WalkWebp(ByteCursor& in);  // RIFF chunks
PictureHeader WalkTiff(ByteCursor& in);  // the first directory, its strips or tiles
PictureHeader WalkPnm(ByteCursor& in);   // PBM, PGM, PPM: the raster's size
