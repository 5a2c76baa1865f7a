/*
 * Throws PictureFaults that carry only a kind and a reason, leaving the entry points to add the
 * picture's name. CheckSize looks at a header's width and height. CheckDecodeBytes then checks the
 * memory the decoded pixels would take.
 */
#include "PictureFault.h"

#include "PictureCheck.h"

void EndsEarly() {
    throw PictureFault{PictureError::Kind::Unreadable, "its data ends early"};
}

void Damaged(const std::string& what) {
    throw PictureFault{PictureError::Kind::Unreadable, "it is damaged: " + what};
}

void NotRead(const std::string& kind) {
    throw PictureFault{PictureError::Kind::Unreadable,
                       "it is a kind of " + kind + " this program does not read"};
}

// A side of zero or less is tested first and reported as damage, so a 0 x 5 header is never called
// too large.
void CheckSize(std::int64_t width, std::int64_t height) {
    const std::string size = std::to_string(width) + " x " + std::to_string(height);
    if (width <= 0 || height <= 0) {
        Damaged("its header gives a size of " + size + " pixels");
    }
    if (width > kLargestPictureSide || height > kLargestPictureSide) {
        const std::string limit = std::to_string(kLargestPictureSide);
        throw PictureFault{PictureError::Kind::TooLarge, "it is " + size +
                                                             " pixels, larger than the largest "
                                                             "frame, " +
                                                             limit + " x " + limit};
    }
}

// The byte count is worked out in 64 bits and rounds down. For example, 10000 x 10000 at 24 bits
// is 300000000 bytes, which the message shows as 286 MB.
void CheckDecodeBytes(std::int64_t width, std::int64_t height, int bitsPerPixel) {
    const std::int64_t bytes = width * height * bitsPerPixel / 8;
    if (bytes > kLargestDecodeBytes) {
        throw PictureFault{PictureError::Kind::TooLarge,
                           "it is " + std::to_string(width) + " x " + std::to_string(height) +
                               " pixels of " + std::to_string(bitsPerPixel) + " bits, " +
                               std::to_string(bytes >> 20) + " MB to decode, more than the " +
                               std::to_string(kLargestDecodeBytes >> 20) +
                               " MB a picture may take"};
    }
}
