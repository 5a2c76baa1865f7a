/*
 * Checks a TGA header and whether the bytes left can hold the pixels, without decoding them. It
 * returns the name and size only.
 */
#include "ByteCursor.h"
#include "FormatWalks.h"
#include "PictureFault.h"

PictureHeader WalkTga(ByteCursor& in) {
    const unsigned idBytes = in.U8();
    const unsigned mapType = in.U8();
    const unsigned imageType = in.U8();
    in.Skip(2);  // first colour map entry
    const unsigned mapEntries = in.U16Le();
    const unsigned mapBits = in.U8();
    in.Skip(4);  // origin
    const int width = in.U16Le();
    const int height = in.U16Le();
    const unsigned bits = in.U8();
    in.Skip(1);  // descriptor
    CheckSize(width, height);
    // Types 9 to 11 are the run-length forms of types 1 to 3.
    const bool runs = imageType >= 9;
    // The types taken are 1 to 3 and 9 to 11. Type 17 has remainder 1 but is rejected by the bound
    // of 11.
    if ((imageType % 8 < 1 || imageType % 8 > 3 || imageType > 11) ||
        (bits != 8 && bits != 15 && bits != 16 && bits != 24 && bits != 32)) {
        NotRead("TGA");
    }
    in.Skip(idBytes);
    // The colour map is skipped only when the map type is 1.
    if (mapType == 1) {
        in.Skip(std::uint64_t{mapEntries} * ((mapBits + 7) / 8));
    }
    const std::uint64_t pixelBytes = (bits + 7) / 8;
    const std::uint64_t pixels = static_cast<std::uint64_t>(width) * height;
    // A run-length packet holds at most 128 pixels in a count byte and one pixel.
    const std::uint64_t least =
        runs ? (pixels + 127) / 128 * (1 + pixelBytes) : pixels * pixelBytes;
    if (in.Left() < least) {
        EndsEarly();
    }
    return {"tga", width, height};
}
