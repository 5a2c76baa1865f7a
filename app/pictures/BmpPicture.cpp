/*
 * Reads a BMP file's headers and layout once through ReadParts, which turns an EInvalidBmp into an
 * Unreadable PictureFault. It then either only checks the file or decodes its rows. CheckBmp walks
 * run-length encoded data with an empty row span, so nothing is written. DecodeBmp decodes the
 * runs into zeroed rows, or copies the plain pixel bytes straight from the file. Both paths run
 * the size check before the layout is worked out, so no buffer is sized from a picture over the
 * limit.
 */
#include "BmpPicture.h"

#include <array>
#include <cstddef>

#include "BmpRuns.h"
#include "ByteCursor.h"
#include "PictureBytes.h"
#include "PictureFault.h"
#include "platform/vcl/BmpFile.h"

namespace {

struct BmpParts {
    BmpHeader header;
    BmpLayout layout;
};

// The headers and the layout; the size is checked against the limit before
// anything that depends on it.
BmpParts ReadParts(const PictureBytes& bytes) {
    std::array<std::uint8_t, kBmpHeadBytes> head{};
    const std::size_t read = bytes.ReadAt(0, head);
    // Only the bytes actually read are passed on, so a file shorter than kBmpHeadBytes hands
    // ReadBmpHeader a shorter span rather than zero padding.
    const auto headBytes = std::as_bytes(std::span(head).first(read));
    try {
        BmpParts parts;
        parts.header = ReadBmpHeader(headBytes);
        CheckSize(parts.header.Width(), parts.header.Height());
        parts.layout = BmpLayoutOf(parts.header, headBytes, bytes.Size());
        return parts;
    } catch (const EInvalidBmp& error) {
        throw PictureFault{PictureError::Kind::Unreadable, error.Detail()};
    }
}

void Runs(const PictureBytes& bytes, const BmpParts& parts, std::span<std::uint8_t> rows) {
    const BmpLayout& layout = parts.layout;
    // The cursor is bounded to the pixel data, so runs that lack their end mark raise EndsEarly at
    // the data's end instead of reading on into the file.
    ByteCursor runs(bytes, layout.pixelOffset, layout.pixelOffset + layout.dataBytes);
    DecodeBmpRuns(runs, parts.header.Width(), parts.header.Height(), parts.header.info.biBitCount,
                  rows);
}

}  // namespace

PictureHeader CheckBmp(const PictureBytes& bytes) {
    const BmpParts parts = ReadParts(bytes);
    if (parts.layout.RunLength()) {
        // An empty span makes the decoder only walk the runs, so damaged run data already fail the
        // check here.
        Runs(bytes, parts, {});
    }
    return {"bmp", parts.header.Width(), parts.header.Height()};
}

DecodedPicture DecodeBmp(const PictureBytes& bytes) {
    const BmpParts parts = ReadParts(bytes);
    const BmpLayout& layout = parts.layout;
    std::vector<std::uint8_t> rows(layout.pixelBytes);  // zero: what no run sets
    if (layout.RunLength()) {
        Runs(bytes, parts, rows);
    } else if (bytes.ReadAt(layout.pixelOffset, rows) != rows.size()) {
        EndsEarly();  // the file shrank since it was measured
    }
    const std::span<const std::uint8_t> info = layout.Info();
    return DecodedPicture({info.begin(), info.end()}, std::move(rows));
}
