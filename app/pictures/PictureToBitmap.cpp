/*
 * Copies the picture's DIB header and rows into the bitmap.
 */
#include "PictureToBitmap.h"

void LoadIntoBitmap(const DecodedPicture& picture, TBitmap& bitmap) {
    bitmap.LoadFromDib(picture.Info(), picture.Rows());
}
