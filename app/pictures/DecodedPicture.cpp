/*
 * Holds a BITMAPINFO with its rows, either as its own byte vector or inside a QImage, and reads
 * width, height and depth back from the header at the start of the info bytes.
 */
#include "DecodedPicture.h"

#include <cstring>
#include <utility>

#include "platform/gdi/Gdi.h"

namespace {

BITMAPINFOHEADER HeaderOf(std::span<const std::uint8_t> info) {
    BITMAPINFOHEADER header{};
    // Copied rather than cast, so the info bytes need no alignment; info must hold at least a
    // whole BITMAPINFOHEADER.
    std::memcpy(&header, info.data(), sizeof header);
    return header;
}

}  // namespace

DecodedPicture::DecodedPicture(std::vector<std::uint8_t> info, std::vector<std::uint8_t> rows)
    : info_(std::move(info)), rows_(std::move(rows)) {}

DecodedPicture::DecodedPicture(std::vector<std::uint8_t> info, QImage image)
    : info_(std::move(info)), image_(std::move(image)) {}

int DecodedPicture::Width() const {
    return HeaderOf(info_).biWidth;
}

int DecodedPicture::Height() const {
    const int height = HeaderOf(info_).biHeight;
    // A negative biHeight marks top-first rows, so the magnitude is returned: -480 gives 480.
    return height < 0 ? -height : height;
}

int DecodedPicture::BitCount() const {
    return HeaderOf(info_).biBitCount;
}

std::span<const std::uint8_t> DecodedPicture::Rows() const {
    // A null image means the constructor that takes a rows vector was used.
    if (image_.isNull()) {
        return rows_;
    }
    return {image_.constBits(), static_cast<std::size_t>(image_.sizeInBytes())};
}
