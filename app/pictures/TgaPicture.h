// TGA pictures, read here and never by Qt (whose reader takes only
// uncompressed true-colour files that end in the TGA 2.0 footer): colour-
// mapped, true-colour and grey pictures, uncompressed or run-length encoded,
// of any row order, with or without the footer.
#pragma once

#include "DecodedPicture.h"
#include "PictureCheck.h"

class PictureBytes;

// Whether the bytes end in the TGA 2.0 footer, the only mark a TGA file
// carries.
bool HasTgaFooter(const PictureBytes& bytes);

// The header checked against the limit, the colour map and the pixel data
// against the file's length; run-length packets are walked to the last
// pixel.
PictureHeader CheckTga(const PictureBytes& bytes);

// Colour-mapped pictures become 8 bits with their map as the colour table,
// grey ones 8 bits with a grey table (alpha dropped), true-colour ones 24
// bits (alpha and the attribute bit dropped; 5-bit channels widened as
// Qt's readers widen them). The rows keep the file's order, and a picture
// stored right to left is turned round.
DecodedPicture DecodeTga(const PictureBytes& bytes);
